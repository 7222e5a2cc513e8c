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

/** Two-digit hours and minutes, "09:05". */
export function formatTime(value: string | number | Date): string {
  return toDate(value).toLocaleTimeString('de-DE', { hour: '2-digit', minute: '2-digit' });
}

/** "16.12.2026" */
export function formatDate(value: string | number | Date): string {
  return toDate(value).toLocaleDateString('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric' });
}

/** "16. Dezember 2026" */
export function formatLongDate(value: string | number | Date): string {
  return toDate(value).toLocaleDateString('de-DE', { day: 'numeric', month: 'long', year: 'numeric' });
}
