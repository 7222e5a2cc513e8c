// Who is online: a map from discord_id to a status ("online", "away"), filled by the realtime
// channel. Only users the server reports online are in it; every change publishes a new map.

import { writable } from 'svelte/store';

export type OwnStatus = 'online' | 'away' | 'invisible';
export const OWN_STATUSES: readonly OwnStatus[] = ['online', 'away', 'invisible'];

export type PresenceMap = ReadonlyMap<string, string>;
export type PresenceEntry = { discord_id: string; status: string };
export type PresenceUpdate = { discord_id: string; online: boolean; status: string };

export function isOnline(map: PresenceMap, id: string | null | undefined): boolean {
  return !!id && map.has(id);
}

export function isAway(map: PresenceMap, id: string | null | undefined): boolean {
  return !!id && map.get(id) === 'away';
}

/** online → away → invisible → online */
export function nextOwnStatus(status: OwnStatus): OwnStatus {
  return OWN_STATUSES[(OWN_STATUSES.indexOf(status) + 1) % OWN_STATUSES.length];
}

export function isOwnStatus(value: unknown): value is OwnStatus {
  return typeof value === 'string' && (OWN_STATUSES as readonly string[]).includes(value);
}

/** "presence:init": exactly these entries. */
export function presenceFromInit(entries: readonly PresenceEntry[]): PresenceMap {
  return new Map(entries.map((e) => [e.discord_id, e.status]));
}

/** "presence:update": set the status of an online user with a status, remove everyone else. */
export function withPresenceUpdate(map: PresenceMap, update: PresenceUpdate): PresenceMap {
  const next = new Map(map);
  if (update.online && update.status) next.set(update.discord_id, update.status);
  else next.delete(update.discord_id);
  return next;
}

/** "status:ack": the own entry follows the acknowledged status; invisible looks offline. */
export function withOwnStatus(map: PresenceMap, ownId: string, status: OwnStatus): PresenceMap {
  const next = new Map(map);
  if (status === 'invisible') next.delete(ownId);
  else next.set(ownId, status);
  return next;
}

function createPresenceStore() {
  const store = writable<PresenceMap>(new Map());
  let current: PresenceMap = new Map();
  const publish = (map: PresenceMap) => {
    current = map;
    store.set(map);
  };
  return {
    subscribe: store.subscribe,
    init: (entries: readonly PresenceEntry[]) => publish(presenceFromInit(entries)),
    update: (update: PresenceUpdate) => publish(withPresenceUpdate(current, update)),
    ack: (ownId: string, status: OwnStatus) => publish(withOwnStatus(current, ownId, status)),
    reset: () => publish(new Map()),
  };
}

export const presenceStore = createPresenceStore();
