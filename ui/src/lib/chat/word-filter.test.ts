import { describe, expect, it } from 'vitest';
import { FILTER_WORDS, maskWords, shownText } from './word-filter';

describe('word filter', () => {
  it('has 23 entries and lists every ß word with ss as well', () => {
    expect(FILTER_WORDS).toHaveLength(23);
    expect(new Set(FILTER_WORDS).size).toBe(23);
    for (const word of FILTER_WORDS.filter((w) => w.includes('ß'))) expect(FILTER_WORDS).toContain(word.replaceAll('ß', 'ss'));
  });

  it.each([
    ['Shit!', '****!'],
    ['du Arschloch', 'du *********'],
    ['SCHEISSE', '********'],
    ['Scheiße, echt', '*******, echt'],
    ['SCHEIẞE', '*******'],
    ['so eine Mißgeburt.', 'so eine *********.'],
    ['(fuck)', '(****)'],
    ['fuck fuck', '**** ****'],
    ['bitch\nshit', '*****\n****'],
    ['motherfucker', '************'],
    ['Fucking hell', 'Fucking hell'],
    ['Shitstorm', 'Shitstorm'],
    ['Spastik', 'Spastik'],
    ['shit_happens', 'shit_happens'],
    ['shit2', 'shit2'],
    ['2shit', '2shit'],
    ['Fuckö', 'Fuckö'],
    ['äfuck', 'äfuck'],
    ['Üshit', 'Üshit'],
    ['shitß', 'shitß'],
    ['éshit', 'é****'],
    ['Bastard-Schwert', '*******-Schwert'],
    ['Guten Morgen', 'Guten Morgen'],
  ])('%j is shown as %j', (text, shown) => {
    expect(maskWords(text)).toBe(shown);
  });

  it('shows every text as written while it is off', () => {
    expect(shownText('Shit!', false)).toBe('Shit!');
    expect(shownText('Shit!', true)).toBe('****!');
  });
});
