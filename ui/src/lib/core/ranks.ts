// Rank badges of every ranking (standings, leaderboards, factions, season): a symbol for the
// podium, "#{rank}" after it.

export type RankTier = 'gold' | 'silver' | 'bronze' | 'plain';

export function rankTier(rank: number): RankTier {
  return rank === 1 ? 'gold' : rank === 2 ? 'silver' : rank === 3 ? 'bronze' : 'plain';
}

const RANK_SYMBOLS = ['⬡', '◈', '◇'];

export function rankBadge(rank: number): string {
  return RANK_SYMBOLS[rank - 1] ?? `#${rank}`;
}
