// German number and date formats.

const integer = new Intl.NumberFormat('de-DE', { maximumFractionDigits: 0 });

/** 1234 → "1.234" */
export function formatNumber(value: number): string {
  return integer.format(value);
}

/** 12.5 → "12,5" (up to `digits` fraction digits). */
export function formatDecimal(value: number, digits = 1): string {
  return new Intl.NumberFormat('de-DE', { maximumFractionDigits: digits }).format(value);
}

function toDate(value: string | number | Date): Date {
  return value instanceof Date ? value : new Date(value);
}

// One formatter per form: building one per call (as toLocale…String does) costs far more than the
// formatting itself, and lists format hundreds of times per render.
function dateFormat(options: Intl.DateTimeFormatOptions): (value: string | number | Date) => string {
  const formatter = new Intl.DateTimeFormat('de-DE', options);
  return (value) => {
    const date = toDate(value);
    // A time that does not parse reads as the engine's own "Invalid Date" instead of throwing.
    return Number.isNaN(date.getTime()) ? String(date) : formatter.format(date);
  };
}

/** Two-digit hours and minutes, "09:05". */
export const formatTime = dateFormat({ hour: '2-digit', minute: '2-digit' });

/** Day and month in the two-digit form, "14.12." */
export const formatDayMonth = dateFormat({ day: '2-digit', month: '2-digit' });

/** "16.12.2026" */
export const formatDate = dateFormat({ day: '2-digit', month: '2-digit', year: 'numeric' });

/** Day, month and time of day, "14.12., 18:39" */
export const formatDayMonthTime = dateFormat({ day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' });

/** Full weekday with day and month, "Montag, 14.12." */
export const formatWeekdayDayMonth = dateFormat({ weekday: 'long', day: '2-digit', month: '2-digit' });

/** "16. Dezember 2026" */
export const formatLongDate = dateFormat({ day: 'numeric', month: 'long', year: 'numeric' });

/** Elapsed time as minutes and two-digit seconds; minutes are not capped ("62:05", "75:03"). */
export function formatElapsed(sinceMs: number, nowMs: number = Date.now()): string {
  if (!Number.isFinite(sinceMs) || !Number.isFinite(nowMs)) return '0:00';
  const total = Math.max(0, Math.floor((nowMs - sinceMs) / 1000));
  const minutes = Math.floor(total / 60);
  const seconds = total % 60;
  return `${minutes}:${String(seconds).padStart(2, '0')}`;
}

/** Milliseconds since the epoch of a server date-time, or null when it does not parse. */
export function parseTime(value: unknown): number | null {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const ms = typeof value === 'number' ? value : Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

/**
 * Time since a moment in the short form of lists: "vor 59m", "vor 1h", "vor 1d". Whole minutes,
 * hours and days, each rounded down; a moment in the future counts as now. Null when the time
 * does not parse.
 */
export function formatAgo(value: unknown, nowMs: number = Date.now()): string | null {
  const ms = parseTime(value);
  if (ms === null) return null;
  const minutes = Math.max(0, Math.floor((nowMs - ms) / 60_000));
  if (minutes < 60) return `vor ${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `vor ${hours}h`;
  return `vor ${Math.floor(hours / 24)}d`;
}

/** Counts above the limit read "99+" (badges). */
export function formatBadgeCount(count: number, limit = 99): string {
  return count > limit ? `${limit}+` : String(count);
}

/** "Montag, 14. Dezember 2026"; null when the date does not parse. */
export function formatWeekdayDate(value: unknown): string | null {
  const ms = parseTime(value);
  if (ms === null) return null;
  return new Date(ms).toLocaleDateString('de-DE', { weekday: 'long', day: '2-digit', month: 'long', year: 'numeric' });
}

/** "14. Dez. 2026"; null when the date does not parse. */
export function formatShortDate(value: unknown): string | null {
  const ms = parseTime(value);
  if (ms === null) return null;
  return new Date(ms).toLocaleDateString('de-DE', { day: '2-digit', month: 'short', year: 'numeric' });
}

/** "04. Dezember 2026"; null when the date does not parse. */
export function formatFullDate(value: unknown): string | null {
  const ms = parseTime(value);
  if (ms === null) return null;
  return new Date(ms).toLocaleDateString('de-DE', { day: '2-digit', month: 'long', year: 'numeric' });
}
