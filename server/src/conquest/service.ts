import type { Ctx } from '../context.ts';
import { shownName, type UserRow } from '../lib/auth.ts';
import { ApiError, badRequest, conflict, forbidden, notFound } from '../lib/errors.ts';
import { DAY, dayStart, HOUR, iso } from '../lib/time.ts';
import { faction, factions, factionStandings, postSystemMessage, type FactionRow } from '../factions/service.ts';
import { finishedSeasons } from '../seasons/service.ts';
import { getUser } from '../users/service.ts';
import { COSTS, influenceShares, PROPOSAL_HOURS, SLOTS_DURING_RACE, SLOTS_PER_DAY, taskByKey, TASK_COOLDOWN_HOURS, TASKS } from './rules.ts';
import {
  checkProposal,
  currentRace,
  influenceRows,
  isContested,
  nowIso,
  openInvasion,
  openProposal,
  standingVotes,
  territory,
  territoryCount,
  type InvasionRow,
  type ProposalRow,
  type RaceRow,
  type TerritoryRow,
} from './world.ts';

/** What members see of the conquest and what they decide in it. */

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
  const invasions = (
    db.prepare("SELECT * FROM invasions WHERE status IN ('pending', 'active') ORDER BY status = 'pending', battle_start_date, id").all() as InvasionRow[]
  ).map((i) => invasionView(ctx, i, fmap));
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

export function tasksView(ctx: Ctx, me: UserRow | null, t: TerritoryRow) {
  const { db } = ctx;
  const now = Date.now();
  const activeRace = db.prepare("SELECT 1 FROM races WHERE territory_slug = ? AND status = 'active'").get(t.slug);
  const used = me?.faction_slug
    ? (
        db
          .prepare('SELECT COUNT(*) AS n FROM territory_tasks WHERE territory_slug = ? AND faction_slug = ? AND accepted_at >= ?')
          .get(t.slug, me.faction_slug, iso(dayStart(now))) as { n: number }
      ).n
    : 0;
  const inv = openInvasion(ctx, t.slug);
  const blocked = inv?.status === 'active' ? 'battle' : t.protection_until && Date.parse(t.protection_until) > now ? 'protection' : undefined;
  const my = me
    ? (db.prepare("SELECT * FROM territory_tasks WHERE discord_id = ? AND status = 'running'").get(me.discord_id) as
        { task_key: string; territory_slug: string; progress: number; goal: number; influence: number } | undefined)
    : undefined;
  const last = me
    ? (db
        .prepare("SELECT finished_at FROM territory_tasks WHERE discord_id = ? AND status IN ('done', 'cancelled') ORDER BY finished_at DESC LIMIT 1")
        .get(me.discord_id) as { finished_at: string } | undefined)
    : undefined;
  // A cancelled task waits out the cooldown too: otherwise accepting and cancelling burns every slot of the faction.
  const cooldown = last ? Date.parse(last.finished_at) + TASK_COOLDOWN_HOURS * HOUR : 0;
  return {
    slots: { used, max: activeRace ? SLOTS_DURING_RACE : SLOTS_PER_DAY },
    ...(blocked ? { blocked } : {}),
    ...(blocked === 'protection' ? { protection_until: t.protection_until } : {}),
    my_task: my
      ? {
          task_label: taskByKey.get(my.task_key)?.label ?? my.task_key,
          territory_slug: my.territory_slug,
          progress: my.progress,
          goal: my.goal,
          influence: my.influence,
        }
      : null,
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
    db.prepare("INSERT INTO proposal_votes (proposal_id, discord_id, vote, created_at) VALUES (?, ?, 'yes', ?)").run(
      r.lastInsertRowid,
      me.discord_id,
      nowIso(),
    );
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
    if (db.prepare('SELECT 1 FROM proposal_votes WHERE proposal_id = ? AND discord_id = ?').get(id, me.discord_id))
      throw conflict('Du hast bereits abgestimmt.');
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
    if (db.prepare('SELECT 1 FROM perk_ballots WHERE perk_vote_id = ? AND discord_id = ?').get(id, me.discord_id))
      throw conflict('Du hast bereits abgestimmt.');
    db.prepare('INSERT INTO perk_ballots (perk_vote_id, discord_id, option) VALUES (?, ?, ?)').run(id, me.discord_id, option);
  })();
}

/** Turns the faction's won war chest into ×2 SP for 72 hours. */
export function activateWarChest(ctx: Ctx, me: UserRow): void {
  const { db } = ctx;
  const f = needFaction(me);
  db.transaction(() => {
    const b = db
      .prepare("SELECT id FROM buffs WHERE faction_slug = ? AND type = 'kriegskasse_pending' AND activation_deadline > ? ORDER BY id LIMIT 1")
      .get(f, nowIso()) as { id: number } | undefined;
    if (!b) throw notFound('Eine verfügbare Kriegskasse');
    db.prepare("UPDATE buffs SET type = 'sp_multiplier', multiplier = 2, expires_at = ?, activation_deadline = NULL WHERE id = ?").run(
      iso(Date.now() + 72 * HOUR),
      b.id,
    );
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
  const c = ctx.db.prepare('SELECT balance, last_dividend_at FROM war_chests WHERE faction_slug = ?').get(f) as
    { balance: number; last_dividend_at: string | null } | undefined;
  return { balance: c?.balance ?? 0, last_dividend_at: c?.last_dividend_at ?? null, faction_slug: f };
}

export function perkVote(ctx: Ctx, me: UserRow) {
  const { db } = ctx;
  const f = needFaction(me);
  const v = db.prepare("SELECT * FROM perk_votes WHERE faction_slug = ? AND status = 'open' ORDER BY id DESC LIMIT 1").get(f) as
    { id: number; option_a: string; option_b: string; vote_expires_at: string; won_territory_slug: string } | undefined;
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
  const r = ctx.db
    .prepare("UPDATE territory_tasks SET status = 'cancelled', finished_at = ? WHERE discord_id = ? AND status = 'running'")
    .run(nowIso(), me.discord_id);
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
