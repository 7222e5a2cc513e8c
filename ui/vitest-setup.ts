import '@testing-library/jest-dom/vitest';

// jsdom's document never has the focus. The tests' window is the one in front, as the client's is
// while a member uses it, so that polls and clocks which rest behind other windows run.
document.hasFocus = () => true;
