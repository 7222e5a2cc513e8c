// Reading fields out of server JSON. Answers come from another program and may lack a field or
// carry one of another type; every reader here takes the value to use then, so that each caller
// says what a missing field means for it (0, an empty text, null, the slug, …).

export type JsonObject = Record<string, unknown>;

/** A JSON object: not null, not an array. */
export function isObject(v: unknown): v is JsonObject {
  return !!v && typeof v === 'object' && !Array.isArray(v);
}

export function isText(v: unknown): v is string {
  return typeof v === 'string';
}

/** A finite number, else the fallback (NaN, infinities and numeric strings are not numbers). */
export function num<F>(v: unknown, fallback: F): number | F {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

/** A finite number cut to its whole part (towards zero), else the fallback. */
export function int<F>(v: unknown, fallback: F): number | F {
  return typeof v === 'number' && Number.isFinite(v) ? Math.trunc(v) : fallback;
}

/** Any string, the empty one included, else the fallback. */
export function text<F>(v: unknown, fallback: F): string | F {
  return typeof v === 'string' ? v : fallback;
}

/** A string with at least one character, else the fallback. */
export function filledText<F>(v: unknown, fallback: F): string | F {
  return typeof v === 'string' && v !== '' ? v : fallback;
}

/** A string, or a finite number written out (ids that some answers give as numbers), else the fallback. */
export function idText<F>(v: unknown, fallback: F): string | F {
  if (typeof v === 'string') return v;
  return typeof v === 'number' && Number.isFinite(v) ? String(v) : fallback;
}

/** The objects of a list, in order; anything that is not a list reads as empty. */
export function records<T = JsonObject>(v: unknown): T[] {
  return Array.isArray(v) ? (v.filter(isObject) as T[]) : [];
}

/**
 * The objects of a list turned into entries by `map`, dropping those it gives null for; the
 * fallback when the value is not a list at all.
 */
export function mapRecords<T, F>(v: unknown, map: (raw: JsonObject) => T | null, fallback: F): T[] | F {
  if (!Array.isArray(v)) return fallback;
  return v
    .filter(isObject)
    .map(map)
    .filter((x): x is T => x !== null);
}
