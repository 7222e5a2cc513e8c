// The login artwork comes in several widths, already darkened and saturated the way the page shows
// it. The page loads the narrowest one that still covers the art area at the window's size, so the
// picture is decoded at about the size it is drawn.

import { DESIGN_WIDTH, zoomFor } from '$lib/layout/shell';

/** Widths of the prepared pictures, narrowest first (all 16:9). */
export const LOGIN_ART_WIDTHS = [960, 1280, 1600, 1920] as const;
const ASPECT = 16 / 9;

// The art area in design pixels: the window's width less the 380 px panel, by the full height
// under the 60 px title bar, with 24 px of bleed on every side for the drift; the drift also
// scales it up to 1.06.
const PANEL = 380;
const TITLE_BAR = 60;
const BLEED = 24;
const DRIFT_SCALE = 1.06;
// A picture a little narrower than the drawn size is not worth a bigger file: the artwork is dark
// and moving, and the difference does not show.
const UPSCALE_ALLOWED = 1.15;

export function loginArtUrl(width: number): string {
  return `/login-art/${width}.jpg`;
}

/** The prepared width to load for a window of `viewportWidth` × `viewportHeight` CSS pixels. */
export function loginArtWidth(viewportWidth: number, viewportHeight: number, pixelRatio: number): number {
  // The interface is zoomed to the window's width (the root layout's rule).
  const zoom = zoomFor(viewportWidth, 1);
  const boxWidth = (DESIGN_WIDTH - PANEL + 2 * BLEED) * zoom;
  const boxHeight = viewportHeight - TITLE_BAR * zoom + 2 * BLEED * zoom;
  // `cover`: the picture fills the box in both directions.
  const drawnWidth = Math.max(boxWidth, boxHeight * ASPECT) * DRIFT_SCALE * Math.max(1, pixelRatio);
  const wanted = drawnWidth / UPSCALE_ALLOWED;
  return LOGIN_ART_WIDTHS.find((w) => w >= wanted) ?? LOGIN_ART_WIDTHS[LOGIN_ART_WIDTHS.length - 1];
}
