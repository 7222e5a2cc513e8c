// The chat word filter: masks insults in what is shown (never in what is stored or sent). A listed
// word counts only as a whole word; German umlauts and ß are letters, so "Spastik" or "Shitgewitter"
// are not touched but "Shit!" is.

/** Every word that contains "ß" is also listed with "ss". */
export const FILTER_WORDS: readonly string[] = [
  'arschloch',
  'wichser',
  'hurensohn',
  'fotze',
  'schlampe',
  'missgeburt',
  'mißgeburt',
  'scheiße',
  'scheisse',
  'scheißkerl',
  'scheisskerl',
  'spast',
  'vollidiot',
  'penner',
  'bastard',
  'fuck',
  'shit',
  'bitch',
  'asshole',
  'cunt',
  'retard',
  'motherfucker',
  'dickhead',
];

// Case is matched letter by letter rather than with the i flag: that flag would also make the
// Kelvin sign or the long s count as letters in the whole-word test.
const WORD_CHAR = '[A-Za-z0-9_äöüÄÖÜßẞ]';

function letterClass(ch: string): string {
  if (ch === 'ß') return '[ßẞ]';
  const lower = ch.toLowerCase();
  const upper = ch.toUpperCase();
  // The list holds letters only, so nothing needs escaping.
  return lower === upper || upper.length !== 1 ? ch : `[${lower}${upper}]`;
}

const alternatives = [...FILTER_WORDS]
  .sort((a, b) => b.length - a.length)
  .map((word) => [...word].map(letterClass).join(''))
  .join('|');
const PATTERN = new RegExp(`(?<!${WORD_CHAR})(?:${alternatives})(?!${WORD_CHAR})`, 'gu');

/** The text with every listed word replaced by one "*" per character. */
export function maskWords(text: string): string {
  return text.replace(PATTERN, (match) => '*'.repeat([...match].length));
}

/** The text as a bubble shows it: masked while the filter is on. */
export function shownText(text: string, filterOn: boolean): string {
  return filterOn ? maskWords(text) : text;
}
