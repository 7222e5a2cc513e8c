import { randomInt } from 'node:crypto';
import type { Ctx } from '../context.ts';
import { shownName, type UserRow } from '../lib/auth.ts';
import { ApiError, badRequest, conflict, forbidden, notFound } from '../lib/errors.ts';
import { isStorageError } from '../lib/storage.ts';
import { DAY, dayStart, HOUR, iso } from '../lib/time.ts';
import { faction, factionMembers, factions, factionStandings, postSystemMessage, type FactionRow } from '../factions/service.ts';
import { awardPoints } from '../points/service.ts';
import { bumpQuest } from '../quests/service.ts';
import { finishedSeasons } from '../seasons/service.ts';
import { getUser } from '../users/service.ts';
import { PERK_KEYS } from '../world/data.ts';
import {
  attackerLeads,
  BATTLE_MS,
  CLAIM_HOURS,
  CONTEST_THRESHOLD,
  COSTS,
  exactShare,
  influenceShares,
  NEUTRAL_RACE_THRESHOLD,
  PERK_LABEL,
  PREPARATION_HOURS,
  PROPOSAL_HOURS,
  PROTECTION_DAYS,
  RACE_HOURS,
  RACE_LEAD_HOURS,
  SLOTS_DURING_RACE,
  SLOTS_PER_DAY,
  taskByKey,
  TASK_COOLDOWN_HOURS,
  TASKS,
} from './rules.ts';

export interface TerritoryRow {
  slug: string;
  name: string;
  home_faction_slug: string | null;
  controlling_slug: string | null;
  protection_until: string | null;
}
interface RaceRow {
  id: number;
  territory_slug: string;
  status: 'scheduled' | 'active' | 'finished';
  start_date: string;
  end_date: string;
  winner_faction_slug: string | null;
  claim_expires_at: string | null;
  closed: number;
}
interface InvasionRow {
  id: number;
  territory_slug: string;
  invasion_type: 'conquest' | 'hq' | 'neutral';
  attacker_slug: string;
  defender_slug: string | null;
  status: 'pending' | 'active' | 'finished';
  attack_pts: number;
  defense_pts: number;
  battle_start_date: string | null;
  battle_end_date: string | null;
}
interface ProposalRow {
  id: number;
  faction_slug: string;
  territory_slug: string;
  invasion_type: string;
  sp_cost: number;
  proposer_id: string;
  status: string;
  expires_at: string;
}

const nowIso = () => new Date().toISOString();

export function territory(ctx: Ctx, slug: string): TerritoryRow | undefined {
  return ctx.db.prepare('SELECT * FROM territories WHERE slug = ?').get(slug) as TerritoryRow | undefined;
}

function influenceRows(ctx: Ctx, slug: string) {
  return ctx.db.prepare('SELECT faction_slug, points FROM influence WHERE territory_slug = ?').all(slug) as { faction_slug: string; points: number }[];
}

/** The race shown for a territory: open ones, and finished ones while their claim (or a day) lasts. */
function currentRace(ctx: Ctx, slug: string): RaceRow | undefined {
  return ctx.db.prepare('SELECT * FROM races WHERE territory_slug = ? AND closed = 0 ORDER BY id DESC LIMIT 1').get(slug) as RaceRow | undefined;
}

function openInvasion(ctx: Ctx, slug: string): InvasionRow | undefined {
  return ctx.db.prepare("SELECT * FROM invasions WHERE territory_slug = ? AND status IN ('pending', 'active') ORDER BY id DESC LIMIT 1").get(slug) as
    | InvasionRow
    | undefined;
}

function territoryCount(ctx: Ctx, factionSlug: string): number {
  return (ctx.db.prepare('SELECT COUNT(*) AS n FROM territories WHERE controlling_slug = ?').get(factionSlug) as { n: number }).n;
}

function isContested(ctx: Ctx, t: TerritoryRow): boolean {
  return !!t.controlling_slug && exactShare(influenceRows(ctx, t.slug), t.controlling_slug) < CONTEST_THRESHOLD;
}

function raceView(ctx: Ctx, r: RaceRow) {
  const scores = ctx.db
    .prepare('SELECT faction_slug, completions FROM race_scores WHERE race_id = ? AND completions > 0 ORDER BY completions DESC, faction_slug')
    .all(r.id) as { faction_slug: string; completions: number }[];
  return {
    status: r.status,
    start_date: r.start_date,
    end_date: r.end_date,
    scores,
    winner_faction_slug: r.winner_faction_slug,
    claim_expires_at: r.claim_expires_at,
  };
}

function invasionView(ctx: Ctx, i: InvasionRow, fmap: Map<string, FactionRow>) {
  const a = fmap.get(i.attacker_slug)!;
  const d = i.defender_slug ? fmap.get(i.defender_slug) : undefined;
  const t = territory(ctx, i.territory_slug)!;
  return {
    id: String(i.id),
    territory_slug: i.territory_slug,
    territory: { name: t.name },
    status: i.status,
    invasion_type: i.invasion_type,
    attacker_slug: a.slug,
    attacker_name: a.name,
    attacker_emoji: a.emoji,
    attacker_color: a.color,
    ...(d ? { defender_slug: d.slug, defender_name: d.name, defender_emoji: d.emoji, defender_color: d.color } : {}),
    attack_pts: i.attack_pts,
    defense_pts: i.defense_pts,
    ...(i.battle_start_date ? { battle_start_date: i.battle_start_date } : {}),
    ...(i.battle_end_date ? { battle_end_date: i.battle_end_date } : {}),
  };
}

/**
 * One side of a territory's war as the map reads it. A war always has both sides as objects; a
 * neutral territory's defender has an empty slug and the neutral colour.
 */
function sideOf(slug: string | null, fmap: Map<string, FactionRow>) {
  const f = slug ? fmap.get(slug) : undefined;
  return f ? { slug: f.slug, name: f.name, emoji: f.emoji, color: f.color } : { slug: '', name: 'Neutral', emoji: '', color: '#6b7280' };
}

/** The votes that stand: those of players who are still members of the proposing faction. */
function standingVotes(ctx: Ctx, p: ProposalRow): { discord_id: string; vote: string }[] {
  return ctx.db
    .prepare(
      `SELECT v.discord_id, v.vote FROM proposal_votes v JOIN users u ON u.discord_id = v.discord_id AND u.faction_slug = ?
       WHERE v.proposal_id = ? ORDER BY v.created_at`,
    )
    .all(p.faction_slug, p.id) as { discord_id: string; vote: string }[];
}

function tally(ctx: Ctx, p: ProposalRow): { yes: number; no: number } {
  const votes = standingVotes(ctx, p);
  return { yes: votes.filter((v) => v.vote === 'yes').length, no: votes.filter((v) => v.vote === 'no').length };
}

export function proposalView(ctx: Ctx, p: ProposalRow, me: UserRow | null) {
  const votes = standingVotes(ctx, p);
  const mine = me ? votes.find((v) => v.discord_id === me.discord_id) : undefined;
  return {
    _id: String(p.id),
    territory_slug: p.territory_slug,
    territory_name: territory(ctx, p.territory_slug)?.name ?? p.territory_slug,
    invasion_type: p.invasion_type,
    sp_cost: p.sp_cost,
    votes_yes: votes.filter((v) => v.vote === 'yes').map((v) => v.discord_id),
    votes_no: votes.filter((v) => v.vote === 'no').map((v) => v.discord_id),
    is_proposer: !!me && p.proposer_id === me.discord_id,
    has_voted: !!mine,
    ...(mine ? { user_vote: mine.vote } : {}),
    expires_at: p.expires_at,
  };
}

export function openProposal(ctx: Ctx, factionSlug: string | null): ProposalRow | undefined {
  if (!factionSlug) return undefined;
  return ctx.db.prepare("SELECT * FROM invasion_proposals WHERE faction_slug = ? AND status = 'open' ORDER BY id DESC LIMIT 1").get(factionSlug) as ProposalRow | undefined;
}

export function conquestMap(ctx: Ctx, me: UserRow | null) {
  const { db } = ctx;
  const all = factions(db);
  const fmap = new Map(all.map((f) => [f.slug, f]));
  const pts = new Map(factionStandings(db).map((s) => [s.slug, s.season_points]));
  const ts = db.prepare('SELECT * FROM territories ORDER BY rowid').all() as TerritoryRow[];
  const control: Record<string, unknown> = {};
  const territories = ts.map((t) => {
    const c = t.controlling_slug ? fmap.get(t.controlling_slug) : undefined;
    if (c) control[t.slug] = { slug: c.slug, name: c.name, emoji: c.emoji, color: c.color, total_points: pts.get(c.slug) ?? 0 };
    const race = currentRace(ctx, t.slug);
    const inv = openInvasion(ctx, t.slug);
    return {
      slug: t.slug,
      name: t.name,
      contested: isContested(ctx, t),
      race: race ? raceView(ctx, race) : null,
      home_faction_slug: t.home_faction_slug,
      is_home: !!t.home_faction_slug,
      influence: influenceShares(influenceRows(ctx, t.slug)).map((s) => {
        const f = fmap.get(s.faction_slug)!;
        return { faction_slug: s.faction_slug, name: f.name, color: f.color, pct: s.pct };
      }),
      controlling_faction: c ? { slug: c.slug } : null,
      invasion: inv ? { attacker: sideOf(inv.attacker_slug, fmap), defender: sideOf(inv.defender_slug, fmap), status: inv.status } : null,
      protection_until: t.protection_until,
    };
  });
  const counts = new Map<string, number>();
  for (const t of ts) if (t.controlling_slug) counts.set(t.controlling_slug, (counts.get(t.controlling_slug) ?? 0) + 1);
  const invasions = (db.prepare("SELECT * FROM invasions WHERE status IN ('pending', 'active') ORDER BY status = 'pending', battle_start_date, id").all() as InvasionRow[]).map(
    (i) => invasionView(ctx, i, fmap),
  );
  const p = openProposal(ctx, me?.faction_slug ?? null);
  return {
    control,
    territories,
    invasions,
    standings: all
      .filter((f) => !f.locked)
      .map((f) => ({ slug: f.slug, territory_count: counts.get(f.slug) ?? 0 }))
      .sort((a, b) => b.territory_count - a.territory_count),
    factions: all.map((f) => ({ slug: f.slug, name: f.name, color: f.color, emoji: f.emoji, locked: !!f.locked })),
    active_proposal: p ? proposalView(ctx, p, me) : null,
  };
}

/** Which attack the faction may start on a territory, mirroring what the conquest page shows. */
export function attackKind(ctx: Ctx, factionSlug: string, t: TerritoryRow): 'conquest' | 'neutral' | 'hq' | 'hq_blocked' | null {
  if (t.home_faction_slug === factionSlug || t.controlling_slug === factionSlug) return null;
  if (!t.home_faction_slug) return t.controlling_slug ? 'conquest' : 'neutral';
  return territoryCount(ctx, t.home_faction_slug) <= 1 ? 'hq' : 'hq_blocked';
}

export function needFaction(me: UserRow): string {
  if (!me.faction_slug) throw forbidden('Tritt zuerst einer Fraktion bei.');
  return me.faction_slug;
}

// ---- Rules that move the world ----

/** Gives a faction influence on a territory and announces races that the change starts. */
function addInfluence(ctx: Ctx, territorySlug: string, factionSlug: string, amount: number): void {
  ctx.db
    .prepare('INSERT INTO influence (territory_slug, faction_slug, points) VALUES (?, ?, ?) ON CONFLICT(territory_slug, faction_slug) DO UPDATE SET points = points + excluded.points')
    .run(territorySlug, factionSlug, amount);
  scheduleRaces(ctx);
}

/** A contested territory, or a neutral one where a faction passed the threshold, gets a race announced. */
function scheduleRaces(ctx: Ctx): void {
  const { db } = ctx;
  const ts = db.prepare('SELECT * FROM territories').all() as TerritoryRow[];
  for (const t of ts) {
    const f = faction(db, t.home_faction_slug ?? t.controlling_slug ?? t.slug);
    if (faction(db, t.slug)?.locked || f?.locked) continue;
    const open = db.prepare("SELECT 1 FROM races WHERE territory_slug = ? AND status IN ('scheduled', 'active')").get(t.slug);
    if (open || openInvasion(ctx, t.slug)) continue;
    const claim = db.prepare("SELECT 1 FROM races WHERE territory_slug = ? AND status = 'finished' AND closed = 0 AND claim_expires_at > ?").get(t.slug, nowIso());
    if (claim) continue;
    if (t.protection_until && Date.parse(t.protection_until) > Date.now()) continue;
    const rows = influenceRows(ctx, t.slug);
    const tipped = t.controlling_slug ? isContested(ctx, t) : rows.some((r) => r.points >= NEUTRAL_RACE_THRESHOLD);
    if (!tipped) continue;
    const start = Date.now() + RACE_LEAD_HOURS * HOUR;
    db.prepare("UPDATE races SET closed = 1 WHERE territory_slug = ? AND status = 'finished'").run(t.slug);
    db.prepare("INSERT INTO races (territory_slug, status, start_date, end_date) VALUES (?, 'scheduled', ?, ?)").run(t.slug, iso(start), iso(start + RACE_HOURS * HOUR));
    const audience = new Set<string>([...rows.filter((r) => r.points > 0).map((r) => r.faction_slug), ...(t.controlling_slug ? [t.controlling_slug] : [])]);
    for (const s of audience) postSystemMessage(ctx, s, `🏁 RACE um **${t.name}** angekündigt — Start in ${RACE_LEAD_HOURS}h.`);
  }
}

/** Counts a member's game towards the running territory task. */
export function advanceTasks(ctx: Ctx, discordId: string, game: { win: boolean; kills: number }): void {
  const { db } = ctx;
  const task = db.prepare("SELECT * FROM territory_tasks WHERE discord_id = ? AND status = 'running'").get(discordId) as
    | { id: number; task_key: string; progress: number; goal: number; influence: number; territory_slug: string; faction_slug: string }
    | undefined;
  if (!task) return;
  const def = taskByKey.get(task.task_key);
  if (!def) return;
  const inc = def.metric === 'wins' ? (game.win ? 1 : 0) : def.metric === 'kills' ? game.kills : 1;
  if (inc === 0) return;
  const progress = Math.min(task.goal, task.progress + inc);
  const done = progress >= task.goal;
  db.prepare('UPDATE territory_tasks SET progress = ?, status = ?, finished_at = ? WHERE id = ?').run(progress, done ? 'done' : 'running', done ? nowIso() : null, task.id);
  if (!done) return;
  const t = territory(ctx, task.territory_slug);
  const blocked = !t || openInvasion(ctx, task.territory_slug)?.status === 'active' || (t.protection_until && Date.parse(t.protection_until) > Date.now());
  if (!blocked) {
    const race = db.prepare("SELECT id FROM races WHERE territory_slug = ? AND status = 'active'").get(task.territory_slug) as { id: number } | undefined;
    if (race) {
      db.prepare('INSERT INTO race_scores (race_id, faction_slug, completions) VALUES (?, ?, 1) ON CONFLICT(race_id, faction_slug) DO UPDATE SET completions = completions + 1').run(
        race.id,
        task.faction_slug,
      );
    }
    addInfluence(ctx, task.territory_slug, task.faction_slug, task.influence);
  }
  bumpQuest(ctx, discordId, 'tasks', 1);
}

/** A won game of a member adds war points (weighted by queue) to every war the faction fights. */
export function addWarPoints(ctx: Ctx, discordId: string, factor: number): void {
  const { db } = ctx;
  const u = getUser(db, discordId);
  if (!u?.faction_slug) return;
  const wars = db.prepare("SELECT * FROM invasions WHERE status = 'active' AND (attacker_slug = ? OR defender_slug = ?)").all(u.faction_slug, u.faction_slug) as InvasionRow[];
  for (const w of wars) {
    const side = w.attacker_slug === u.faction_slug ? 'attack_pts' : 'defense_pts';
    db.prepare(`UPDATE invasions SET ${side} = ${side} + ? WHERE id = ?`).run(factor, w.id);
    db.prepare(
      `INSERT INTO war_contributions (invasion_id, discord_id, faction_slug, wins, points) VALUES (?, ?, ?, 1, ?)
       ON CONFLICT(invasion_id, discord_id) DO UPDATE SET wins = wins + 1, points = points + excluded.points`,
    ).run(w.id, discordId, u.faction_slug, factor);
  }
}

function resolveProposal(ctx: Ctx, p: ProposalRow, approve: boolean): void {
  const { db } = ctx;
  const t = territory(ctx, p.territory_slug)!;
  if (approve) {
    const chest = db.prepare('SELECT balance FROM war_chests WHERE faction_slug = ?').get(p.faction_slug) as { balance: number } | undefined;
    if (!chest || chest.balance < p.sp_cost || openInvasion(ctx, p.territory_slug)) {
      db.prepare("UPDATE invasion_proposals SET status = 'rejected', closed_at = ? WHERE id = ?").run(nowIso(), p.id);
      postSystemMessage(ctx, p.faction_slug, `✗ Invasion von **${t.name}** abgebrochen — die Fraktionskasse reicht nicht oder das Gebiet wird bereits angegriffen.`);
      return;
    }
    db.prepare('UPDATE war_chests SET balance = balance - ? WHERE faction_slug = ?').run(p.sp_cost, p.faction_slug);
    db.prepare("UPDATE invasion_proposals SET status = 'approved', closed_at = ? WHERE id = ?").run(nowIso(), p.id);
    const start = Date.now() + PREPARATION_HOURS * HOUR;
    const defender = p.invasion_type === 'hq' ? t.home_faction_slug : t.controlling_slug;
    db.prepare(
      `INSERT INTO invasions (territory_slug, invasion_type, attacker_slug, defender_slug, status, battle_start_date, battle_end_date, created_at)
       VALUES (?, ?, ?, ?, 'pending', ?, ?, ?)`,
    ).run(p.territory_slug, p.invasion_type, p.faction_slug, defender, iso(start), iso(start + BATTLE_MS), nowIso());
    db.prepare("UPDATE races SET closed = 1 WHERE territory_slug = ? AND status = 'finished'").run(p.territory_slug);
    const a = faction(db, p.faction_slug)!;
    postSystemMessage(ctx, p.faction_slug, `⚔ Invasion von **${t.name}** genehmigt! ${p.sp_cost} SP aus der Kasse. Kampfbeginn in ${PREPARATION_HOURS}h.`);
    if (defender) postSystemMessage(ctx, defender, `🛡 **${a.name}** hat ${t.name} den Krieg erklärt! Kampfbeginn in ${PREPARATION_HOURS}h — verteidigt euer Gebiet.`);
  } else {
    db.prepare("UPDATE invasion_proposals SET status = 'rejected', closed_at = ? WHERE id = ?").run(nowIso(), p.id);
    postSystemMessage(ctx, p.faction_slug, `✗ Die Invasion von **${t.name}** wurde abgelehnt.`);
  }
}

/** Early decision of a vote: a majority of all members decides before the 12 hours are up. */
function checkProposal(ctx: Ctx, p: ProposalRow): void {
  const members = factionMembers(ctx.db, p.faction_slug).length;
  const { yes, no } = tally(ctx, p);
  if (yes * 2 > members) resolveProposal(ctx, p, true);
  else if (no * 2 >= members && members > 0) resolveProposal(ctx, p, false);
}

function startPerkVote(ctx: Ctx, winner: string, territorySlug: string): void {
  const keys = [...PERK_KEYS];
  const a = keys.splice(randomInt(keys.length), 1)[0];
  const b = keys[randomInt(keys.length)];
  ctx.db
    .prepare("INSERT INTO perk_votes (faction_slug, option_a, option_b, won_territory_slug, vote_expires_at, status) VALUES (?, ?, ?, ?, ?, 'open')")
    .run(winner, a, b, territorySlug, iso(Date.now() + 48 * HOUR));
  postSystemMessage(ctx, winner, `🏆 Sieg! Wählt euren Kriegsperk: ${PERK_LABEL[a]} oder ${PERK_LABEL[b]} (48h).`);
}

function finishWar(ctx: Ctx, w: InvasionRow): void {
  const { db } = ctx;
  const t = territory(ctx, w.territory_slug)!;
  const attackerWins = attackerLeads(w.invasion_type, w.attack_pts, w.defense_pts);
  const winner = attackerWins ? w.attacker_slug : w.defender_slug;
  db.prepare("UPDATE invasions SET status = 'finished', winner_slug = ? WHERE id = ?").run(winner, w.id);
  const a = faction(db, w.attacker_slug)!;
  if (attackerWins) {
    if (w.invasion_type === 'hq') {
      // Capitals are never taken: the attacker plunders half of the defender's war chest instead.
      const chest = db.prepare('SELECT balance FROM war_chests WHERE faction_slug = ?').get(w.defender_slug) as { balance: number } | undefined;
      const loot = Math.floor((chest?.balance ?? 0) / 2);
      db.prepare('UPDATE war_chests SET balance = balance - ? WHERE faction_slug = ?').run(loot, w.defender_slug);
      db.prepare('UPDATE war_chests SET balance = balance + ? WHERE faction_slug = ?').run(loot, w.attacker_slug);
      db.prepare('INSERT INTO trophies (faction_slug, trophy_faction_slug) VALUES (?, ?)').run(w.attacker_slug, w.defender_slug);
    } else {
      const others = influenceRows(ctx, t.slug).filter((r) => r.faction_slug !== w.attacker_slug).reduce((s, r) => s + r.points, 0);
      db.prepare('UPDATE territories SET controlling_slug = ?, protection_until = ? WHERE slug = ?').run(w.attacker_slug, iso(Date.now() + PROTECTION_DAYS * DAY), t.slug);
      db.prepare(
        'INSERT INTO influence (territory_slug, faction_slug, points) VALUES (?, ?, ?) ON CONFLICT(territory_slug, faction_slug) DO UPDATE SET points = MAX(points, excluded.points)',
      ).run(t.slug, w.attacker_slug, Math.ceil(others * 1.6) + 30);
    }
    postSystemMessage(ctx, w.attacker_slug, `🏆 **${t.name}**: Der Angriff war erfolgreich (${w.attack_pts} : ${w.defense_pts})!`);
    if (w.defender_slug) postSystemMessage(ctx, w.defender_slug, `💀 **${t.name}**: Die Verteidigung gegen ${a.name} ist gefallen.`);
  } else {
    postSystemMessage(ctx, w.attacker_slug, `✗ **${t.name}**: Der Angriff ist gescheitert (${w.attack_pts} : ${w.defense_pts}).`);
    if (w.defender_slug) {
      postSystemMessage(ctx, w.defender_slug, `🛡 **${t.name}** gehalten! Der Angriff von ${a.name} ist abgewehrt.`);
      const defenders = db.prepare('SELECT discord_id FROM war_contributions WHERE invasion_id = ? AND faction_slug = ? AND wins > 0').all(w.id, w.defender_slug) as { discord_id: string }[];
      for (const d of defenders) awardPoints(db, d.discord_id, 'invasion_bonus', 20, `Verteidigung von ${t.name}`);
    }
  }
  if (winner) {
    const mvp = db.prepare('SELECT discord_id FROM war_contributions WHERE invasion_id = ? AND faction_slug = ? ORDER BY points DESC, wins DESC LIMIT 1').get(w.id, winner) as
      | { discord_id: string }
      | undefined;
    if (mvp) awardPoints(db, mvp.discord_id, 'conquest_mvp', 50, `Schlacht-MVP: ${t.name}`);
    startPerkVote(ctx, winner, t.slug);
  }
}

function applyPerk(ctx: Ctx, v: { id: number; faction_slug: string; won_territory_slug: string }, perk: string): void {
  const { db } = ctx;
  const now = Date.now();
  const f = v.faction_slug;
  if (perk === 'kriegskasse') {
    db.prepare("INSERT INTO buffs (faction_slug, type, activation_deadline) VALUES (?, 'kriegskasse_pending', ?)").run(f, iso(now + 72 * HOUR));
  } else if (perk === 'festungswall') {
    db.prepare("INSERT INTO buffs (faction_slug, type, expires_at, territory_slug) VALUES (?, 'festungswall', ?, ?)").run(f, iso(now + 5 * DAY), v.won_territory_slug);
    db.prepare('UPDATE territories SET protection_until = MAX(COALESCE(protection_until, ?), ?) WHERE slug = ? AND controlling_slug = ?').run(
      iso(now),
      iso(now + 5 * DAY),
      v.won_territory_slug,
      f,
    );
  } else if (perk === 'rekrutierung') {
    db.prepare("INSERT INTO buffs (faction_slug, type, expires_at) VALUES (?, 'rekrutierung', ?)").run(f, iso(now + 72 * HOUR));
  } else if (perk === 'trophae') {
    const loser = db.prepare('SELECT attacker_slug, defender_slug FROM invasions WHERE territory_slug = ? AND winner_slug = ? ORDER BY id DESC LIMIT 1').get(v.won_territory_slug, f) as
      | { attacker_slug: string; defender_slug: string | null }
      | undefined;
    const other = loser ? (loser.attacker_slug === f ? loser.defender_slug : loser.attacker_slug) : null;
    db.prepare('INSERT INTO trophies (faction_slug, trophy_faction_slug) VALUES (?, ?)').run(f, other ?? f);
  }
  postSystemMessage(ctx, f, `🏆 Kriegsperk gewählt: **${PERK_LABEL[perk] ?? perk}**.`);
}

let lastTickReport = 0;
/**
 * Moves the conquest's deadlines before the map is read. When storage fails the tick rolls back as a
 * whole, and the map is served as it was last stored (the 15 s world tick tries again).
 */
export function advanceWorld(ctx: Ctx): void {
  try {
    conquestTick(ctx);
  } catch (e) {
    if (!isStorageError(e)) throw e;
    const now = Date.now();
    if (now - lastTickReport < 60_000) return;
    lastTickReport = now;
    console.error(`Conquest-Takt nicht gespeichert, die Karte zeigt den letzten Stand: ${e.message}`);
  }
}

/** Moves every deadline of the conquest: votes, wars, races, perk votes, dividends. Idempotent. */
export function conquestTick(ctx: Ctx): void {
  const { db } = ctx;
  const now = nowIso();
  db.transaction(() => {
    for (const p of db.prepare("SELECT * FROM invasion_proposals WHERE status = 'open' AND expires_at <= ?").all(now) as ProposalRow[]) {
      const { yes, no } = tally(ctx, p);
      resolveProposal(ctx, p, yes > no);
    }
    for (const w of db.prepare("SELECT * FROM invasions WHERE status = 'pending' AND battle_start_date <= ?").all(now) as InvasionRow[]) {
      db.prepare("UPDATE invasions SET status = 'active' WHERE id = ?").run(w.id);
      const t = territory(ctx, w.territory_slug)!;
      postSystemMessage(ctx, w.attacker_slug, `⚔ Die Schlacht um **${t.name}** hat begonnen! Jeder Sieg zählt.`);
      if (w.defender_slug) postSystemMessage(ctx, w.defender_slug, `⚔ Die Schlacht um **${t.name}** hat begonnen! Verteidigt euer Gebiet.`);
    }
    for (const w of db.prepare("SELECT * FROM invasions WHERE status = 'active' AND battle_end_date <= ?").all(now) as InvasionRow[]) finishWar(ctx, w);
    for (const r of db.prepare("SELECT * FROM races WHERE status = 'scheduled' AND start_date <= ?").all(now) as RaceRow[]) {
      db.prepare("UPDATE races SET status = 'active' WHERE id = ?").run(r.id);
    }
    for (const r of db.prepare("SELECT * FROM races WHERE status = 'active' AND end_date <= ?").all(now) as RaceRow[]) {
      const best = db.prepare('SELECT faction_slug, completions FROM race_scores WHERE race_id = ? ORDER BY completions DESC, faction_slug').all(r.id) as {
        faction_slug: string;
        completions: number;
      }[];
      const tie = best.length > 1 && best[0].completions === best[1].completions;
      const winner = best.length && best[0].completions > 0 && !tie ? best[0].faction_slug : null;
      const t = territory(ctx, r.territory_slug)!;
      if (winner && !t.controlling_slug) {
        db.prepare("UPDATE races SET status = 'finished', winner_faction_slug = ? WHERE id = ?").run(winner, r.id);
        db.prepare('UPDATE territories SET controlling_slug = ?, protection_until = ? WHERE slug = ?').run(winner, iso(Date.now() + 2 * DAY), t.slug);
        postSystemMessage(ctx, winner, `🏁 RACE gewonnen — **${t.name}** gehört jetzt euch!`);
      } else if (winner && winner !== t.controlling_slug) {
        db.prepare("UPDATE races SET status = 'finished', winner_faction_slug = ?, claim_expires_at = ? WHERE id = ?").run(winner, iso(Date.now() + CLAIM_HOURS * HOUR), r.id);
        postSystemMessage(ctx, winner, `🏁 RACE um **${t.name}** gewonnen — ihr habt ${CLAIM_HOURS}h exklusives Angriffsrecht!`);
      } else {
        db.prepare("UPDATE races SET status = 'finished', winner_faction_slug = ? WHERE id = ?").run(winner, r.id);
      }
    }
    // A finished race stays on the map while its attack right lasts, or for a day without one.
    db.prepare("UPDATE races SET closed = 1 WHERE status = 'finished' AND closed = 0 AND COALESCE(claim_expires_at, strftime('%Y-%m-%dT%H:%M:%fZ', end_date, '+1 day')) <= ?").run(now);
    for (const v of db.prepare("SELECT * FROM perk_votes WHERE status = 'open' AND vote_expires_at <= ?").all(now) as {
      id: number;
      faction_slug: string;
      option_a: string;
      option_b: string;
      won_territory_slug: string;
    }[]) {
      const c = db.prepare("SELECT SUM(option = 'a') AS a, SUM(option = 'b') AS b FROM perk_ballots WHERE perk_vote_id = ?").get(v.id) as { a: number | null; b: number | null };
      const chosen = (c.b ?? 0) > (c.a ?? 0) ? 'b' : 'a';
      db.prepare("UPDATE perk_votes SET status = 'closed', chosen = ? WHERE id = ?").run(chosen, v.id);
      applyPerk(ctx, v, chosen === 'a' ? v.option_a : v.option_b);
    }
    db.prepare("DELETE FROM buffs WHERE (type = 'kriegskasse_pending' AND activation_deadline <= ?) OR (type <> 'kriegskasse_pending' AND expires_at <= ?)").run(now, now);
    // Daily dividend: every uncontested territory pays into its faction's war chest.
    for (const c of db.prepare('SELECT * FROM war_chests WHERE last_dividend_at IS NULL OR last_dividend_at <= ?').all(iso(Date.now() - DAY)) as { faction_slug: string }[]) {
      const owned = db.prepare('SELECT * FROM territories WHERE controlling_slug = ?').all(c.faction_slug) as TerritoryRow[];
      const pay = owned.filter((t) => !isContested(ctx, t)).reduce((s, t) => s + (t.home_faction_slug ? 150 : 100), 0);
      db.prepare('UPDATE war_chests SET balance = balance + ?, last_dividend_at = ? WHERE faction_slug = ?').run(pay, now, c.faction_slug);
    }
    scheduleRaces(ctx);
  })();
}

export function tasksView(ctx: Ctx, me: UserRow | null, t: TerritoryRow) {
  const { db } = ctx;
  const now = Date.now();
  const activeRace = db.prepare("SELECT 1 FROM races WHERE territory_slug = ? AND status = 'active'").get(t.slug);
  const used = me?.faction_slug
    ? (db.prepare('SELECT COUNT(*) AS n FROM territory_tasks WHERE territory_slug = ? AND faction_slug = ? AND accepted_at >= ?').get(t.slug, me.faction_slug, iso(dayStart(now))) as { n: number }).n
    : 0;
  const inv = openInvasion(ctx, t.slug);
  const blocked = inv?.status === 'active' ? 'battle' : t.protection_until && Date.parse(t.protection_until) > now ? 'protection' : undefined;
  const my = me
    ? (db.prepare("SELECT * FROM territory_tasks WHERE discord_id = ? AND status = 'running'").get(me.discord_id) as
        | { task_key: string; territory_slug: string; progress: number; goal: number; influence: number }
        | undefined)
    : undefined;
  const last = me
    ? (db.prepare("SELECT finished_at FROM territory_tasks WHERE discord_id = ? AND status IN ('done', 'cancelled') ORDER BY finished_at DESC LIMIT 1").get(me.discord_id) as
        | { finished_at: string }
        | undefined)
    : undefined;
  // A cancelled task waits out the cooldown too: otherwise accepting and cancelling burns every slot of the faction.
  const cooldown = last ? Date.parse(last.finished_at) + TASK_COOLDOWN_HOURS * HOUR : 0;
  return {
    slots: { used, max: activeRace ? SLOTS_DURING_RACE : SLOTS_PER_DAY },
    ...(blocked ? { blocked } : {}),
    ...(blocked === 'protection' ? { protection_until: t.protection_until } : {}),
    my_task: my ? { task_label: taskByKey.get(my.task_key)?.label ?? my.task_key, territory_slug: my.territory_slug, progress: my.progress, goal: my.goal, influence: my.influence } : null,
    ...(cooldown > now ? { cooldown_until: iso(cooldown) } : {}),
    tasks: blocked ? [] : TASKS.map((x) => ({ key: x.key, label: x.label, influence: x.influence })),
  };
}

// ---- A member's decisions (the endpoints and the simulator's demo players use the same rules) ----

/** Takes on a territory task for the member; returns the confirmation. */
export function acceptTask(ctx: Ctx, me: UserRow, slug: string, taskKey: string): string {
  const { db } = ctx;
  const f = needFaction(me);
  const t = territory(ctx, slug);
  if (!t) throw notFound('Dieses Gebiet');
  const def = taskByKey.get(taskKey);
  if (!def) throw badRequest('Diese Aufgabe gibt es nicht.');
  db.transaction(() => {
    if (faction(db, t.slug)?.locked) throw forbidden('Dieses Gebiet ist noch nicht verfügbar (Early Access).');
    const view = tasksView(ctx, me, t);
    if (view.blocked === 'battle') throw conflict('Hier tobt eine Schlacht — Gebietsaufgaben sind pausiert.');
    if (view.blocked === 'protection') throw conflict('Schutzphase nach der Eroberung — der Einfluss ist eingefroren.');
    if (view.my_task) throw conflict('Du hast bereits eine laufende Aufgabe.');
    if (view.cooldown_until) throw new ApiError(429, 'Deine nächste Aufgabe ist erst nach dem Cooldown möglich.');
    if (view.slots.used >= view.slots.max) throw conflict('Heute sind hier keine Slots mehr frei.');
    db.prepare(
      "INSERT INTO territory_tasks (discord_id, faction_slug, territory_slug, task_key, goal, influence, status, accepted_at) VALUES (?, ?, ?, ?, ?, ?, 'running', ?)",
    ).run(me.discord_id, f, t.slug, def.key, def.goal, def.influence, nowIso());
  })();
  return `Aufgabe angenommen: ${def.label}.`;
}

/** Starts the faction's invasion vote on a territory; returns the proposal id. */
export function proposeInvasion(ctx: Ctx, me: UserRow, slug: string): string {
  const { db } = ctx;
  const f = needFaction(me);
  const t = territory(ctx, slug);
  if (!t) throw notFound('Dieses Gebiet');
  return db.transaction(() => {
    if (faction(db, t.slug)?.locked) throw forbidden('Dieses Gebiet ist noch nicht verfügbar (Early Access).');
    const kind = attackKind(ctx, f, t);
    if (!kind) throw conflict('Deine Fraktion kontrolliert dieses Gebiet bereits.');
    if (kind === 'hq_blocked') throw conflict('Diese Hauptstadt ist erst angreifbar, wenn alle anderen Territorien genommen wurden.');
    if (kind === 'neutral') throw conflict('Neutrale Gebiete werden über das RACE erobert, nicht per Invasion.');
    if (openInvasion(ctx, t.slug)) throw conflict('Dieses Territorium wird bereits angegriffen.');
    if (openProposal(ctx, f)) throw conflict('Eure Fraktion hat bereits eine laufende Abstimmung.');
    const claim = db
      .prepare("SELECT 1 FROM races WHERE territory_slug = ? AND status = 'finished' AND closed = 0 AND winner_faction_slug = ? AND claim_expires_at > ?")
      .get(t.slug, f, nowIso());
    if (!claim) throw conflict('Invasion nur mit gewonnenem RACE — gewinnt zuerst das Angriffsrecht.');
    const cost = COSTS[kind];
    const chest = db.prepare('SELECT balance FROM war_chests WHERE faction_slug = ?').get(f) as { balance: number } | undefined;
    if ((chest?.balance ?? 0) < cost) throw conflict(`Die Fraktionskasse reicht nicht: ${cost} SP nötig.`);
    const now = Date.now();
    const r = db
      .prepare(
        "INSERT INTO invasion_proposals (faction_slug, territory_slug, invasion_type, sp_cost, proposer_id, status, created_at, expires_at) VALUES (?, ?, ?, ?, ?, 'open', ?, ?)",
      )
      .run(f, t.slug, kind, cost, me.discord_id, iso(now), iso(now + PROPOSAL_HOURS * HOUR));
    db.prepare("INSERT INTO proposal_votes (proposal_id, discord_id, vote, created_at) VALUES (?, ?, 'yes', ?)").run(r.lastInsertRowid, me.discord_id, nowIso());
    postSystemMessage(ctx, f, `⚔ **${shownName(me)}** schlägt eine Invasion von ${t.name} vor (${cost} SP). Stimmt im Conquest-Tab ab — ${PROPOSAL_HOURS}h.`);
    const p = db.prepare('SELECT * FROM invasion_proposals WHERE id = ?').get(r.lastInsertRowid) as ProposalRow;
    checkProposal(ctx, p);
    return String(r.lastInsertRowid);
  })();
}

/** Counts a member's vote on the faction's invasion proposal (a majority decides early). */
export function voteProposal(ctx: Ctx, me: UserRow, id: number, vote: 'yes' | 'no'): void {
  const { db } = ctx;
  db.transaction(() => {
    const p = db.prepare('SELECT * FROM invasion_proposals WHERE id = ?').get(id) as ProposalRow | undefined;
    if (!p) throw notFound('Diese Abstimmung');
    if (p.faction_slug !== me.faction_slug) throw forbidden('Diese Abstimmung gehört nicht zu deiner Fraktion.');
    if (p.status !== 'open' || Date.parse(p.expires_at) <= Date.now()) throw conflict('Diese Abstimmung ist bereits beendet.');
    if (db.prepare('SELECT 1 FROM proposal_votes WHERE proposal_id = ? AND discord_id = ?').get(id, me.discord_id)) throw conflict('Du hast bereits abgestimmt.');
    db.prepare('INSERT INTO proposal_votes (proposal_id, discord_id, vote, created_at) VALUES (?, ?, ?, ?)').run(id, me.discord_id, vote, nowIso());
    checkProposal(ctx, p);
  })();
}

/** Counts a member's ballot on the faction's war perk. */
export function votePerk(ctx: Ctx, me: UserRow, id: number, option: 'a' | 'b'): void {
  const { db } = ctx;
  db.transaction(() => {
    const v = db.prepare('SELECT * FROM perk_votes WHERE id = ?').get(id) as { faction_slug: string; status: string; vote_expires_at: string } | undefined;
    if (!v) throw notFound('Diese Perk-Abstimmung');
    if (v.faction_slug !== me.faction_slug) throw forbidden('Diese Abstimmung gehört nicht zu deiner Fraktion.');
    if (v.status !== 'open' || Date.parse(v.vote_expires_at) <= Date.now()) throw conflict('Diese Abstimmung ist bereits beendet.');
    if (db.prepare('SELECT 1 FROM perk_ballots WHERE perk_vote_id = ? AND discord_id = ?').get(id, me.discord_id)) throw conflict('Du hast bereits abgestimmt.');
    db.prepare('INSERT INTO perk_ballots (perk_vote_id, discord_id, option) VALUES (?, ?, ?)').run(id, me.discord_id, option);
  })();
}

/** Turns the faction's won war chest into ×2 SP for 72 hours. */
export function activateWarChest(ctx: Ctx, me: UserRow): void {
  const { db } = ctx;
  const f = needFaction(me);
  db.transaction(() => {
    const b = db.prepare("SELECT id FROM buffs WHERE faction_slug = ? AND type = 'kriegskasse_pending' AND activation_deadline > ? ORDER BY id LIMIT 1").get(f, nowIso()) as
      | { id: number }
      | undefined;
    if (!b) throw notFound('Eine verfügbare Kriegskasse');
    db.prepare("UPDATE buffs SET type = 'sp_multiplier', multiplier = 2, expires_at = ?, activation_deadline = NULL WHERE id = ?").run(iso(Date.now() + 72 * HOUR), b.id);
    postSystemMessage(ctx, f, `💰 **${shownName(me)}** hat die Kriegskasse aktiviert: ×2 SP für 72h!`);
  })();
}

// ---- What members read ----

export function activeProposal(ctx: Ctx, me: UserRow) {
  const p = openProposal(ctx, me.faction_slug);
  return { proposal: p ? proposalView(ctx, p, me) : null };
}

export function warChest(ctx: Ctx, me: UserRow) {
  const f = needFaction(me);
  const c = ctx.db.prepare('SELECT balance, last_dividend_at FROM war_chests WHERE faction_slug = ?').get(f) as { balance: number; last_dividend_at: string | null } | undefined;
  return { balance: c?.balance ?? 0, last_dividend_at: c?.last_dividend_at ?? null, faction_slug: f };
}

export function perkVote(ctx: Ctx, me: UserRow) {
  const { db } = ctx;
  const f = needFaction(me);
  const v = db.prepare("SELECT * FROM perk_votes WHERE faction_slug = ? AND status = 'open' ORDER BY id DESC LIMIT 1").get(f) as
    | { id: number; option_a: string; option_b: string; vote_expires_at: string; won_territory_slug: string }
    | undefined;
  if (!v) return { vote: null };
  const ballots = db.prepare('SELECT discord_id, option FROM perk_ballots WHERE perk_vote_id = ?').all(v.id) as { discord_id: string; option: string }[];
  const mine = ballots.find((b) => b.discord_id === me.discord_id);
  return {
    vote: {
      _id: String(v.id),
      option_a: v.option_a,
      option_b: v.option_b,
      votes_a: ballots.filter((b) => b.option === 'a').map((b) => b.discord_id),
      votes_b: ballots.filter((b) => b.option === 'b').map((b) => b.discord_id),
      has_voted: !!mine,
      ...(mine ? { user_vote: mine.option } : {}),
      vote_expires_at: v.vote_expires_at,
      won_territory_slug: v.won_territory_slug,
    },
  };
}

export function factionBuffs(ctx: Ctx, me: UserRow) {
  const { db } = ctx;
  const f = needFaction(me);
  const now = nowIso();
  const buffs = db
    .prepare(
      `SELECT type, multiplier, expires_at, activation_deadline, territory_slug FROM buffs WHERE faction_slug = ?
       AND ((type = 'kriegskasse_pending' AND activation_deadline > ?) OR (type <> 'kriegskasse_pending' AND expires_at > ?)) ORDER BY id`,
    )
    .all(f, now, now);
  const trophies = db.prepare('SELECT trophy_faction_slug FROM trophies WHERE faction_slug = ? ORDER BY id').all(f);
  return { buffs, trophies };
}

/** The winners, MVPs and trophy factions of the finished seasons. */
export function hallOfFame(ctx: Ctx) {
  const { db } = ctx;
  return finishedSeasons(ctx).map((s) => {
    const w = faction(db, s.winner_slug);
    const mvp = s.mvp_id ? getUser(db, s.mvp_id) : undefined;
    const trophy = faction(db, s.trophy_bonus_slug);
    return {
      name: s.name,
      winner: w ? { name: w.name, emoji: w.emoji, color: w.color } : null,
      mvp: mvp ? { discord_username: shownName(mvp), discord_id: mvp.discord_id } : null,
      trophy_bonus_faction: trophy ? { name: trophy.name, emoji: trophy.emoji } : null,
      end_date: s.end_date,
    };
  });
}

export function territoryTasks(ctx: Ctx, me: UserRow, slug: string) {
  const t = territory(ctx, slug);
  if (!t) throw notFound('Dieses Gebiet');
  return tasksView(ctx, me, t);
}

/** Gives up the member's running task; its slot stays used. */
export function cancelTask(ctx: Ctx, me: UserRow): void {
  const r = ctx.db.prepare("UPDATE territory_tasks SET status = 'cancelled', finished_at = ? WHERE discord_id = ? AND status = 'running'").run(nowIso(), me.discord_id);
  if (r.changes === 0) throw notFound('Eine laufende Aufgabe');
}

/** The war effort of the member's own side in a battle; only the two factions at war see it. */
export function battleContributions(ctx: Ctx, me: UserRow, id: number) {
  const { db } = ctx;
  const w = db.prepare('SELECT * FROM invasions WHERE id = ?').get(id) as InvasionRow | undefined;
  if (!w) throw notFound('Diese Schlacht');
  if (!me.faction_slug || (w.attacker_slug !== me.faction_slug && w.defender_slug !== me.faction_slug)) {
    throw forbidden('Nur die beteiligten Fraktionen sehen ihre Kampf-Beiträge.');
  }
  const rows = db
    .prepare(
      `SELECT u.discord_id, u.discord_name, u.display_name, c.wins, c.points FROM war_contributions c JOIN users u ON u.discord_id = c.discord_id
       WHERE c.invasion_id = ? AND c.faction_slug = ? ORDER BY c.points DESC, c.wins DESC`,
    )
    .all(id, me.faction_slug) as { discord_id: string; discord_name: string; display_name: string; wins: number; points: number }[];
  return { contributions: rows.map((r) => ({ discord_id: r.discord_id, discord_username: shownName(r), wins: r.wins, points: r.points })) };
}

/** The places of a region and who holds or attacks them. */
export function regionDetail(ctx: Ctx, region: string) {
  const { db } = ctx;
  if (!territory(ctx, region)) throw notFound('Diese Region');
  const rows = db.prepare('SELECT * FROM sub_territories WHERE region_slug = ? ORDER BY sort').all(region) as {
    slug: string;
    name: string;
    lore: string;
    controlling_slug: string | null;
    invasion_status: string | null;
    invasion_attacker_slug: string | null;
    invasion_battle_at: string | null;
  }[];
  return {
    region,
    territories: rows.map((r) => {
      const c = faction(db, r.controlling_slug);
      const a = faction(db, r.invasion_attacker_slug);
      return {
        slug: r.slug,
        name: r.name,
        lore: r.lore,
        controlling_faction: c ? { slug: c.slug, name: c.name, emoji: c.emoji, color: c.color } : null,
        invasion:
          r.invasion_status && a
            ? {
                status: r.invasion_status,
                ...(r.invasion_battle_at ? { days_until_battle: Math.max(0, Math.ceil((Date.parse(r.invasion_battle_at) - Date.now()) / DAY)) } : {}),
                attacker: { name: a.name, emoji: a.emoji, color: a.color },
              }
            : null,
      };
    }),
  };
}
