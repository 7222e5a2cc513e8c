import { randomInt } from 'node:crypto';
import type { Ctx } from '../context.ts';
import { isStorageError } from '../lib/storage.ts';
import { DAY, HOUR, iso } from '../lib/time.ts';
import { faction, factionMembers, postSystemMessage } from '../factions/service.ts';
import { awardPoints } from '../points/service.ts';
import { bumpQuest } from '../quests/service.ts';
import { getUser } from '../users/service.ts';
import { PERK_KEYS } from '../world/data.ts';
import {
  attackerLeads,
  BATTLE_MS,
  CLAIM_HOURS,
  CONTEST_THRESHOLD,
  exactShare,
  NEUTRAL_RACE_THRESHOLD,
  PERK_LABEL,
  PREPARATION_HOURS,
  PROTECTION_DAYS,
  RACE_HOURS,
  RACE_LEAD_HOURS,
  taskByKey,
} from './rules.ts';

/**
 * The conquest's stored state and the rules that move it: influence and races, task progress, war
 * points, decided votes, finished wars and chosen perks, and the tick that moves every deadline.
 */

export interface TerritoryRow {
  slug: string;
  name: string;
  home_faction_slug: string | null;
  controlling_slug: string | null;
  protection_until: string | null;
}
export interface RaceRow {
  id: number;
  territory_slug: string;
  status: 'scheduled' | 'active' | 'finished';
  start_date: string;
  end_date: string;
  winner_faction_slug: string | null;
  claim_expires_at: string | null;
  closed: number;
}
export interface InvasionRow {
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
export interface ProposalRow {
  id: number;
  faction_slug: string;
  territory_slug: string;
  invasion_type: string;
  sp_cost: number;
  proposer_id: string;
  status: string;
  expires_at: string;
}

export const nowIso = () => new Date().toISOString();

export function territory(ctx: Ctx, slug: string): TerritoryRow | undefined {
  return ctx.db.prepare('SELECT * FROM territories WHERE slug = ?').get(slug) as TerritoryRow | undefined;
}

export function influenceRows(ctx: Ctx, slug: string) {
  return ctx.db.prepare('SELECT faction_slug, points FROM influence WHERE territory_slug = ?').all(slug) as { faction_slug: string; points: number }[];
}

/** The race shown for a territory: open ones, and finished ones while their claim (or a day) lasts. */
export function currentRace(ctx: Ctx, slug: string): RaceRow | undefined {
  return ctx.db.prepare('SELECT * FROM races WHERE territory_slug = ? AND closed = 0 ORDER BY id DESC LIMIT 1').get(slug) as RaceRow | undefined;
}

export function openInvasion(ctx: Ctx, slug: string): InvasionRow | undefined {
  return ctx.db.prepare("SELECT * FROM invasions WHERE territory_slug = ? AND status IN ('pending', 'active') ORDER BY id DESC LIMIT 1").get(slug) as
    InvasionRow | undefined;
}

export function territoryCount(ctx: Ctx, factionSlug: string): number {
  return (ctx.db.prepare('SELECT COUNT(*) AS n FROM territories WHERE controlling_slug = ?').get(factionSlug) as { n: number }).n;
}

export function isContested(ctx: Ctx, t: TerritoryRow): boolean {
  return !!t.controlling_slug && exactShare(influenceRows(ctx, t.slug), t.controlling_slug) < CONTEST_THRESHOLD;
}

/** The votes that stand: those of players who are still members of the proposing faction. */
export function standingVotes(ctx: Ctx, p: ProposalRow): { discord_id: string; vote: string }[] {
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

export function openProposal(ctx: Ctx, factionSlug: string | null): ProposalRow | undefined {
  if (!factionSlug) return undefined;
  return ctx.db.prepare("SELECT * FROM invasion_proposals WHERE faction_slug = ? AND status = 'open' ORDER BY id DESC LIMIT 1").get(factionSlug) as
    ProposalRow | undefined;
}

/** Gives a faction influence on a territory and announces races that the change starts. */
function addInfluence(ctx: Ctx, territorySlug: string, factionSlug: string, amount: number): void {
  ctx.db
    .prepare(
      'INSERT INTO influence (territory_slug, faction_slug, points) VALUES (?, ?, ?) ON CONFLICT(territory_slug, faction_slug) DO UPDATE SET points = points + excluded.points',
    )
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
    const claim = db
      .prepare("SELECT 1 FROM races WHERE territory_slug = ? AND status = 'finished' AND closed = 0 AND claim_expires_at > ?")
      .get(t.slug, nowIso());
    if (claim) continue;
    if (t.protection_until && Date.parse(t.protection_until) > Date.now()) continue;
    const rows = influenceRows(ctx, t.slug);
    const tipped = t.controlling_slug ? isContested(ctx, t) : rows.some((r) => r.points >= NEUTRAL_RACE_THRESHOLD);
    if (!tipped) continue;
    const start = Date.now() + RACE_LEAD_HOURS * HOUR;
    db.prepare("UPDATE races SET closed = 1 WHERE territory_slug = ? AND status = 'finished'").run(t.slug);
    db.prepare("INSERT INTO races (territory_slug, status, start_date, end_date) VALUES (?, 'scheduled', ?, ?)").run(
      t.slug,
      iso(start),
      iso(start + RACE_HOURS * HOUR),
    );
    const audience = new Set<string>([...rows.filter((r) => r.points > 0).map((r) => r.faction_slug), ...(t.controlling_slug ? [t.controlling_slug] : [])]);
    for (const s of audience) postSystemMessage(ctx, s, `🏁 RACE um **${t.name}** angekündigt — Start in ${RACE_LEAD_HOURS}h.`);
  }
}

/** Counts a member's game towards the running territory task. */
export function advanceTasks(ctx: Ctx, discordId: string, game: { win: boolean; kills: number }): void {
  const { db } = ctx;
  const task = db.prepare("SELECT * FROM territory_tasks WHERE discord_id = ? AND status = 'running'").get(discordId) as
    { id: number; task_key: string; progress: number; goal: number; influence: number; territory_slug: string; faction_slug: string } | undefined;
  if (!task) return;
  const def = taskByKey.get(task.task_key);
  if (!def) return;
  const inc = def.metric === 'wins' ? (game.win ? 1 : 0) : def.metric === 'kills' ? game.kills : 1;
  if (inc === 0) return;
  const progress = Math.min(task.goal, task.progress + inc);
  const done = progress >= task.goal;
  db.prepare('UPDATE territory_tasks SET progress = ?, status = ?, finished_at = ? WHERE id = ?').run(
    progress,
    done ? 'done' : 'running',
    done ? nowIso() : null,
    task.id,
  );
  if (!done) return;
  const t = territory(ctx, task.territory_slug);
  const blocked = !t || openInvasion(ctx, task.territory_slug)?.status === 'active' || (t.protection_until && Date.parse(t.protection_until) > Date.now());
  if (!blocked) {
    const race = db.prepare("SELECT id FROM races WHERE territory_slug = ? AND status = 'active'").get(task.territory_slug) as { id: number } | undefined;
    if (race) {
      db.prepare(
        'INSERT INTO race_scores (race_id, faction_slug, completions) VALUES (?, ?, 1) ON CONFLICT(race_id, faction_slug) DO UPDATE SET completions = completions + 1',
      ).run(race.id, task.faction_slug);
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
  const wars = db
    .prepare("SELECT * FROM invasions WHERE status = 'active' AND (attacker_slug = ? OR defender_slug = ?)")
    .all(u.faction_slug, u.faction_slug) as InvasionRow[];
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
      postSystemMessage(
        ctx,
        p.faction_slug,
        `✗ Invasion von **${t.name}** abgebrochen — die Fraktionskasse reicht nicht oder das Gebiet wird bereits angegriffen.`,
      );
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
    if (defender)
      postSystemMessage(ctx, defender, `🛡 **${a.name}** hat ${t.name} den Krieg erklärt! Kampfbeginn in ${PREPARATION_HOURS}h — verteidigt euer Gebiet.`);
  } else {
    db.prepare("UPDATE invasion_proposals SET status = 'rejected', closed_at = ? WHERE id = ?").run(nowIso(), p.id);
    postSystemMessage(ctx, p.faction_slug, `✗ Die Invasion von **${t.name}** wurde abgelehnt.`);
  }
}

/** Early decision of a vote: a majority of all members decides before the 12 hours are up. */
export function checkProposal(ctx: Ctx, p: ProposalRow): void {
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
      const others = influenceRows(ctx, t.slug)
        .filter((r) => r.faction_slug !== w.attacker_slug)
        .reduce((s, r) => s + r.points, 0);
      db.prepare('UPDATE territories SET controlling_slug = ?, protection_until = ? WHERE slug = ?').run(
        w.attacker_slug,
        iso(Date.now() + PROTECTION_DAYS * DAY),
        t.slug,
      );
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
      const defenders = db
        .prepare('SELECT discord_id FROM war_contributions WHERE invasion_id = ? AND faction_slug = ? AND wins > 0')
        .all(w.id, w.defender_slug) as { discord_id: string }[];
      for (const d of defenders) awardPoints(db, d.discord_id, 'invasion_bonus', 20, `Verteidigung von ${t.name}`);
    }
  }
  if (winner) {
    const mvp = db
      .prepare('SELECT discord_id FROM war_contributions WHERE invasion_id = ? AND faction_slug = ? ORDER BY points DESC, wins DESC LIMIT 1')
      .get(w.id, winner) as { discord_id: string } | undefined;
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
    db.prepare("INSERT INTO buffs (faction_slug, type, expires_at, territory_slug) VALUES (?, 'festungswall', ?, ?)").run(
      f,
      iso(now + 5 * DAY),
      v.won_territory_slug,
    );
    db.prepare('UPDATE territories SET protection_until = MAX(COALESCE(protection_until, ?), ?) WHERE slug = ? AND controlling_slug = ?').run(
      iso(now),
      iso(now + 5 * DAY),
      v.won_territory_slug,
      f,
    );
  } else if (perk === 'rekrutierung') {
    db.prepare("INSERT INTO buffs (faction_slug, type, expires_at) VALUES (?, 'rekrutierung', ?)").run(f, iso(now + 72 * HOUR));
  } else if (perk === 'trophae') {
    const loser = db
      .prepare('SELECT attacker_slug, defender_slug FROM invasions WHERE territory_slug = ? AND winner_slug = ? ORDER BY id DESC LIMIT 1')
      .get(v.won_territory_slug, f) as { attacker_slug: string; defender_slug: string | null } | undefined;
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
        db.prepare("UPDATE races SET status = 'finished', winner_faction_slug = ?, claim_expires_at = ? WHERE id = ?").run(
          winner,
          iso(Date.now() + CLAIM_HOURS * HOUR),
          r.id,
        );
        postSystemMessage(ctx, winner, `🏁 RACE um **${t.name}** gewonnen — ihr habt ${CLAIM_HOURS}h exklusives Angriffsrecht!`);
      } else {
        db.prepare("UPDATE races SET status = 'finished', winner_faction_slug = ? WHERE id = ?").run(winner, r.id);
      }
    }
    // A finished race stays on the map while its attack right lasts, or for a day without one.
    db.prepare(
      "UPDATE races SET closed = 1 WHERE status = 'finished' AND closed = 0 AND COALESCE(claim_expires_at, strftime('%Y-%m-%dT%H:%M:%fZ', end_date, '+1 day')) <= ?",
    ).run(now);
    for (const v of db.prepare("SELECT * FROM perk_votes WHERE status = 'open' AND vote_expires_at <= ?").all(now) as {
      id: number;
      faction_slug: string;
      option_a: string;
      option_b: string;
      won_territory_slug: string;
    }[]) {
      const c = db.prepare("SELECT SUM(option = 'a') AS a, SUM(option = 'b') AS b FROM perk_ballots WHERE perk_vote_id = ?").get(v.id) as {
        a: number | null;
        b: number | null;
      };
      const chosen = (c.b ?? 0) > (c.a ?? 0) ? 'b' : 'a';
      db.prepare("UPDATE perk_votes SET status = 'closed', chosen = ? WHERE id = ?").run(chosen, v.id);
      applyPerk(ctx, v, chosen === 'a' ? v.option_a : v.option_b);
    }
    db.prepare(
      "DELETE FROM buffs WHERE (type = 'kriegskasse_pending' AND activation_deadline <= ?) OR (type <> 'kriegskasse_pending' AND expires_at <= ?)",
    ).run(now, now);
    // Daily dividend: every uncontested territory pays into its faction's war chest.
    for (const c of db.prepare('SELECT * FROM war_chests WHERE last_dividend_at IS NULL OR last_dividend_at <= ?').all(iso(Date.now() - DAY)) as {
      faction_slug: string;
    }[]) {
      const owned = db.prepare('SELECT * FROM territories WHERE controlling_slug = ?').all(c.faction_slug) as TerritoryRow[];
      const pay = owned.filter((t) => !isContested(ctx, t)).reduce((s, t) => s + (t.home_faction_slug ? 150 : 100), 0);
      db.prepare('UPDATE war_chests SET balance = balance + ?, last_dividend_at = ? WHERE faction_slug = ?').run(pay, now, c.faction_slug);
    }
    scheduleRaces(ctx);
  })();
}
