import { describe, expect, it } from 'vitest';
import { installsItself, progressHandler, type DownloadEvent, type UpdateRecord } from './updater';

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
      ]),
    ).toEqual([25, 63, 100]);
  });

  it.each([null, 0])('stays put when the length is %j', (contentLength) => {
    expect(run([{ event: 'Started', data: { contentLength } }, { event: 'Progress', data: { chunkLength: 100 } }, { event: 'Finished' }])).toEqual([]);
  });
});

describe('who installs an update', () => {
  const record: UpdateRecord = { rid: 1, currentVersion: '0.4.0', version: '0.5.0', date: null, body: null, rawJson: {} };

  it.each([
    ['a per-user install', true, true],
    ['a system package', false, false],
    ['a host that does not say', undefined, true],
  ])('%s installs itself: %s', (_name, selfInstall, expected) => {
    expect(installsItself({ ...record, selfInstall })).toBe(expected);
  });
});
