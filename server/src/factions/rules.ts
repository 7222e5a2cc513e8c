import { HOUR } from '../lib/time.ts';

export interface BalanceFaction {
  slug: string;
  member_count: number;
  locked: boolean;
}

/** Factions more than this many members above the smallest open faction take no new members. */
export const BALANCE_MARGIN = 2;

/** A member may switch faction again only after this time. */
export const SWITCH_COOLDOWN_MS = 24 * HOUR;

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
