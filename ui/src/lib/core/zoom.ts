// The shell scales the whole interface with CSS `zoom` on its scale root, so that the design
// width fills any window. Inside it the engines disagree about measurements: pointer events come
// in window pixels in every engine, but `getBoundingClientRect` reports window pixels in Chromium
// (the zoom applied) and the element's own CSS pixels in WebKit. Everything that places or picks
// by measurement converts through these helpers, which tell the two cases apart by measuring.

/** The product of the CSS `zoom` of the element and all its ancestors. */
export function effectiveZoom(element: Element | null): number {
  let zoom = 1;
  for (let el = element; el; el = el.parentElement) {
    const value = parseFloat(getComputedStyle(el).zoom);
    if (Number.isFinite(value) && value > 0) zoom *= value;
  }
  return zoom;
}

type Size = { width: number; height: number };

/**
 * How many bounding-box units one of the element's own CSS pixels makes: its zoom in Chromium, 1
 * in WebKit. `box` is the element's bounding box, `layout` its layout size (`offsetWidth`,
 * `offsetHeight`); an element without a size gives `fallback`.
 */
export function boxScale(box: Size, layout: Size, fallback: number): number {
  if (layout.width > 0 && box.width > 0) return box.width / layout.width;
  if (layout.height > 0 && box.height > 0) return box.height / layout.height;
  return fallback;
}

/** `boxScale` of an element, measured. */
export function measuredBoxScale(element: HTMLElement, fallback: number): number {
  return boxScale(element.getBoundingClientRect(), { width: element.offsetWidth, height: element.offsetHeight }, fallback);
}

/**
 * The factor that turns window pixels (a pointer's position) into bounding-box units of an element
 * with the given box scale inside a page zoomed by `zoom`: 1 where boxes are in window pixels, 1 /
 * zoom where they are unscaled.
 */
export function windowToBox(scale: number, zoom: number): number {
  const zoomed = Math.abs(zoom - 1) > 1e-3;
  const unscaledBox = Math.abs(scale - 1) < 1e-3;
  return zoomed && unscaledBox ? 1 / zoom : 1;
}
