import { describe, expect, it } from 'vitest';
import {
  activeModeTab,
  frameFor,
  guardRedirect,
  isDragSurface,
  afterNextPaint,
  oncePerFrame,
  rendersRoute,
  showsPageBar,
  textOnColour,
  zoomFor,
} from './shell';

const user = { discord_id: '1' };

describe('root layout rules', () => {
  it.each([
    [{ user: null, loading: true }, '/season', 'splash', null],
    [{ user: null, loading: false }, '/season', 'login', '/login'],
    [{ user: null, loading: false }, '/login', 'login', null],
    [{ user, loading: false }, '/login', 'main', '/'],
    [{ user, loading: false }, '/conquest/ionia', 'main', null],
  ])('%j on %s → frame %s, redirect %j', (state, path, frame, redirect) => {
    expect(frameFor(state)).toBe(frame);
    expect(guardRedirect(state, path)).toBe(redirect);
  });

  it.each([
    ['/', 'war', true],
    ['/conquest/ionia', 'war', true],
    ['/teams', 'teams', false],
    ['/teams/mine', 'teams', false],
    ['/mystery', 'mystery', false],
    ['/mystery/x', 'war', true],
  ])('%s → tab %s, page bar %s', (path, tab, bar) => {
    expect(activeModeTab(path)).toBe(tab);
    expect(showsPageBar(path)).toBe(bar);
  });

  it.each([
    [1000, 1, 0.5556],
    [700, 1, 0.5],
    [3000, 1, 1.5],
    [2700, 1.5, 1],
  ])('width %d at scale %d zooms to %d', (w, s, z) => {
    expect(zoomFor(w, s)).toBeCloseTo(z, 4);
  });

  it('drags only from empty title-bar space', () => {
    document.body.innerHTML = `<header><span id="empty">x</span><button><b id="in-button">b</b></button>
      <a href="/"><i id="in-link">l</i></a><div role="button" id="role">r</div><input id="inp"></header>`;
    expect(isDragSurface(document.getElementById('empty'))).toBe(true);
    for (const id of ['in-button', 'in-link', 'role', 'inp']) expect(isDragSurface(document.getElementById(id))).toBe(false);
  });

  it.each([
    ['login', '/login', true],
    ['login', '/', false],
    ['login', '/conquest', false],
    ['main', '/login', false],
    ['main', '/', true],
    ['main', '/conquest/ionia', true],
    ['splash', '/', false],
  ] as const)('the %s frame renders %s: %s', (frame, path, shown) => {
    expect(rendersRoute(frame, path)).toBe(shown);
  });

  it('a burst of resize events reads the window once per frame', () => {
    const frames: (() => void)[] = [];
    let reads = 0;
    const resized = oncePerFrame(() => reads++, {
      request: (cb) => frames.push(cb),
      cancel: (id) => (frames[id - 1] = () => {}),
    });
    for (let i = 0; i < 12; i++) resized();
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(reads).toBe(1);
    resized();
    resized();
    expect(frames).toHaveLength(1);
    resized.cancel();
    frames.shift()!();
    expect(reads).toBe(1);
  });

  it('runs deferred work only after the painted frame, once, and not at all once cancelled', () => {
    const frames: (() => void)[] = [];
    const tasks: (() => void)[] = [];
    const scheduler = {
      request: (cb: () => void) => frames.push(cb),
      cancel: (id: number) => (frames[id - 1] = () => {}),
    };
    const taskQueue = {
      later: (cb: () => void) => tasks.push(cb),
      clear: (id: unknown) => (tasks[(id as number) - 1] = () => {}),
    };
    let runs = 0;
    afterNextPaint(() => runs++, scheduler, taskQueue);
    expect(runs).toBe(0);
    frames[0]();
    // The frame callback precedes the paint: the work waits for the task queued after it.
    expect(runs).toBe(0);
    tasks[0]();
    expect(runs).toBe(1);

    const cancelBeforeFrame = afterNextPaint(() => runs++, scheduler, taskQueue);
    cancelBeforeFrame();
    frames[1]();
    expect(tasks).toHaveLength(1);
    const cancelBeforeTask = afterNextPaint(() => runs++, scheduler, taskQueue);
    frames[2]();
    cancelBeforeTask();
    tasks[1]();
    expect(runs).toBe(1);
  });

  it.each([
    ['#8b5cf6', '#010a13'],
    ['#6d28d9', '#ffffff'],
    ['#c8aa6e', '#010a13'],
    ['#FFF', '#010a13'],
    ['#000000', '#ffffff'],
    ['#4ade80', '#010a13'],
    ['rgb(200, 170, 110)', '#ffffff'],
    ['<script>', '#ffffff'],
  ])('a badge on %s gets %s text', (background, text) => {
    expect(textOnColour(background)).toBe(text);
  });
});
