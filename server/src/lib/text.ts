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
