import { describe, expect, it } from 'vitest';
import { createAttention, IDLE_AFTER_MS, type Attention } from './attention';

/** A window whose focus and visibility the test sets, and a clock it moves by hand. */
function setup() {
  let focused = true;
  let visibility: DocumentVisibilityState = 'visible';
  const target = new EventTarget();
  const docTarget = new EventTarget();
  const doc = Object.defineProperties(docTarget, {
    hasFocus: { value: () => focused },
    visibilityState: { get: () => visibility },
  });
  const win = Object.assign(target, { document: doc }) as unknown as Window;
  let now = 0;
  const timers = new Map<number, { at: number; run: () => void }>();
  let nextId = 1;
  const clock = {
    now: () => now,
    later: (run: () => void, ms: number) => {
      timers.set(nextId, { at: now + ms, run });
      return nextId++;
    },
    clear: (id: unknown) => void timers.delete(id as number),
  };
  const advance = (ms: number) => {
    now += ms;
    for (const [id, t] of [...timers]) {
      if (t.at <= now) {
        timers.delete(id);
        t.run();
      }
    }
  };
  const source = createAttention(win, clock);
  const seen: Attention[] = [];
  return {
    source,
    seen,
    timers,
    advance,
    subscribe: () => source.subscribe((s) => seen.push(s)),
    focus: (value: boolean) => {
      focused = value;
      target.dispatchEvent(new Event(value ? 'focus' : 'blur'));
    },
    hide: (hidden: boolean) => {
      visibility = hidden ? 'hidden' : 'visible';
      docTarget.dispatchEvent(new Event('visibilitychange'));
    },
    input: (type = 'pointermove') => target.dispatchEvent(new Event(type)),
  };
}

describe('window attention', () => {
  it('goes idle after a quiet spell and active again with the next input of any kind', () => {
    const w = setup();
    w.subscribe();
    w.advance(IDLE_AFTER_MS - 10);
    w.input();
    w.advance(IDLE_AFTER_MS - 10);
    expect(w.source.current()).toBe('active');
    w.advance(20);
    expect(w.seen).toEqual(['active', 'idle']);
    for (const type of ['wheel', 'keydown', 'pointerdown']) {
      w.input(type);
      expect(w.source.current()).toBe('active');
      w.advance(IDLE_AFTER_MS + 1);
    }
    expect(w.seen).toEqual(['active', 'idle', 'active', 'idle', 'active', 'idle', 'active', 'idle']);
  });

  it('follows the focus and the visibility, and counts getting the focus back as being looked at', () => {
    const w = setup();
    w.subscribe();
    w.focus(false);
    expect(w.source.current()).toBe('unfocused');
    w.hide(true);
    expect(w.source.current()).toBe('hidden');
    // Hidden wins over focus.
    w.focus(true);
    expect(w.source.current()).toBe('hidden');
    w.advance(IDLE_AFTER_MS * 3);
    w.hide(false);
    expect(w.source.current()).toBe('active');
    expect(w.seen).toEqual(['active', 'unfocused', 'hidden', 'active']);
  });

  it('runs no timer while resting and lets go of everything when the last subscriber leaves', () => {
    const w = setup();
    const stop = w.subscribe();
    w.advance(IDLE_AFTER_MS + 1);
    expect(w.timers.size).toBe(0);
    w.input();
    expect(w.timers.size).toBe(1);
    w.focus(false);
    w.advance(IDLE_AFTER_MS + 1);
    expect(w.timers.size).toBe(0);
    w.focus(true);
    stop();
    expect(w.timers.size).toBe(0);
    const before = w.seen.length;
    w.focus(false);
    w.input();
    expect(w.seen.length).toBe(before);
  });
});
