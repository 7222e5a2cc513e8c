import { describe, expect, it, vi } from 'vitest';
import { badgeFace, paintBadge, queueBadge, type BadgeHost } from './badge';

describe('badge face', () => {
  it.each([
    [0, null],
    [-3, null],
    [Number.NaN, null],
    [5, { text: '5', fontPx: 16 }],
    [9, { text: '9', fontPx: 16 }],
    [10, { text: '9+', fontPx: 12 }],
    [12, { text: '9+', fontPx: 12 }],
    [99, { text: '9+', fontPx: 12 }],
    [100, { text: '9+', fontPx: 12 }],
  ])('%s unread → %j', (count, face) => {
    expect(badgeFace(count)).toEqual(face);
  });
});

function recordingHost(fail?: 'icon' | 'attention') {
  const calls: string[] = [];
  const host: BadgeHost = {
    async setOverlayIcon(png) {
      calls.push(png ? `icon:${png.length}` : 'icon:clear');
      if (fail === 'icon') throw new Error('no window');
    },
    async requestUserAttention(kind) {
      calls.push(`attention:${kind}`);
      if (fail === 'attention') throw new Error('no window');
    },
  };
  return { host, calls };
}

const fakeDraw = async (face: { text: string }) => new Uint8Array(face.text.length);

describe('painting the badge', () => {
  it('sets the drawn icon and then asks for attention; 0 clears both', async () => {
    const { host, calls } = recordingHost();
    await paintBadge(12, host, fakeDraw);
    await paintBadge(0, host, fakeDraw);
    expect(calls).toEqual(['icon:2', 'attention:Informational', 'icon:clear', 'attention:null']);
  });

  it('a host that refuses the icon ends the attempt quietly, without asking for attention', async () => {
    const { host, calls } = recordingHost('icon');
    await expect(paintBadge(3, host, fakeDraw)).resolves.toBeUndefined();
    expect(calls).toEqual(['icon:1']);
  });

  it('a drawing that fails sets nothing', async () => {
    const { host, calls } = recordingHost();
    await paintBadge(3, host, () => Promise.reject(new Error('no canvas')));
    expect(calls).toEqual([]);
  });

  it('paints in order and skips counts replaced before their turn', async () => {
    const painted: number[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const paint = vi.fn(async (n: number) => {
      painted.push(n);
      if (n === 3) await gate;
    });
    void queueBadge(3, paint);
    await Promise.resolve();
    await Promise.resolve();
    void queueBadge(4, paint);
    const last = queueBadge(0, paint);
    release();
    await last;
    expect(painted).toEqual([3, 0]);
  });
});
