import { describe, expect, it } from 'vitest';
import { loginArtUrl, loginArtWidth } from './login-art';

describe('login artwork size', () => {
  it.each([
    // The window's own size (CSS pixels), its pixel ratio, and the picture that covers the art area.
    [1600, 900, 1, 1600],
    [1000, 680, 1, 1280],
    [900, 480, 1, 960],
    [1920, 1080, 1, 1920],
    [2560, 1440, 1, 1920],
    [1600, 900, 2, 1920],
    // A tall, narrow window is covered by height.
    [1000, 1400, 1, 1920],
  ])('%d × %d at %d× loads the %d px picture', (w, h, ratio, width) => {
    expect(loginArtWidth(w, h, ratio)).toBe(width);
  });

  it('names the prepared files', () => {
    expect(loginArtUrl(1280)).toBe('/login-art/1280.jpg');
  });
});
