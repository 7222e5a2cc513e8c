/**
 * Versioned schema migrations. Each entry runs once, in order, inside one transaction; the
 * database's `user_version` records how far it got. Never edit a released step: add a new one.
 */
export const migrations: { version: number; name: string; sql: string }[] = [
  {
    version: 1,
    name: 'initial schema',
    sql: `
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE factions (
  slug TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  color TEXT NOT NULL,
  emoji TEXT NOT NULL,
  locked INTEGER NOT NULL DEFAULT 0,
  sort INTEGER NOT NULL
);

CREATE TABLE users (
  discord_id TEXT PRIMARY KEY,
  discord_name TEXT NOT NULL,
  avatar TEXT,
  display_name TEXT NOT NULL DEFAULT '',
  faction_slug TEXT REFERENCES factions(slug),
  faction_joined_at TEXT,
  riot_name TEXT,
  riot_tag TEXT,
  riot_region TEXT NOT NULL DEFAULT 'euw',
  riot_puuid TEXT,
  bio TEXT NOT NULL DEFAULT '',
  verified INTEGER NOT NULL DEFAULT 0,
  is_demo INTEGER NOT NULL DEFAULT 0,
  ranked_wins INTEGER NOT NULL DEFAULT 0,
  ranked_losses INTEGER NOT NULL DEFAULT 0,
  aram_wins INTEGER NOT NULL DEFAULT 0,
  discord_active INTEGER NOT NULL DEFAULT 0,
  events INTEGER NOT NULL DEFAULT 0,
  last_seen TEXT,
  last_sync_at TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX users_faction ON users(faction_slug);
CREATE UNIQUE INDEX users_display_name ON users(lower(display_name)) WHERE display_name <> '';

CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  last_used_at TEXT NOT NULL,
  revoked_at TEXT
);
CREATE INDEX sessions_user ON sessions(discord_id);

CREATE TABLE login_requests (
  session_id TEXT PRIMARY KEY,
  created_at TEXT NOT NULL,
  discord_id TEXT REFERENCES users(discord_id) ON DELETE CASCADE,
  chosen_at TEXT,
  consumed_at TEXT
);

CREATE TABLE riot_verifications (
  discord_id TEXT PRIMARY KEY REFERENCES users(discord_id) ON DELETE CASCADE,
  riot_name TEXT NOT NULL,
  riot_tag TEXT NOT NULL,
  icon_id INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL
);

CREATE TABLE seasons (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  start_date TEXT NOT NULL,
  end_date TEXT,
  status TEXT NOT NULL CHECK (status IN ('active', 'finished')),
  winner_slug TEXT REFERENCES factions(slug),
  mvp_id TEXT REFERENCES users(discord_id),
  trophy_bonus_slug TEXT REFERENCES factions(slug),
  final_standings TEXT NOT NULL DEFAULT '[]',
  final_top_players TEXT NOT NULL DEFAULT '[]'
);

CREATE TABLE points_events (
  id INTEGER PRIMARY KEY,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  faction_slug TEXT REFERENCES factions(slug),
  season_id INTEGER NOT NULL REFERENCES seasons(id),
  source TEXT NOT NULL,
  amount INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX points_user ON points_events(discord_id, created_at);
CREATE INDEX points_faction ON points_events(season_id, faction_slug, created_at);
CREATE INDEX points_time ON points_events(created_at);

CREATE TABLE badges (
  id INTEGER PRIMARY KEY,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  season_id INTEGER NOT NULL REFERENCES seasons(id),
  faction_slug TEXT REFERENCES factions(slug)
);

CREATE TABLE chat_messages (
  id INTEGER PRIMARY KEY,
  faction_slug TEXT NOT NULL REFERENCES factions(slug),
  discord_id TEXT NOT NULL,
  content TEXT NOT NULL,
  faction_color TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX chat_faction_time ON chat_messages(faction_slug, created_at);

CREATE TABLE direct_messages (
  id INTEGER PRIMARY KEY,
  sender_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  recipient_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL,
  read_at TEXT
);
CREATE INDEX dm_pair ON direct_messages(sender_id, recipient_id, created_at);
CREATE INDEX dm_unread ON direct_messages(recipient_id, read_at);

CREATE TABLE friend_requests (
  from_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  to_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (from_id, to_id)
);

CREATE TABLE friendships (
  a_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  b_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (a_id, b_id),
  CHECK (a_id < b_id)
);

CREATE TABLE live_games (
  discord_id TEXT PRIMARY KEY REFERENCES users(discord_id) ON DELETE CASCADE,
  game_id TEXT NOT NULL,
  champion_id INTEGER NOT NULL,
  champion_name TEXT NOT NULL,
  queue_id INTEGER NOT NULL,
  queue_name TEXT NOT NULL,
  game_start INTEGER NOT NULL,
  ends_at INTEGER NOT NULL
);

CREATE TABLE matches (
  id INTEGER PRIMARY KEY,
  match_id TEXT NOT NULL,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  queue_id INTEGER NOT NULL,
  champion TEXT NOT NULL,
  win INTEGER NOT NULL,
  kills INTEGER NOT NULL,
  deaths INTEGER NOT NULL,
  assists INTEGER NOT NULL,
  duration INTEGER NOT NULL,
  played_at TEXT NOT NULL,
  UNIQUE (match_id, discord_id)
);

CREATE TABLE territories (
  slug TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  home_faction_slug TEXT REFERENCES factions(slug),
  controlling_slug TEXT REFERENCES factions(slug),
  protection_until TEXT
);

CREATE TABLE influence (
  territory_slug TEXT NOT NULL REFERENCES territories(slug),
  faction_slug TEXT NOT NULL REFERENCES factions(slug),
  points REAL NOT NULL,
  PRIMARY KEY (territory_slug, faction_slug)
);

CREATE TABLE races (
  id INTEGER PRIMARY KEY,
  territory_slug TEXT NOT NULL REFERENCES territories(slug),
  status TEXT NOT NULL CHECK (status IN ('scheduled', 'active', 'finished')),
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  winner_faction_slug TEXT REFERENCES factions(slug),
  claim_expires_at TEXT,
  closed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX races_territory ON races(territory_slug, closed);

CREATE TABLE race_scores (
  race_id INTEGER NOT NULL REFERENCES races(id) ON DELETE CASCADE,
  faction_slug TEXT NOT NULL REFERENCES factions(slug),
  completions INTEGER NOT NULL,
  PRIMARY KEY (race_id, faction_slug)
);

CREATE TABLE territory_tasks (
  id INTEGER PRIMARY KEY,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  faction_slug TEXT NOT NULL REFERENCES factions(slug),
  territory_slug TEXT NOT NULL REFERENCES territories(slug),
  task_key TEXT NOT NULL,
  progress INTEGER NOT NULL DEFAULT 0,
  goal INTEGER NOT NULL,
  influence INTEGER NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('running', 'done', 'cancelled')),
  accepted_at TEXT NOT NULL,
  finished_at TEXT
);
CREATE INDEX tasks_user ON territory_tasks(discord_id, status);
CREATE INDEX tasks_slots ON territory_tasks(territory_slug, faction_slug, accepted_at);

CREATE TABLE invasion_proposals (
  id INTEGER PRIMARY KEY,
  faction_slug TEXT NOT NULL REFERENCES factions(slug),
  territory_slug TEXT NOT NULL REFERENCES territories(slug),
  invasion_type TEXT NOT NULL,
  sp_cost INTEGER NOT NULL,
  proposer_id TEXT NOT NULL REFERENCES users(discord_id),
  status TEXT NOT NULL CHECK (status IN ('open', 'approved', 'rejected')),
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  closed_at TEXT
);

CREATE TABLE proposal_votes (
  proposal_id INTEGER NOT NULL REFERENCES invasion_proposals(id) ON DELETE CASCADE,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  vote TEXT NOT NULL CHECK (vote IN ('yes', 'no')),
  created_at TEXT NOT NULL,
  PRIMARY KEY (proposal_id, discord_id)
);

CREATE TABLE invasions (
  id INTEGER PRIMARY KEY,
  territory_slug TEXT NOT NULL REFERENCES territories(slug),
  invasion_type TEXT NOT NULL CHECK (invasion_type IN ('conquest', 'hq', 'neutral')),
  attacker_slug TEXT NOT NULL REFERENCES factions(slug),
  defender_slug TEXT REFERENCES factions(slug),
  status TEXT NOT NULL CHECK (status IN ('pending', 'active', 'finished')),
  attack_pts REAL NOT NULL DEFAULT 0,
  defense_pts REAL NOT NULL DEFAULT 0,
  battle_start_date TEXT,
  battle_end_date TEXT,
  winner_slug TEXT REFERENCES factions(slug),
  created_at TEXT NOT NULL
);

CREATE TABLE war_contributions (
  invasion_id INTEGER NOT NULL REFERENCES invasions(id) ON DELETE CASCADE,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  faction_slug TEXT NOT NULL REFERENCES factions(slug),
  wins INTEGER NOT NULL DEFAULT 0,
  points REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (invasion_id, discord_id)
);

CREATE TABLE perk_votes (
  id INTEGER PRIMARY KEY,
  faction_slug TEXT NOT NULL REFERENCES factions(slug),
  option_a TEXT NOT NULL,
  option_b TEXT NOT NULL,
  won_territory_slug TEXT NOT NULL REFERENCES territories(slug),
  vote_expires_at TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('open', 'closed')),
  chosen TEXT
);

CREATE TABLE perk_ballots (
  perk_vote_id INTEGER NOT NULL REFERENCES perk_votes(id) ON DELETE CASCADE,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  option TEXT NOT NULL CHECK (option IN ('a', 'b')),
  PRIMARY KEY (perk_vote_id, discord_id)
);

CREATE TABLE war_chests (
  faction_slug TEXT PRIMARY KEY REFERENCES factions(slug),
  balance INTEGER NOT NULL,
  last_dividend_at TEXT
);

CREATE TABLE buffs (
  id INTEGER PRIMARY KEY,
  faction_slug TEXT NOT NULL REFERENCES factions(slug),
  type TEXT NOT NULL,
  multiplier REAL,
  expires_at TEXT,
  activation_deadline TEXT,
  territory_slug TEXT REFERENCES territories(slug)
);

CREATE TABLE trophies (
  id INTEGER PRIMARY KEY,
  faction_slug TEXT NOT NULL REFERENCES factions(slug),
  trophy_faction_slug TEXT NOT NULL REFERENCES factions(slug)
);

CREATE TABLE sub_territories (
  slug TEXT PRIMARY KEY,
  region_slug TEXT NOT NULL REFERENCES territories(slug),
  name TEXT NOT NULL,
  lore TEXT NOT NULL,
  controlling_slug TEXT REFERENCES factions(slug),
  invasion_status TEXT,
  invasion_attacker_slug TEXT REFERENCES factions(slug),
  invasion_battle_at TEXT,
  sort INTEGER NOT NULL
);

CREATE TABLE teams (
  id INTEGER PRIMARY KEY,
  tag TEXT NOT NULL,
  name TEXT NOT NULL,
  owner_id TEXT NOT NULL REFERENCES users(discord_id),
  motto TEXT NOT NULL DEFAULT '',
  logo_id INTEGER,
  logo_variant INTEGER NOT NULL DEFAULT 1,
  lp_total INTEGER NOT NULL DEFAULT 0,
  peak_lp INTEGER NOT NULL DEFAULT 0,
  wins INTEGER NOT NULL DEFAULT 0,
  losses INTEGER NOT NULL DEFAULT 0,
  streak INTEGER NOT NULL DEFAULT 0,
  locked INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE UNIQUE INDEX teams_tag ON teams(upper(tag));
CREATE UNIQUE INDEX teams_name ON teams(lower(name));

CREATE TABLE team_members (
  team_id INTEGER NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
  discord_id TEXT NOT NULL UNIQUE REFERENCES users(discord_id) ON DELETE CASCADE,
  joined_at TEXT NOT NULL,
  PRIMARY KEY (team_id, discord_id)
);

CREATE TABLE team_invites (
  id INTEGER PRIMARY KEY,
  team_id INTEGER NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  invited_by TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  UNIQUE (team_id, discord_id)
);

CREATE TABLE team_matches (
  id INTEGER PRIMARY KEY,
  team_id INTEGER NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
  match_id TEXT NOT NULL,
  win INTEGER NOT NULL,
  lp_delta INTEGER NOT NULL,
  lp_after INTEGER NOT NULL,
  duration INTEGER NOT NULL,
  played_at TEXT NOT NULL,
  UNIQUE (team_id, match_id)
);

CREATE TABLE team_match_participants (
  team_match_id INTEGER NOT NULL REFERENCES team_matches(id) ON DELETE CASCADE,
  ord INTEGER NOT NULL,
  discord_id TEXT NOT NULL,
  champion TEXT NOT NULL,
  kills INTEGER NOT NULL,
  deaths INTEGER NOT NULL,
  assists INTEGER NOT NULL,
  PRIMARY KEY (team_match_id, ord)
);

CREATE TABLE team_trophies (
  id INTEGER PRIMARY KEY,
  team_id INTEGER NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
  tier TEXT NOT NULL,
  split_label TEXT NOT NULL,
  games INTEGER NOT NULL
);

CREATE TABLE quests (
  id INTEGER PRIMARY KEY,
  type TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  reward_points INTEGER NOT NULL,
  faction_bonus_points INTEGER NOT NULL DEFAULT 0,
  condition_value INTEGER NOT NULL,
  condition_label TEXT NOT NULL DEFAULT '',
  metric TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1,
  sort INTEGER NOT NULL
);

CREATE TABLE quest_progress (
  quest_id INTEGER NOT NULL REFERENCES quests(id) ON DELETE CASCADE,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  progress INTEGER NOT NULL DEFAULT 0,
  period TEXT NOT NULL,
  completed_at TEXT,
  PRIMARY KEY (quest_id, discord_id, period)
);

CREATE TABLE news (
  id INTEGER PRIMARY KEY,
  type TEXT NOT NULL CHECK (type IN ('news', 'patch_notes', 'preseason', 'announcement')),
  title TEXT NOT NULL,
  summary TEXT,
  content TEXT,
  image_url TEXT,
  published_at TEXT NOT NULL
);

CREATE TABLE tournaments (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  status TEXT,
  date TEXT,
  description TEXT,
  points_pool INTEGER,
  is_finale INTEGER NOT NULL DEFAULT 0,
  sort INTEGER NOT NULL
);

CREATE TABLE tournament_results (
  tournament_id INTEGER NOT NULL REFERENCES tournaments(id) ON DELETE CASCADE,
  placement INTEGER NOT NULL,
  faction_slug TEXT NOT NULL REFERENCES factions(slug),
  points_awarded INTEGER,
  PRIMARY KEY (tournament_id, placement)
);

CREATE TABLE feedback (
  id INTEGER PRIMARY KEY,
  discord_id TEXT NOT NULL REFERENCES users(discord_id) ON DELETE CASCADE,
  category TEXT NOT NULL CHECK (category IN ('bug', 'idee', 'sonstiges')),
  message TEXT NOT NULL,
  app_version TEXT,
  created_at TEXT NOT NULL
);
`,
  },
  {
    version: 2,
    name: 'mark the rows of the seeded demo world',
    // Rows that the seed wrote carry seed = 1: on every start their times follow the clock.
    sql: `
ALTER TABLE seasons ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE points_events ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE territories ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE races ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE invasions ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE invasion_proposals ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE proposal_votes ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE perk_votes ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE buffs ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE war_chests ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sub_territories ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE teams ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE team_members ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE team_matches ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE team_invites ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE quest_progress ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE news ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tournaments ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE live_games ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
`,
  },
  {
    version: 3,
    name: 'a seeded row whose times were set anew is no longer moved by the anchor',
    // A player or the running world that sets a seeded row's times (an activated war chest, a
    // closed vote, an advanced quest) makes them real: the row leaves the seed and keeps them. The
    // anchor itself moves times while the meta key 'anchoring' exists.
    sql: `
CREATE TRIGGER seeded_seasons_made_own AFTER UPDATE OF start_date, end_date ON seasons
WHEN OLD.seed = 1 AND (OLD.start_date IS NOT NEW.start_date OR OLD.end_date IS NOT NEW.end_date) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE seasons SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_points_events_made_own AFTER UPDATE OF created_at ON points_events
WHEN OLD.seed = 1 AND (OLD.created_at IS NOT NEW.created_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE points_events SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_territories_made_own AFTER UPDATE OF protection_until ON territories
WHEN OLD.seed = 1 AND (OLD.protection_until IS NOT NEW.protection_until) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE territories SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_races_made_own AFTER UPDATE OF start_date, end_date, claim_expires_at ON races
WHEN OLD.seed = 1 AND (OLD.start_date IS NOT NEW.start_date OR OLD.end_date IS NOT NEW.end_date OR OLD.claim_expires_at IS NOT NEW.claim_expires_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE races SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_invasions_made_own AFTER UPDATE OF battle_start_date, battle_end_date, created_at ON invasions
WHEN OLD.seed = 1 AND (OLD.battle_start_date IS NOT NEW.battle_start_date OR OLD.battle_end_date IS NOT NEW.battle_end_date OR OLD.created_at IS NOT NEW.created_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE invasions SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_invasion_proposals_made_own AFTER UPDATE OF created_at, expires_at, closed_at ON invasion_proposals
WHEN OLD.seed = 1 AND (OLD.created_at IS NOT NEW.created_at OR OLD.expires_at IS NOT NEW.expires_at OR OLD.closed_at IS NOT NEW.closed_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE invasion_proposals SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_proposal_votes_made_own AFTER UPDATE OF created_at ON proposal_votes
WHEN OLD.seed = 1 AND (OLD.created_at IS NOT NEW.created_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE proposal_votes SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_perk_votes_made_own AFTER UPDATE OF vote_expires_at ON perk_votes
WHEN OLD.seed = 1 AND (OLD.vote_expires_at IS NOT NEW.vote_expires_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE perk_votes SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_buffs_made_own AFTER UPDATE OF expires_at, activation_deadline ON buffs
WHEN OLD.seed = 1 AND (OLD.expires_at IS NOT NEW.expires_at OR OLD.activation_deadline IS NOT NEW.activation_deadline) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE buffs SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_sub_territories_made_own AFTER UPDATE OF invasion_battle_at ON sub_territories
WHEN OLD.seed = 1 AND (OLD.invasion_battle_at IS NOT NEW.invasion_battle_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE sub_territories SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_teams_made_own AFTER UPDATE OF created_at ON teams
WHEN OLD.seed = 1 AND (OLD.created_at IS NOT NEW.created_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE teams SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_team_members_made_own AFTER UPDATE OF joined_at ON team_members
WHEN OLD.seed = 1 AND (OLD.joined_at IS NOT NEW.joined_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE team_members SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_team_matches_made_own AFTER UPDATE OF played_at ON team_matches
WHEN OLD.seed = 1 AND (OLD.played_at IS NOT NEW.played_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE team_matches SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_team_invites_made_own AFTER UPDATE OF created_at ON team_invites
WHEN OLD.seed = 1 AND (OLD.created_at IS NOT NEW.created_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE team_invites SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_quest_progress_made_own AFTER UPDATE OF progress, period, completed_at ON quest_progress
WHEN OLD.seed = 1 AND (OLD.progress IS NOT NEW.progress OR OLD.period IS NOT NEW.period OR OLD.completed_at IS NOT NEW.completed_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE quest_progress SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_news_made_own AFTER UPDATE OF published_at ON news
WHEN OLD.seed = 1 AND (OLD.published_at IS NOT NEW.published_at) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE news SET seed = 0 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER seeded_tournaments_made_own AFTER UPDATE OF date ON tournaments
WHEN OLD.seed = 1 AND (OLD.date IS NOT NEW.date) AND NOT EXISTS (SELECT 1 FROM meta WHERE key = 'anchoring')
BEGIN UPDATE tournaments SET seed = 0 WHERE rowid = NEW.rowid; END;
`,
  },
  {
    version: 4,
    name: 'season totals kept as points are written; indexes of the hot reads',
    // Leaderboards and standings read these totals instead of summing the season's events. The
    // triggers keep them in the transaction that writes or deletes the event, whoever does it; an
    // event's time is only ever moved by the world's anchor, which recounts the day totals then.
    sql: `
CREATE TABLE player_season_points (
  season_id INTEGER NOT NULL,
  discord_id TEXT NOT NULL,
  points INTEGER NOT NULL,
  entries INTEGER NOT NULL,
  PRIMARY KEY (season_id, discord_id)
) WITHOUT ROWID;
CREATE INDEX player_season_rank ON player_season_points(season_id, points DESC);
CREATE INDEX player_season_points_user ON player_season_points(discord_id);

CREATE TABLE faction_season_points (
  season_id INTEGER NOT NULL,
  faction_slug TEXT NOT NULL,
  points INTEGER NOT NULL,
  PRIMARY KEY (season_id, faction_slug)
) WITHOUT ROWID;

CREATE TABLE faction_day_points (
  season_id INTEGER NOT NULL,
  faction_slug TEXT NOT NULL,
  day TEXT NOT NULL,
  source TEXT NOT NULL,
  entries INTEGER NOT NULL,
  total INTEGER NOT NULL,
  PRIMARY KEY (season_id, faction_slug, day, source)
) WITHOUT ROWID;
CREATE INDEX faction_day_points_day ON faction_day_points(season_id, day);

INSERT INTO player_season_points (season_id, discord_id, points, entries)
  SELECT season_id, discord_id, SUM(amount), COUNT(*) FROM points_events GROUP BY season_id, discord_id;
INSERT INTO faction_season_points (season_id, faction_slug, points)
  SELECT season_id, faction_slug, SUM(amount) FROM points_events WHERE faction_slug IS NOT NULL GROUP BY season_id, faction_slug;
INSERT INTO faction_day_points (season_id, faction_slug, day, source, entries, total)
  SELECT season_id, faction_slug, substr(created_at, 1, 10), source, COUNT(*), SUM(amount) FROM points_events
  WHERE faction_slug IS NOT NULL GROUP BY season_id, faction_slug, substr(created_at, 1, 10), source;

CREATE TRIGGER points_events_added AFTER INSERT ON points_events BEGIN
  INSERT INTO player_season_points (season_id, discord_id, points, entries) VALUES (NEW.season_id, NEW.discord_id, NEW.amount, 1)
    ON CONFLICT (season_id, discord_id) DO UPDATE SET points = points + excluded.points, entries = entries + 1;
  INSERT INTO faction_season_points (season_id, faction_slug, points) SELECT NEW.season_id, NEW.faction_slug, NEW.amount WHERE NEW.faction_slug IS NOT NULL
    ON CONFLICT (season_id, faction_slug) DO UPDATE SET points = points + excluded.points;
  INSERT INTO faction_day_points (season_id, faction_slug, day, source, entries, total)
    SELECT NEW.season_id, NEW.faction_slug, substr(NEW.created_at, 1, 10), NEW.source, 1, NEW.amount WHERE NEW.faction_slug IS NOT NULL
    ON CONFLICT (season_id, faction_slug, day, source) DO UPDATE SET entries = entries + 1, total = total + excluded.total;
END;

CREATE TRIGGER points_events_removed AFTER DELETE ON points_events BEGIN
  UPDATE player_season_points SET points = points - OLD.amount, entries = entries - 1 WHERE season_id = OLD.season_id AND discord_id = OLD.discord_id;
  UPDATE faction_season_points SET points = points - OLD.amount WHERE season_id = OLD.season_id AND faction_slug = OLD.faction_slug;
  UPDATE faction_day_points SET entries = entries - 1, total = total - OLD.amount
    WHERE season_id = OLD.season_id AND faction_slug = OLD.faction_slug AND day = substr(OLD.created_at, 1, 10) AND source = OLD.source;
END;

-- The events are a ledger: a correction is booked as an event of its own, never by changing one.
CREATE TRIGGER points_events_fixed BEFORE UPDATE OF discord_id, faction_slug, season_id, source, amount ON points_events BEGIN
  SELECT RAISE(ABORT, 'points events are not changed; book a correction as a new event');
END;

CREATE INDEX points_season_time ON points_events(season_id, created_at);
CREATE INDEX friendships_b ON friendships(b_id);
CREATE INDEX friend_requests_to ON friend_requests(to_id, created_at);
CREATE INDEX team_invites_user ON team_invites(discord_id);
CREATE INDEX teams_ladder ON teams(lp_total DESC, wins DESC, created_at, id);
CREATE INDEX sessions_idle ON sessions(last_used_at);
CREATE INDEX sessions_revoked ON sessions(revoked_at) WHERE revoked_at IS NOT NULL;
`,
  },
];
