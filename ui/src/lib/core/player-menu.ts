// The player context menu of the community pages: where it opens and what it offers.
//
// Coordinates: the shell zooms the whole interface (CSS `zoom` on the scale root), so a menu with
// `position: fixed` inside it is laid out in the zoomed element's CSS pixels, while mouse events
// report window pixels. `playerMenuAnchor` turns an event into that zoomed space once, so the
// position rule below works in one unit, whatever the engine does with `getBoundingClientRect`
// (Chromium reports window pixels, WebKit reports the element's own CSS pixels).

import { effectiveZoom, measuredBoxScale } from './zoom';

export type PlayerMenuPlayer = {
  discord_id: string;
  username: string;
  avatar: string | null;
};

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

/** Whether the menu offers "Freundschaft senden" or shows the request as already made. */
export function friendRequestOffered(
  discordId: string,
  friendIds: ReadonlySet<string> | readonly string[],
  sentIds: ReadonlySet<string> | readonly string[]
): boolean {
  const has = (ids: ReadonlySet<string> | readonly string[]) => ('has' in ids ? ids.has(discordId) : ids.includes(discordId));
  return !has(friendIds) && !has(sentIds);
}

/** The menu opens on other players only, never on the signed-in user's own entry. */
export function opensPlayerMenu(discordId: string | null | undefined, ownId: string | null | undefined): boolean {
  return !!discordId && discordId !== ownId;
}
