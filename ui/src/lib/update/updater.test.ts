import { describe, expect, it } from 'vitest';
import { progressHandler, type DownloadEvent } from './updater';

function run(events: DownloadEvent[]) {
  const seen: number[] = [];
  const handle = progressHandler((p) => seen.push(p));
  events.forEach(handle);
  return seen;
}

describe('update progress', () => {
  it('rises to 100 with an announced length', () => {
    expect(
      run([
        { event: 'Started', data: { contentLength: 400 } },
        { event: 'Progress', data: { chunkLength: 100 } },
        { event: 'Progress', data: { chunkLength: 150 } },
        { event: 'Progress', data: { chunkLength: 150 } },
        { event: 'Finished' },
      ])
    ).toEqual([25, 63, 100]);
  });

  it.each([null, 0])('stays put when the length is %j', (contentLength) => {
    expect(
      run([
        { event: 'Started', data: { contentLength } },
        { event: 'Progress', data: { chunkLength: 100 } },
        { event: 'Finished' },
      ])
    ).toEqual([]);
  });
});
