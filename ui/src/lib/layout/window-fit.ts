// How the interface fits the window: the window size the user chose last time, and the zoom of
// the scale root, which follows the window's width (the design is 1800 px wide).

import { readWindowSize } from '$lib/core/preferences';
import { currentWindow, hostAvailable } from '$lib/host/bridge';
import { oncePerFrame, zoomFor } from './shell';

/** Gives the window the size stored in the preferences (physical pixels) and centres it. */
export async function restoreWindowSize(): Promise<void> {
  const stored = readWindowSize();
  if (!stored || !stored.w || !stored.h) return;
  const scale = await currentWindow.scaleFactor();
  await currentWindow.setSize(stored.w / scale, stored.h / scale);
  await currentWindow.center();
}

/**
 * The scale root's zoom and the window's height in CSS pixels. The scale root's height is given
 * in pixels rather than in viewport units: WebKit already scales viewport units inside a zoomed
 * element, Chromium does not, and pixels cover the window exactly in both.
 */
export type WindowFit = { zoom: number; viewportHeight: number };

/**
 * Reports the fit now and after every resize; a burst of resize events asks the host once per
 * frame. Returns the stop.
 */
export function trackWindowFit(onFit: (fit: Partial<WindowFit>) => void): () => void {
  // Answers of an older read may arrive after a newer one: only the newest read sets the zoom.
  let zoomRead = 0;
  let stopped = false;
  const updateZoom = async () => {
    const read = ++zoomRead;
    try {
      const [size, scale] = await Promise.all([currentWindow.innerSize(), currentWindow.scaleFactor()]);
      if (read === zoomRead && !stopped) onFit({ zoom: zoomFor(size.width, scale) });
    } catch {
      // Without a desktop host (a plain browser) the page's own width is the logical width;
      // inside the host a failed call keeps the last zoom.
      if (!hostAvailable && !stopped) onFit({ zoom: zoomFor(window.innerWidth, 1) });
    }
  };
  void updateZoom();
  const zoomNextFrame = oncePerFrame(() => void updateZoom());
  const onResize = () => {
    onFit({ viewportHeight: window.innerHeight });
    zoomNextFrame();
  };
  window.addEventListener('resize', onResize);
  return () => {
    stopped = true;
    window.removeEventListener('resize', onResize);
    zoomNextFrame.cancel();
  };
}
