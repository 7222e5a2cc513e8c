// Whether anybody is looking at the window, and how closely. Members keep the client open for
// hours beside a running game, so whatever runs on its own (decorative animations, the map's frame
// loop, polls and clocks) asks this first:
//   "active"    the window has the focus and was touched recently;
//   "idle"      the window has the focus but nothing was touched for a while;
//   "unfocused" another window (the game) has the focus;
//   "hidden"    the window is minimised or otherwise not shown.
// The web view reports the window's focus to the page as focus and blur of `window` and
// minimising as a change of the document's visibility, so no host call is needed.

import type { Readable } from 'svelte/store';

export type Attention = 'active' | 'idle' | 'unfocused' | 'hidden';

/** No input for this long and a focused window counts as idle. */
export const IDLE_AFTER_MS = 8000;

/** Events that mean somebody is using the window. */
const INPUT_EVENTS = ['pointermove', 'pointerdown', 'wheel', 'keydown', 'touchstart'] as const;

export type AttentionSource = Readable<Attention> & {
  /** The state now (cheap enough for every animation frame). */
  current(): Attention;
  /** Milliseconds since the last input (or since the window got the focus). */
  sinceInput(): number;
};

export type Clock = {
  now: () => number;
  later: (callback: () => void, ms: number) => unknown;
  clear: (id: unknown) => void;
};

const browserClock: Clock = {
  now: () => performance.now(),
  later: (callback, ms) => setTimeout(callback, ms),
  clear: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
};

/**
 * Attention of one window. Its listeners are attached while anybody subscribes (`current` and
 * `sinceInput` are only kept up to date then); the only timer is the one that turns "active" into
 * "idle", and none runs once the window is idle, unfocused or hidden.
 */
export function createAttention(win: Window, clock: Clock = browserClock): AttentionSource {
  const doc = win.document;
  const subscribers = new Set<(value: Attention) => void>();
  let lastInput = clock.now();
  let idleTimer: unknown = null;
  let published: Attention | null = null;
  let listening = false;

  const base = (): Attention => {
    if (doc.visibilityState === 'hidden') return 'hidden';
    return doc.hasFocus() ? 'active' : 'unfocused';
  };

  const current = (): Attention => {
    const state = base();
    return state === 'active' && clock.now() - lastInput >= IDLE_AFTER_MS ? 'idle' : state;
  };

  function armIdleTimer() {
    if (idleTimer !== null) return;
    const left = Math.max(0, IDLE_AFTER_MS - (clock.now() - lastInput));
    idleTimer = clock.later(() => {
      idleTimer = null;
      update();
    }, left + 1);
  }

  function update() {
    const state = current();
    if (state === 'active') armIdleTimer();
    if (state === published) return;
    published = state;
    for (const run of [...subscribers]) run(state);
  }

  const onInput = () => {
    lastInput = clock.now();
    // Pointer moves come by the hundred; only the first after a rest changes anything.
    if (published !== 'active') update();
  };
  const onFocusChange = () => {
    // Getting the focus back counts as being looked at.
    if (doc.hasFocus()) lastInput = clock.now();
    update();
  };

  function listen() {
    if (listening) return;
    listening = true;
    for (const type of INPUT_EVENTS) win.addEventListener(type, onInput, { capture: true, passive: true });
    win.addEventListener('focus', onFocusChange);
    win.addEventListener('blur', onFocusChange);
    doc.addEventListener('visibilitychange', onFocusChange);
  }

  function unlisten() {
    if (!listening) return;
    listening = false;
    for (const type of INPUT_EVENTS) win.removeEventListener(type, onInput, { capture: true });
    win.removeEventListener('focus', onFocusChange);
    win.removeEventListener('blur', onFocusChange);
    doc.removeEventListener('visibilitychange', onFocusChange);
    if (idleTimer !== null) clock.clear(idleTimer);
    idleTimer = null;
    published = null;
  }

  return {
    subscribe(run) {
      listen();
      if (published === null) update();
      subscribers.add(run);
      run(published as Attention);
      return () => {
        subscribers.delete(run);
        if (subscribers.size === 0) unlisten();
      };
    },
    current,
    sinceInput: () => clock.now() - lastInput,
  };
}

/** The page's one window. */
export const attention: AttentionSource =
  typeof window === 'undefined' ? { subscribe: (run) => (run('active'), () => {}), current: () => 'active', sinceInput: () => 0 } : createAttention(window);

/**
 * How often a repeating task runs while nobody looks: behind another window and while the window is
 * not shown, each an interval in milliseconds or null for no runs at all.
 */
export type AwayPace = { unfocused: number | null; hidden: number | null };

/** For data that the realtime channel brings as well, or that only a look at the window needs. */
export const RESTS_AWAY: AwayPace = { unfocused: null, hidden: null };

/** The interval of a task in this state, or null while it rests. */
export function intervalIn(state: Attention, ms: number, away: AwayPace): number | null {
  if (state === 'unfocused') return away.unfocused;
  if (state === 'hidden') return away.hidden;
  return ms;
}

export type PacedTimer = { stop(): void };

/**
 * Calls `tick` every `ms` milliseconds while the window is looked at (active or idle) and at the
 * pace of `away` otherwise. Intervals count from the last tick, so when somebody looks again a tick
 * that the normal interval makes due runs at once: the member never looks at data that is older
 * than it would have been without the rest.
 */
export function pacedTimer(
  ms: number,
  away: AwayPace,
  tick: () => void,
  { source = attention, clock = browserClock }: { source?: Readable<Attention>; clock?: Clock } = {},
): PacedTimer {
  let last = clock.now();
  let state: Attention = 'active';
  let timer: unknown = null;
  let stopped = false;

  function arm() {
    if (timer !== null) clock.clear(timer);
    timer = null;
    const every = intervalIn(state, ms, away);
    if (stopped || every === null) return;
    timer = clock.later(fire, Math.max(0, last + every - clock.now()));
  }

  function fire() {
    timer = null;
    last = clock.now();
    tick();
    arm();
  }

  const unsubscribe = source.subscribe((value) => {
    // Going from active to idle and back moves no due time.
    if (intervalIn(value, ms, away) === intervalIn(state, ms, away) && timer !== null) {
      state = value;
      return;
    }
    state = value;
    arm();
  });

  return {
    stop() {
      stopped = true;
      unsubscribe();
      arm();
    },
  };
}
