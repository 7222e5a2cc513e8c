// The player context menu, wherever a player is listed: what it offers and where it opens.
//
// It opens in two places. On the community pages (leaderboard, home page, ...) it offers the
// profile and a friend request that the menu sends itself; in the social panel it also offers a
// message and adding or removing the friend, which the panel carries out.
//
// Coordinates: the shell zooms the whole interface (CSS `zoom` on the scale root), so a menu with
// `position: fixed` inside it is laid out in the zoomed element's CSS pixels, while mouse events
// report window pixels. `playerMenuAnchor` turns an event into that zoomed space once, so the
// position rule below works in one unit, whatever the engine does with `getBoundingClientRect`
// (Chromium reports window pixels, WebKit reports the element's own CSS pixels).

import { effectiveZoom, measuredBoxScale } from '$lib/core/zoom';

export type MenuPlayer = {
  discord_id: string;
  username: string;
  avatar: string | null;
};

/** Where the menu was opened: a community page, or the social panel. */
export type MenuPlace = 'page' | 'panel';

/**
 * The entries, in order. "request" is the page's "Freundschaft senden" (sent by the menu),
 * "requested" its disabled line "Anfrage gesendet"; "add" and "remove" are the panel's.
 */
export type MenuEntry = 'profile' | 'message' | 'request' | 'requested' | 'add' | 'remove';

/**
 * On a page: the profile, then the friend request or, for a friend or a player already asked,
 * the line that says so. In the panel: profile and message; "Freund hinzufügen" only for someone
 * who is neither a friend nor already asked; "Freund entfernen" only when the menu was opened on
 * the friends list itself.
 */
export function menuEntries(options: { place: MenuPlace; onFriendRow?: boolean; isFriend: boolean; requestSent: boolean }): MenuEntry[] {
  const { place, onFriendRow = false, isFriend, requestSent } = options;
  if (place === 'page') return ['profile', isFriend || requestSent ? 'requested' : 'request'];
  const entries: MenuEntry[] = ['profile', 'message'];
  if (!onFriendRow && !isFriend && !requestSent) entries.push('add');
  if (onFriendRow) entries.push('remove');
  return entries;
}

/** Pointer x and the clicked element's top, with the window's size, all in the menu's CSS pixels. */
export type PlayerMenuAnchor = {
  x: number;
  y: number;
  viewportWidth: number;
  viewportHeight: number;
};

export const MENU_WIDTH = 190;
export const MENU_HEIGHT = 88;
export const MENU_MARGIN = 8;
const POINTER_GAP = 4;

/**
 * Where the menu's top-left corner goes: beside the pointer, on the clicked row's top, but never
 * so far right or down that the menu would leave the window.
 */
export function playerMenuPosition(anchor: PlayerMenuAnchor): { x: number; y: number } {
  const x = Math.min(anchor.x + POINTER_GAP, anchor.viewportWidth - MENU_WIDTH - MENU_MARGIN);
  const y = Math.min(anchor.y, anchor.viewportHeight - MENU_HEIGHT - MENU_MARGIN);
  // A window smaller than the menu keeps the menu's top-left corner visible.
  return { x: Math.max(0, x), y: Math.max(0, y) };
}

/**
 * The anchor of a right-click on a player's row or card (`event.currentTarget`). Call it inside
 * the handler: the event's current target is gone once the handler returns.
 */
export function playerMenuAnchor(event: MouseEvent): PlayerMenuAnchor {
  const target = event.currentTarget instanceof HTMLElement ? event.currentTarget : null;
  const zoom = effectiveZoom(target);
  let top = event.clientY / zoom;
  if (target) {
    top = target.getBoundingClientRect().top / measuredBoxScale(target, zoom);
  }
  return {
    x: event.clientX / zoom,
    y: top,
    viewportWidth: window.innerWidth / zoom,
    viewportHeight: window.innerHeight / zoom,
  };
}

/** The menu opens on other players only, never on the signed-in user's own entry. */
export function opensPlayerMenu(discordId: string | null | undefined, ownId: string | null | undefined): boolean {
  return !!discordId && discordId !== ownId;
}
