// The keyboard model of a tab bar: arrow keys move to the neighbouring tab (wrapping), Home and
// End to the first and last. Selection follows the focus, so the page shows what is focused.

/** The index a key moves to from `index` among `count` tabs, or null for a key the bar ignores. */
export function tabKeyTarget(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowRight':
      return (index + 1) % count;
    case 'ArrowLeft':
      return (index - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}
