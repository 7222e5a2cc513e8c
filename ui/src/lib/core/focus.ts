// Focus handling for dialogs and menus: move focus in on open, keep Tab inside, give it back on close.

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[hidden], [inert], [aria-hidden="true"]'));
}

/** Keeps Tab and Shift+Tab inside `root`. */
export function trapTab(event: KeyboardEvent, root: HTMLElement): void {
  if (event.key !== 'Tab') return;
  const items = focusableIn(root);
  if (items.length === 0) {
    event.preventDefault();
    root.focus();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  if (event.shiftKey && (active === first || !root.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !root.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

/**
 * Svelte action: on mount focuses the element marked `data-autofocus` (else the first control,
 * else the root) and on destroy gives focus back to what had it before, if that still exists.
 */
export function focusScope(root: HTMLElement) {
  const previous = document.activeElement as HTMLElement | null;
  queueMicrotask(() => {
    if (!root.isConnected) return;
    const target = root.querySelector<HTMLElement>('[data-autofocus]') ?? focusableIn(root)[0] ?? root;
    target.focus();
  });
  return {
    destroy() {
      if (previous && previous.isConnected && typeof previous.focus === 'function') previous.focus();
    },
  };
}
