import type { Ctx } from '../context.ts';
import { notFound } from '../lib/errors.ts';
import { absoluteMedia } from '../world/covers.ts';

/** News, patch notes and tournaments: read-only content of the community. */

interface NewsRow {
  id: number;
  type: string;
  title: string;
  summary: string | null;
  content: string | null;
  image_url: string | null;
  published_at: string;
}

/** Published news, newest first. */
export function newsList(ctx: Ctx) {
  const { db } = ctx;
  const rows = db
    .prepare('SELECT id, type, title, summary, image_url, published_at FROM news WHERE published_at <= ? ORDER BY published_at DESC, id DESC')
    .all(new Date().toISOString()) as NewsRow[];
  return rows.map((r) => ({
    _id: String(r.id),
    type: r.type,
    title: r.title,
    ...(r.summary ? { summary: r.summary } : {}),
    ...(r.image_url ? { image_url: absoluteMedia(ctx.origin, r.image_url) } : {}),
    published_at: r.published_at,
  }));
}

export function newsItem(ctx: Ctx, id: string) {
  const { db } = ctx;
  const r = /^\d{1,12}$/.test(id) ? (db.prepare('SELECT * FROM news WHERE id = ?').get(Number(id)) as NewsRow | undefined) : undefined;
  if (!r) throw notFound('Dieser Beitrag');
  return {
    _id: String(r.id),
    type: r.type,
    title: r.title,
    ...(r.summary ? { summary: r.summary } : {}),
    ...(r.content ? { content: r.content } : {}),
    ...(r.image_url ? { image_url: absoluteMedia(ctx.origin, r.image_url) } : {}),
    published_at: r.published_at,
  };
}

export function tournaments(ctx: Ctx) {
  const { db } = ctx;
  const ts = db.prepare('SELECT * FROM tournaments ORDER BY sort').all() as {
    id: number;
    name: string;
    status: string | null;
    date: string | null;
    description: string | null;
    points_pool: number | null;
    is_finale: number;
  }[];
  const results = db.prepare(
    `SELECT r.placement, f.emoji AS faction_emoji, f.name AS faction_name, r.points_awarded
     FROM tournament_results r JOIN factions f ON f.slug = r.faction_slug WHERE r.tournament_id = ? ORDER BY r.placement`,
  );
  return ts.map((t) => {
    const rs = results.all(t.id) as { placement: number; faction_emoji: string; faction_name: string; points_awarded: number | null }[];
    return {
      id: String(t.id),
      name: t.name,
      ...(t.status ? { status: t.status } : {}),
      ...(t.date ? { date: t.date } : {}),
      ...(t.description ? { description: t.description } : {}),
      ...(t.points_pool ? { points_pool: t.points_pool } : {}),
      results: rs.map((r) => ({
        placement: r.placement,
        faction_emoji: r.faction_emoji,
        faction_name: r.faction_name,
        ...(r.points_awarded ? { points_awarded: r.points_awarded } : {}),
      })),
      is_finale: !!t.is_finale,
    };
  });
}
