// Where the test server and the test copy of the web UI live.
export const SERVER_PORT = Number(process.env.KORVANE_E2E_PORT || 7543);
export const SERVER_ORIGIN = `http://localhost:${SERVER_PORT}`;
// Developers running suites side by side give each run its own ports.
export const UI_PORT = Number(process.env.KORVANE_E2E_UI_PORT || 1420);
export const UI_ORIGIN = `http://localhost:${UI_PORT}`;
export const DEMO_PLAYER = '100000000000000001';
// The test server lets each player send a message every this many milliseconds after a burst of
// five (a second in real use), so that the hostile-text run's thousand messages take seconds.
export const MESSAGE_EVERY_MS = 40;
