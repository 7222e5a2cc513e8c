// The home page's rules: news types, the sidebar groups, the feed time and the standings' numbers.

import { apiLoad, apiLoadArray } from '$lib/core/api';
import { parseTime } from '$lib/core/format';
import type { SeasonStanding } from '$lib/season/season';

export type NewsItem = {
  _id: string;
  type: string;
  title: string;
  summary?: string | null;
  content?: string | null;
  published_at?: string | null;
  image_url?: string | null;
};

export type HomeView = { kind: 'overview' } | { kind: 'article'; id: string } | { kind: 'patches' };

export type NewsType = { label: string; color: string; inner: string; outer: string };

const TYPES: Record<string, NewsType> = {
  news: { label: 'News', color: '#a78bfa', inner: '#2d1060', outer: '#080214' },
  patch_notes: { label: 'Patch Notes', color: '#c8aa6e', inner: '#3d2c00', outer: '#0f0800' },
  preseason: { label: 'Preseason', color: '#4ade80', inner: '#003d20', outer: '#000f08' },
  announcement: { label: 'Ankündigung', color: '#60a5fa', inner: '#002a3d', outer: '#000810' },
};

/** Unknown types read like news. */
export function newsType(type: string): NewsType {
  return TYPES[type] ?? TYPES.news;
}

/** The article header without a cover image. */
export function headerGradient(type: string): string {
  const t = newsType(type);
  return `radial-gradient(ellipse at 35% 50%, ${t.inner} 0%, ${t.outer} 70%)`;
}

const isItem = (v: unknown): v is NewsItem =>
  !!v && typeof v === 'object' && typeof (v as NewsItem)._id === 'string' && typeof (v as NewsItem).title === 'string';

export function newsItems(list: unknown): NewsItem[] {
  return Array.isArray(list) ? list.filter(isItem) : [];
}

/** "Neuigkeiten": preseason, then news, then announcements, each in the received order. */
export function sidebarNews(list: readonly NewsItem[]): NewsItem[] {
  return ['preseason', 'news', 'announcement'].flatMap((type) => list.filter((n) => n.type === type));
}

export function patchNotes(list: readonly NewsItem[]): NewsItem[] {
  return list.filter((n) => n.type === 'patch_notes');
}

/** "{minutes}m" below an hour, else "{hours}h" (the feed has no day unit); null when the time does not parse. */
export function feedTime(createdAt: unknown, nowMs: number = Date.now()): string | null {
  const ms = parseTime(createdAt);
  if (ms === null) return null;
  const minutes = Math.max(0, Math.floor((nowMs - ms) / 60_000));
  return minutes < 60 ? `${minutes}m` : `${Math.floor(minutes / 60)}h`;
}

/** The points a standing shows on the home page: season points, else total points, else 0. */
export function standingPoints(s: Pick<SeasonStanding, 'season_points' | 'total_points'>): number {
  if (typeof s.season_points === 'number') return s.season_points;
  if (typeof s.total_points === 'number') return s.total_points;
  return 0;
}

/** The home page's bar: rounded share of the first shown standing's season points. */
export function homeBarPercent(value: number, leader: number): number {
  return leader > 0 ? Math.round((value / leader) * 100) : 0;
}

export function patchLogLine(count: number): string {
  return `${count} ${count === 1 ? 'Version' : 'Versionen'} · neueste zuerst`;
}

export async function loadNews(): Promise<NewsItem[] | null> {
  const list = await apiLoadArray<unknown>('/news');
  return list === null ? null : newsItems(list);
}

export async function loadFullItem(id: string): Promise<NewsItem | null> {
  const item = await apiLoad<unknown>(`/news/${encodeURIComponent(id)}`);
  return isItem(item) ? item : null;
}

/**
 * The full patch notes, requested together: each answer replaces its summary, other statuses keep
 * the summary; when any request gets no answer at all, null (the summaries stay on show).
 */
export async function loadFullPatchNotes(summaries: readonly NewsItem[], fetchItem: (id: string) => Promise<Response>): Promise<NewsItem[] | null> {
  try {
    return await Promise.all(
      summaries.map(async (summary) => {
        const res = await fetchItem(summary._id);
        if (!res.ok) return summary;
        try {
          const body: unknown = await res.json();
          return isItem(body) ? body : summary;
        } catch {
          return summary;
        }
      }),
    );
  } catch {
    return null;
  }
}
