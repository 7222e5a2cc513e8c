// Moves an element to the top of the interface (the zoomed scale root, else the body). Fixed
// positions and full-window backdrops break inside a transformed ancestor, such as the map's
// sliding panel overlay; dialogs and menus opened from there render through this.

export function portalTarget(from: Element): Element {
  return from.closest('.scale-root') ?? document.body;
}

/**
 * Svelte action. Use it on an element that is not the first or last node of a block (wrap it in
 * a plain element), because the block then still finds its own nodes where it left them.
 */
export function portal(node: HTMLElement) {
  const home = node.parentElement;
  if (home) portalTarget(home).appendChild(node);
  return {
    destroy() {
      node.remove();
    },
  };
}
