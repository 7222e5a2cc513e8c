// Place markers from the public map service's pins document: which to keep, and when one shows.

export type PinKind = 'city' | 'dot' | 'starCircle' | 'capital';
const KINDS: ReadonlySet<string> = new Set<PinKind>(['city', 'dot', 'starCircle', 'capital']);

export type MapPin = { slug: string; kind: PinKind; label: string; x: number; y: number };

/** The named pins of the kinds the map draws; everything else of the document is ignored. */
export function readPins(doc: unknown): MapPin[] {
  if (!Array.isArray(doc)) return [];
  const seen = new Set<string>();
  const out: MapPin[] = [];
  for (const item of doc) {
    if (!item || typeof item !== 'object') continue;
    const { slug, iconType, label, position } = item as Record<string, unknown>;
    if (typeof label !== 'string' || label === '' || typeof iconType !== 'string' || !KINDS.has(iconType)) continue;
    if (typeof slug !== 'string' || seen.has(slug)) continue;
    const p = position as { x?: unknown; y?: unknown } | null;
    if (!p || typeof p !== 'object' || typeof p.x !== 'number' || typeof p.y !== 'number') continue;
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) continue;
    seen.add(slug);
    out.push({ slug, kind: iconType as PinKind, label, x: p.x, y: p.y });
  }
  return out;
}

/** A pin of this kind shows only below this camera distance. */
export function pinZoomLimit(kind: PinKind): number {
  return kind === 'dot' ? 500 : kind === 'starCircle' ? 800 : 700;
}

/** Pins further than this from the point the camera looks at stay hidden. */
export const PIN_RADIUS = 450;
/** A projected pin this far outside the screen's normalised box is hidden. */
export const PIN_SCREEN_MARGIN = 1.1;

export function pinVisible(pin: MapPin, camera: { panX: number; panY: number; distance: number }, projected: { x: number; y: number; depth: number }): boolean {
  if (camera.distance >= pinZoomLimit(pin.kind)) return false;
  if (Math.hypot(pin.x - camera.panX, pin.y - camera.panY) > PIN_RADIUS) return false;
  if (projected.depth > 1) return false;
  return Math.abs(projected.x) <= PIN_SCREEN_MARGIN && Math.abs(projected.y) <= PIN_SCREEN_MARGIN;
}

/** The marker of a pin: a dot above its name, the name always as plain text. */
export function pinElement(pin: MapPin): HTMLElement {
  const el = document.createElement('div');
  el.className = `map-pin map-pin--${pin.kind}`;
  el.dataset.slug = pin.slug;
  el.style.opacity = '0';
  el.style.pointerEvents = 'none';
  const dot = document.createElement('span');
  dot.className = 'mp-dot';
  const text = document.createElement('span');
  text.className = 'mp-label';
  text.textContent = pin.label;
  el.append(dot, text);
  return el;
}
