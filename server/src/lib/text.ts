import { badRequest } from './errors.ts';

// C0 controls, DEL and C1 controls. Line breaks are separate so that messages and bios may keep them.
const CONTROL = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f]/u;
const LINE_BREAK = /[\n\r\t]/u;
/**
 * Format characters (zero-width spaces and joiners, word joiner, soft hyphen, bidirectional
 * controls, the byte order mark …): invisible, they make a name look like another one or turn the
 * text around it.
 */
const FORMAT = /\p{Cf}/u;
/** Embeddings, overrides and isolates reorder the text that follows them, also outside the message. */
const BIDI_REORDER = /[\u202a-\u202e\u2066-\u2069]/u;
/** What draws nothing: white space, default-ignorable code points (fillers, variation selectors), the blank braille cell. */
const INVISIBLE = /[\p{White_Space}\p{Default_Ignorable_Code_Point}\p{Cc}\p{Cf}\u2800]/gu;
const IGNORABLE = /\p{Default_Ignorable_Code_Point}/gu;

type SingleLineProblem = 'control' | 'format' | 'invisible';

/** What is wrong with a single-line text (a name, tag or motto), or null. Blank text is left to the caller. */
function singleLineProblem(text: string): SingleLineProblem | null {
  if (CONTROL.test(text) || LINE_BREAK.test(text)) return 'control';
  if (FORMAT.test(text)) return 'format';
  if (text.trim() !== '' && text.replace(INVISIBLE, '') === '') return 'invisible';
  return null;
}

/**
 * Whether a single-line text (a name, tag or motto) would be refused: control characters, format
 * characters, or nothing visible in it.
 */
export function hasControl(text: string): boolean {
  return singleLineProblem(text) !== null;
}

/**
 * Refuses control and format characters in a single-line field, and a text that shows nothing,
 * naming the field in the German message.
 */
export function refuseControl(text: string, field: string): void {
  switch (singleLineProblem(text)) {
    case 'control':
      throw badRequest(`${field} darf keine Steuerzeichen enthalten.`);
    case 'format':
      throw badRequest(`${field} darf keine unsichtbaren Formatzeichen enthalten (etwa Null-Breite-Zeichen oder Schreibrichtungszeichen).`);
    case 'invisible':
      throw badRequest(`${field} besteht nur aus unsichtbaren Zeichen.`);
  }
}

/**
 * Refuses control characters other than line breaks and tabs, and the bidirectional controls that
 * reorder text (messages, bios). Joiners stay: emoji sequences are made of them.
 */
export function refuseControlInText(text: string, field: string): void {
  if (CONTROL.test(text)) throw badRequest(`${field} darf keine Steuerzeichen enthalten.`);
  if (BIDI_REORDER.test(text)) throw badRequest(`${field} darf keine Steuerzeichen für die Schreibrichtung enthalten.`);
}

// Unicode's full case folding leaves the dotless ı as it is; upper- and lower-casing would make it an i.
const FOLDABLE = /[^\u0131]+/gu;

/**
 * The form in which two names count as the same: compatibility-normalised (NFKC: full-width letters,
 * ligatures, composed and decomposed umlauts), without invisible code points, with runs of white
 * space as one space, and case-folded. JavaScript offers case mappings only; upper- then
 * lower-casing twice folds what full folding folds (ß and ẞ to ss, final sigma), so "ÄRGER" and
 * "ärger", "Straße" and "STRASSE" are twins.
 */
export function normalisedName(s: string): string {
  let out = s.normalize('NFKC').replace(IGNORABLE, '').replace(/\s+/gu, ' ').trim();
  for (let i = 0; i < 2; i++) out = out.replace(FOLDABLE, (part) => part.toUpperCase().toLowerCase());
  return out.normalize('NFKC').replace(/ς/gu, 'σ');
}
