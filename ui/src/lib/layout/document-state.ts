// What the root layout sets on the whole document: no web-view context menu, and the class that
// lets decorations rest while nobody looks.

import { attention } from '$lib/core/attention';

/** The web view's own context menu never opens, anywhere in the app. */
export function suppressWebViewMenu(): () => void {
  const onContextMenu = (event: MouseEvent) => event.preventDefault();
  document.addEventListener('contextmenu', onContextMenu);
  return () => document.removeEventListener('contextmenu', onContextMenu);
}

/**
 * The root style sheet rests its decorations under the class "resting". Going from idle to
 * unfocused leaves the class alone, so the whole page's style is not worked out again.
 */
export function markResting(): () => void {
  const root = document.documentElement;
  const unsubscribe = attention.subscribe((state) => root.classList.toggle('resting', state !== 'active'));
  return () => {
    unsubscribe();
    root.classList.remove('resting');
  };
}
