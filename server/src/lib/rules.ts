/** Competition rules that several endpoint families share. Pure functions, unit-tested. */

export interface BalanceFaction {
  slug: string;
  member_count: number;
  locked: boolean;
}

/** Factions more than this many members above the smallest open faction take no new members. */
export const BALANCE_MARGIN = 2;

/**
 * Balance rule: a faction is full when it is not locked and has more than (smallest open
 * faction + margin) members. Locked factions never count towards the minimum.
 */
export function isFull(f: BalanceFaction, all: BalanceFaction[]): boolean {
  if (f.locked) return false;
  const open = all.filter((x) => !x.locked).map((x) => x.member_count);
  if (open.length === 0) return false;
  return f.member_count > Math.min(...open) + BALANCE_MARGIN;
}

// ---- Team Ranked ----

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

// ---- Conquest ----

/** Share of influence the owner must keep; below it the territory is contested. */
export const CONTEST_THRESHOLD = 60;
/** Influence a faction needs on a neutral territory before a race is announced. */
export const NEUTRAL_RACE_THRESHOLD = 30;
export const PROPOSAL_HOURS = 12;
export const PREPARATION_HOURS = 36;
export const BATTLE_MS = 3.5 * 24 * 3600_000;
export const RACE_HOURS = 24;
export const RACE_LEAD_HOURS = 12;
export const CLAIM_HOURS = 48;
export const TASK_COOLDOWN_HOURS = 12;
export const SLOTS_PER_DAY = 5;
export const SLOTS_DURING_RACE = 10;
export const PROTECTION_DAYS = 5;
export const COSTS: Record<string, number> = { conquest: 500, hq: 150, neutral: 300 };

/** Share of the attacker's points the defender needs to hold: 70 % for a capital, 80 % otherwise. */
export const holdRatio = (type: string) => (type === 'hq' ? 0.7 : 0.8);

/** The attacker wins only with points and when the defence stays below attack × hold ratio. */
export function attackerLeads(type: string, attack: number, defence: number): boolean {
  return attack > 0 && defence < attack * holdRatio(type);
}

/** Influence shares in whole percent, largest first; the percentages add up to 100. */
export function influenceShares(rows: { faction_slug: string; points: number }[]): { faction_slug: string; pct: number }[] {
  const positive = rows.filter((r) => r.points > 0).sort((a, b) => b.points - a.points || a.faction_slug.localeCompare(b.faction_slug));
  const total = positive.reduce((s, r) => s + r.points, 0);
  if (total <= 0) return [];
  const raw = positive.map((r) => ({ faction_slug: r.faction_slug, exact: (r.points / total) * 100 }));
  const floors = raw.map((r) => ({ ...r, pct: Math.floor(r.exact) }));
  let rest = 100 - floors.reduce((s, r) => s + r.pct, 0);
  const order = [...floors].sort((a, b) => b.exact - b.pct - (a.exact - a.pct));
  for (const r of order) {
    if (rest <= 0) break;
    r.pct += 1;
    rest -= 1;
  }
  return floors.map((r) => ({ faction_slug: r.faction_slug, pct: r.pct }));
}

/** Exact influence percentage of one faction (not rounded), 0 without influence. */
export function exactShare(rows: { faction_slug: string; points: number }[], slug: string): number {
  const total = rows.reduce((s, r) => s + Math.max(0, r.points), 0);
  if (total <= 0) return 0;
  const own = rows.find((r) => r.faction_slug === slug)?.points ?? 0;
  return (Math.max(0, own) / total) * 100;
}

// ---- Display names ----

export function validateDisplayName(name: string): string | null {
  if (name.length < 3 || name.length > 16) return 'Der Anzeigename muss 3 bis 16 Zeichen lang sein.';
  if (!/^[\p{L}\p{N} _.\-]+$/u.test(name)) return 'Erlaubt sind Buchstaben, Ziffern, Leerzeichen sowie _ . und -.';
  if (/^\s|\s$|\s{2}/u.test(name)) return 'Der Anzeigename darf nicht mit Leerzeichen beginnen oder enden.';
  return null;
}
