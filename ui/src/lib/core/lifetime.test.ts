import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLifetime } from './lifetime';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('lifetime', () => {
  it('never overlaps a poll that is still running', async () => {
    const life = createLifetime();
    let release: () => void = () => {};
    const task = vi.fn(() => new Promise<void>((ok) => (release = ok)));
    life.every(1000, task);
    await vi.advanceTimersByTimeAsync(3500);
    expect(task).toHaveBeenCalledTimes(1);
    release();
    await vi.advanceTimersByTimeAsync(1000);
    expect(task).toHaveBeenCalledTimes(2);
    life.end();
  });

  it('keeps polling after a failed run', async () => {
    const life = createLifetime();
    const task = vi.fn(async () => {
      throw new Error('offline');
    });
    life.every(1000, task, { immediate: true });
    await vi.advanceTimersByTimeAsync(2000);
    expect(task).toHaveBeenCalledTimes(3);
    life.end();
  });

  it('leaves no timer behind, including ones started after the end', async () => {
    const life = createLifetime();
    const task = vi.fn();
    life.every(1000, task);
    life.after(500, task);
    const cleanup = vi.fn();
    life.add(cleanup);
    life.end();
    // A mount step that resumes after the component is gone.
    life.every(1000, task, { immediate: true });
    life.after(10, task);
    const late = vi.fn();
    life.add(late);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(task).not.toHaveBeenCalled();
    expect(cleanup).toHaveBeenCalledOnce();
    expect(late).toHaveBeenCalledOnce();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('stops one poll without touching the others', async () => {
    const life = createLifetime();
    const a = vi.fn();
    const b = vi.fn();
    const pollA = life.every(1000, a);
    life.every(1000, b);
    pollA.stop();
    await vi.advanceTimersByTimeAsync(2000);
    expect(a).not.toHaveBeenCalled();
    expect(b).toHaveBeenCalledTimes(2);
    life.end();
    expect(vi.getTimerCount()).toBe(0);
  });
});
