import { writable } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { createAttention, IDLE_AFTER_MS, pacedTimer, RESTS_AWAY, type Attention, type AwayPace } from './attention';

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

/** A paced task under a hand-set attention and a clock that moves in steps of 100 ms. */
function pacedSetup(ms: number, away: AwayPace) {
  const source = writable<Attention>('active');
  let now = 0;
  const timers = new Map<number, { at: number; run: () => void }>();
  let nextId = 1;
  const clock = {
    now: () => now,
    later: (run: () => void, wait: number) => (timers.set(nextId, { at: now + wait, run }), nextId++),
    clear: (id: unknown) => void timers.delete(id as number),
  };
  const ticks: number[] = [];
  const timer = pacedTimer(ms, away, () => ticks.push(now), { source, clock });
  const run = () => {
    for (const [id, t] of [...timers]) {
      if (t.at > now) continue;
      timers.delete(id);
      t.run();
    }
  };
  const advance = (total: number) => {
    for (let i = 0; i < total / 100; i++) {
      now += 100;
      run();
    }
  };
  // A change of attention takes effect at once, as the store's subscribers run synchronously.
  const set = (state: Attention) => (source.set(state), run());
  return { ticks, timers, timer, advance, set };
}

describe('paced repeating tasks', () => {
  it('tick at the normal interval while looked at, idle included', () => {
    const p = pacedSetup(1000, RESTS_AWAY);
    p.advance(2000);
    p.set('idle');
    p.advance(1000);
    expect(p.ticks).toEqual([1000, 2000, 3000]);
  });

  it.each([
    // Resting behind the game: none, then one at once when the window is looked at again.
    { away: RESTS_AWAY, away_for: 60_000, ticks: [1000, 61_000, 62_000] },
    // A short look away moves nothing: the tick comes when it was due anyway.
    { away: RESTS_AWAY, away_for: 500, ticks: [1000, 2000, 3000] },
    // A slower pace behind the game.
    { away: { unfocused: 10_000, hidden: null }, away_for: 25_000, ticks: [1000, 11_000, 21_000, 26_000, 27_000] },
  ])('rest or slow down while unfocused and catch up at once ($away_for ms away)', ({ away, away_for, ticks }) => {
    const p = pacedSetup(1000, away);
    p.advance(1000);
    p.set('unfocused');
    p.advance(away_for);
    p.set('active');
    p.advance(1500);
    expect(p.ticks).toEqual(ticks);
  });

  it('keep no timer while hidden and none at all once stopped', () => {
    const p = pacedSetup(1000, { unfocused: 5000, hidden: null });
    p.set('hidden');
    p.advance(30_000);
    expect(p.ticks).toEqual([]);
    expect(p.timers.size).toBe(0);
    p.set('active');
    expect(p.ticks).toEqual([30_000]);
    p.timer.stop();
    p.set('unfocused');
    p.set('active');
    p.advance(10_000);
    expect(p.ticks).toEqual([30_000]);
    expect(p.timers.size).toBe(0);
  });
});
