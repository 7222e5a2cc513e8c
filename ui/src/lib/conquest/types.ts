// Records of the conquest endpoints. Every field the server may leave out is optional here, so the
// page code is forced to handle its absence.

export type ControlEntry = {
  slug: string;
  name?: string;
  emoji?: string;
  color?: string;
  total_points?: number;
};

export type InfluenceShare = { faction_slug: string; name?: string; color?: string; pct: number };

export type RaceState = {
  status: 'scheduled' | 'active' | 'finished' | string;
  start_date?: string | null;
  end_date?: string | null;
  scores?: { faction_slug: string; completions: number }[] | null;
  winner_faction_slug?: string | null;
  claim_expires_at?: string | null;
};

export type TerritoryState = {
  slug: string;
  name?: string;
  contested?: boolean;
  race?: RaceState | null;
  home_faction_slug?: string | null;
  is_home?: boolean;
  influence?: InfluenceShare[] | null;
  controlling_faction?: { slug: string } | null;
  invasion?: { attacker?: { slug?: string } | null; defender?: { slug?: string } | null } | null;
};

export type InvasionRecord = {
  id: number | string;
  territory_slug: string;
  territory?: { name?: string } | null;
  status: 'pending' | 'active' | string;
  invasion_type?: string;
  attacker_slug?: string;
  attacker_name?: string;
  attacker_emoji?: string;
  attacker_color?: string;
  defender_slug?: string | null;
  defender_name?: string | null;
  defender_emoji?: string | null;
  defender_color?: string | null;
  attack_pts?: number | null;
  defense_pts?: number | null;
  battle_start_date?: string | null;
  battle_end_date?: string | null;
};

export type FactionInfo = { slug: string; name?: string; color?: string; locked?: boolean };

export type InvasionProposal = {
  _id: string | number;
  territory_slug: string;
  territory_name?: string;
  invasion_type?: string;
  sp_cost?: number;
  votes_yes?: unknown[];
  votes_no?: unknown[];
  is_proposer?: boolean;
  has_voted?: boolean;
  user_vote?: 'yes' | 'no' | string;
};

export type ConquestMap = {
  control?: Record<string, ControlEntry> | null;
  territories?: TerritoryState[] | null;
  invasions?: InvasionRecord[] | null;
  standings?: { slug: string; territory_count: number }[] | null;
  factions?: FactionInfo[] | null;
  active_proposal?: InvasionProposal | null;
};

export type PerkVote = {
  _id: string | number;
  option_a: string;
  option_b: string;
  votes_a?: unknown[];
  votes_b?: unknown[];
  has_voted?: boolean;
  user_vote?: 'a' | 'b' | string;
  vote_expires_at?: string;
  won_territory_slug?: string;
};

export type WarChest = { balance: number; last_dividend_at?: string | null };

export type FactionBuff = {
  type: string;
  multiplier?: number | null;
  expires_at?: string | null;
  activation_deadline?: string | null;
  territory_slug?: string | null;
};

export type Trophy = { trophy_faction_slug: string };

export type TerritoryTasks = {
  slots?: { used: number; max: number } | null;
  blocked?: 'battle' | 'protection' | string | null;
  protection_until?: string | null;
  my_task?: { task_label?: string; territory_slug?: string; progress?: number; goal?: number; influence?: number } | null;
  cooldown_until?: string | null;
  tasks?: { key: string; label?: string; influence?: number }[] | null;
};

export type BattleContribution = { discord_username?: string; wins?: number; points?: number };

export type HallOfFameEntry = {
  name?: string;
  winner?: { name?: string; emoji?: string; color?: string } | null;
  mvp?: { discord_username?: string; discord_id?: string } | null;
  trophy_bonus_faction?: { name?: string; emoji?: string } | null;
  end_date?: string | null;
};

export type AttackKind = 'conquest' | 'neutral' | 'hq' | 'hq_blocked';
export type Role = 'attacker' | 'defender';
export type ConquestTab = 'map' | 'ops' | 'hof';
