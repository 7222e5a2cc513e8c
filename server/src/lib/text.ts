import { badRequest } from './errors.ts';

// C0 controls, DEL and C1 controls. Line breaks are separate so that messages and bios may keep them.
const CONTROL = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f]/u;
const LINE_BREAK = /[\n\r\t]/u;

/** Whether a single-line text (a name, tag or motto) contains a control character. */
export function hasControl(text: string): boolean {
  return CONTROL.test(text) || LINE_BREAK.test(text);
}

/** Refuses control characters in a single-line field, naming the field in the German message. */
export function refuseControl(text: string, field: string): void {
  if (hasControl(text)) throw badRequest(`${field} darf keine Steuerzeichen enthalten.`);
}

/** Refuses control characters other than line breaks and tabs (messages, bios). */
export function refuseControlInText(text: string, field: string): void {
  if (CONTROL.test(text)) throw badRequest(`${field} darf keine Steuerzeichen enthalten.`);
}

// Format characters (zero-width spaces and joiners, bidirectional controls, U+FEFF) are invisible.
const FORMAT = /\p{Cf}/gu;
// Unicode's full case folding leaves the dotless ı as it is; upper- and lower-casing would make it an i.
const FOLDABLE = /[^\u0131]+/gu;

/**
 * The form in which two names count as the same: compatibility-normalised (NFKC), without format
 * characters, with runs of white space as one space, and case-folded. JavaScript offers case mappings
 * only; upper- then lower-casing twice folds what full folding folds (ß and ẞ to ss, ligatures, final
 * sigma), so "ÄRGER" and "ärger", "Straße" and "STRASSE" are twins.
 */
export function normalisedName(s: string): string {
  let out = s.normalize('NFKC').replace(FORMAT, '').replace(/\s+/gu, ' ').trim();
  for (let i = 0; i < 2; i++) out = out.replace(FOLDABLE, (part) => part.toUpperCase().toLowerCase());
  return out.normalize('NFKC');
}
