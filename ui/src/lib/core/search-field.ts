// Search fields of the pages keep their text on Escape. A search input's own reaction to Escape
// empties it, which no page wants: the ladder keeps its search text, and the invitation search
// keeps what was typed.

/** The keydown handler of a search field: Escape no longer empties it. */
export function keepTextOnEscape(event: KeyboardEvent): void {
  if (event.key === 'Escape') event.preventDefault();
}
