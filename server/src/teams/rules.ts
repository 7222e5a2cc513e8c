import { badRequest } from '../lib/errors.ts';
import { refuseControl } from '../lib/text.ts';

export const TIERS = ['Eisen', 'Bronze', 'Silber', 'Gold', 'Platin', 'Smaragd', 'Diamant', 'Meister', 'Großmeister', 'Herausforderer'] as const;
const DIVISIONS = ['IV', 'III', 'II', 'I'];
export const TEAM_WIN_LP = 20;
export const TEAM_LOSS_LP = -15;
export const TEAM_MAX_MEMBERS = 8;
export const TEAM_MIN_COUNTED = 5;
/** Total LP at which the apex tiers begin (Eisen IV … Diamant I take 400 LP each). */
const MASTER_FLOOR = 2800;
const GRANDMASTER_AT = 300;
const CHALLENGER_AT = 600;

export interface TeamRank {
  tier: string;
  division: string;
  lp: number;
  label: string;
}

/** The rank of a team from its total LP (never below 0). */
export function rankFromLp(total: number): TeamRank {
  const t = Math.max(0, Math.floor(total));
  if (t < MASTER_FLOOR) {
    const tier = TIERS[Math.floor(t / 400)];
    const division = DIVISIONS[Math.floor((t % 400) / 100)];
    const lp = t % 100;
    return { tier, division, lp, label: `${tier} ${division} — ${lp} LP` };
  }
  const lp = t - MASTER_FLOOR;
  const tier = lp >= CHALLENGER_AT ? TIERS[9] : lp >= GRANDMASTER_AT ? TIERS[8] : TIERS[7];
  return { tier, division: '', lp, label: `${tier} — ${lp} LP` };
}

/** LP after one counted game: +20 for a win, −15 for a loss, never below 0. Returns the applied delta too. */
export function applyGame(total: number, win: boolean): { total: number; delta: number } {
  const next = Math.max(0, total + (win ? TEAM_WIN_LP : TEAM_LOSS_LP));
  return { total: next, delta: next - total };
}

export function nextStreak(streak: number, win: boolean): number {
  if (win) return streak > 0 ? streak + 1 : 1;
  return streak < 0 ? streak - 1 : -1;
}

/** Cleans a new team's name and tag; throws the German reason when they do not fit. */
export function teamNameAndTag(rawName: string, rawTag: string): { name: string; tag: string } {
  refuseControl(rawName, 'Der Teamname');
  refuseControl(rawTag, 'Das Tag');
  const name = rawName.trim().replace(/\s+/g, ' ');
  // Compatibility forms (full-width letters, a decomposed Ä) become the letters they stand for.
  const tag = rawTag.normalize('NFKC').trim().toUpperCase();
  if (name.length < 3 || name.length > 24) throw badRequest('Der Teamname muss 3 bis 24 Zeichen lang sein.');
  if (!/^[A-Z0-9ÄÖÜ]{2,4}$/u.test(tag)) throw badRequest('Das Tag muss 2 bis 4 Buchstaben oder Ziffern lang sein.');
  return { name, tag };
}
