// Where the social panel places the player menu (lib/ui/PlayerMenu.svelte): beside the panel,
// at the clicked row.

import { measuredBoxScale } from '$lib/core/zoom';

/** The panel's menu: its right edge this far from the window's right edge. */
export const PANEL_MENU_RIGHT = 252;
const MARGIN = 8;
const ASSUMED_HEIGHT = { friend: 170, member: 130 };

/** Top of the panel's menu: at the row, but never so low that the menu leaves the window. */
export function panelMenuTop(rowTop: number, windowHeight: number, onFriendRow: boolean): number {
  const lowest = windowHeight - MARGIN - (onFriendRow ? ASSUMED_HEIGHT.friend : ASSUMED_HEIGHT.member);
  return Math.max(0, Math.min(rowTop, lowest));
}

/**
 * The row's top and the window's height in the units of the interface's design width. The shell
 * zooms everything; fixed positions inside it are given in those units, while the element
 * measurements of some engines come in window pixels. Measuring the zoomed scale root against its
 * own layout width tells the two apart in every engine.
 */
export function designMetrics(row: Element): { rowTop: number; windowHeight: number } {
  const rect = row.getBoundingClientRect();
  const root = row.closest<HTMLElement>('.scale-root');
  if (!root) return { rowTop: rect.top, windowHeight: window.innerHeight };
  const rootRect = root.getBoundingClientRect();
  const unit = measuredBoxScale(root, 1);
  return { rowTop: (rect.top - rootRect.top) / unit, windowHeight: rootRect.height / unit };
}
