/** How long the icon proof of a game-account link stays open. */
export const PROOF_TTL_MS = 10 * 60_000;

/** Display-name changes per player: a few at once, then one every two minutes. */
export const RENAME_BURST = 5;
export const RENAME_EVERY_MS = 2 * 60_000;

export function validateDisplayName(name: string): string | null {
  if (name.length < 3 || name.length > 16) return 'Der Anzeigename muss 3 bis 16 Zeichen lang sein.';
  if (!/^[\p{L}\p{N} _.\-]+$/u.test(name)) return 'Erlaubt sind Buchstaben, Ziffern, Leerzeichen sowie _ . und -.';
  if (/^\s|\s$|\s{2}/u.test(name)) return 'Der Anzeigename darf nicht mit Leerzeichen beginnen oder enden.';
  return null;
}

/** The German reason why a Riot ID cannot be linked, or null when its form is fine. */
export function validateRiotId(name: string, tag: string): string | null {
  if (name.length < 3 || name.length > 16 || !/^[\p{L}\p{N} _.]+$/u.test(name)) return 'Der Riot-Name muss 3 bis 16 Zeichen lang sein.';
  if (!/^[\p{L}\p{N}]{2,5}$/u.test(tag)) return 'Der Tag muss 2 bis 5 Buchstaben oder Ziffern lang sein (z.B. EUW).';
  return null;
}
