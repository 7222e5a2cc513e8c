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

/**
 * Full Unicode case folding as far as names need it: through upper case, "ß" and "ẞ" become "ss"
 * like "SS"; the final sigma folds to the plain one. (It folds the Turkish dotless ı to i as well,
 * which only ever makes two names more alike.)
 */
function caseFold(text: string): string {
  return text.toLowerCase().toUpperCase().toLowerCase().replace(/ς/gu, 'σ');
}

/**
 * The form in which two names count as the same: compatibility forms folded (NFKC: full-width
 * letters, ligatures, composed and decomposed umlauts), invisible code points dropped, full case
 * folding, runs of white space as one space.
 */
export function normalisedName(name: string): string {
  return caseFold(name.normalize('NFKC').replace(IGNORABLE, ''))
    .normalize('NFKC')
    .replace(/\s+/gu, ' ')
    .trim();
}
