// Which faction controls which region, read defensively from the conquest map record: the map only
// needs to know whether a region is controlled and in which colour.

/** Colours the map accepts from the server: hex, rgb()/rgba() and hsl()/hsla() notations. */
const COLOUR = /^(#[0-9a-f]{3,4}|#[0-9a-f]{6}|#[0-9a-f]{8}|(rgb|hsl)a?\(\s*[-+0-9.%\s,/]+\))$/i;

export function isColour(value: unknown): value is string {
  return typeof value === 'string' && value.length <= 64 && COLOUR.test(value.trim());
}

/**
 * Region slug → the controlling faction's colour (null when the entry names no usable colour).
 * Anything that is not a plain object of objects is ignored, entry by entry.
 */
export function readControl(mapData: unknown): Map<string, string | null> {
  const out = new Map<string, string | null>();
  if (!mapData || typeof mapData !== 'object') return out;
  const control = (mapData as { control?: unknown }).control;
  if (!control || typeof control !== 'object' || Array.isArray(control)) return out;
  for (const [slug, entry] of Object.entries(control as Record<string, unknown>)) {
    if (!entry || typeof entry !== 'object' || Array.isArray(entry)) continue;
    const colour = (entry as { color?: unknown }).color;
    out.set(slug, isColour(colour) ? colour.trim() : null);
  }
  return out;
}

export type Controller = { name: string; emoji: string; colour: string | null };

/** The controlling faction of a region as the hover info shows it, or null when neutral. */
export function controllerOf(mapData: unknown, slug: string): Controller | null {
  if (!mapData || typeof mapData !== 'object') return null;
  const control = (mapData as { control?: unknown }).control;
  if (!control || typeof control !== 'object' || Array.isArray(control)) return null;
  const entry = (control as Record<string, unknown>)[slug];
  if (!entry || typeof entry !== 'object' || Array.isArray(entry)) return null;
  const { name, emoji, color } = entry as Record<string, unknown>;
  return {
    name: typeof name === 'string' ? name : '',
    emoji: typeof emoji === 'string' ? emoji : '',
    colour: isColour(color) ? color.trim() : null,
  };
}
