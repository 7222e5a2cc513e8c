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

/** Territory tasks: what a member must do in their games, and the influence it brings. */
export const TASKS = [
  { key: 'siege', label: 'Gewinne 2 Spiele', goal: 2, influence: 12, metric: 'wins' },
  { key: 'spiele', label: 'Spiele 3 Spiele', goal: 3, influence: 8, metric: 'games' },
  { key: 'kills', label: 'Erziele 25 Kills', goal: 25, influence: 10, metric: 'kills' },
  { key: 'patrouille', label: 'Spiele 1 Spiel', goal: 1, influence: 4, metric: 'games' },
] as const;
export const taskByKey = new Map<string, (typeof TASKS)[number]>(TASKS.map((t) => [t.key, t]));

export const PERK_LABEL: Record<string, string> = {
  kriegskasse: 'Kriegskasse',
  festungswall: 'Festungswall',
  rekrutierung: 'Rekrutierung',
  trophae: 'Trophäe',
};
