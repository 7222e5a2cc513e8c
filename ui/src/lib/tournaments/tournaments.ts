// The tournament list's rules: running ones first, status texts and the colour of the status bar.

import { apiLoadArray } from '$lib/core/api';

export type TournamentResult = {
  placement: number;
  faction_emoji?: string | null;
  faction_name?: string | null;
  points_awarded?: number | null;
};

export type TournamentRecord = {
  name: string;
  status?: string | null;
  date?: string | number | null;
  description?: string | null;
  points_pool?: number | null;
  results?: TournamentResult[] | null;
  is_finale?: boolean | null;
};

export type TournamentStatus = 'active' | 'completed' | 'planned';

export function tournamentStatus(record: Pick<TournamentRecord, 'status'>): TournamentStatus {
  return record.status === 'active' || record.status === 'completed' ? record.status : 'planned';
}

const LABELS: Record<TournamentStatus, string> = { active: 'Läuft jetzt', completed: 'Abgeschlossen', planned: 'Geplant' };

export function statusLabel(record: Pick<TournamentRecord, 'status'>): string {
  return LABELS[tournamentStatus(record)];
}

/** Running tournaments, then all others in the received order. */
export function splitTournaments(list: readonly TournamentRecord[]): { running: TournamentRecord[]; others: TournamentRecord[] } {
  const valid = list.filter((t) => !!t && typeof t === 'object');
  return {
    running: valid.filter((t) => tournamentStatus(t) === 'active'),
    others: valid.filter((t) => tournamentStatus(t) !== 'active'),
  };
}

/** The status bar: completed wins over the finale's pink, the accent purple otherwise. */
export function statusBarColor(record: Pick<TournamentRecord, 'status' | 'is_finale'>): string {
  if (tournamentStatus(record) === 'completed') return 'rgb(var(--white-rgb) / 0.18)';
  if (record.is_finale === true) return 'var(--pink)';
  return 'var(--purple-core)';
}

/** Amounts of 0 or no amount are not shown. */
export function shownPoints(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value !== 0 ? value : null;
}

export function results(record: TournamentRecord): TournamentResult[] {
  return Array.isArray(record.results) ? record.results.filter((r) => !!r && typeof r === 'object') : [];
}

export function loadTournaments(): Promise<TournamentRecord[] | null> {
  return apiLoadArray<TournamentRecord>('/tournaments');
}
