// The add-friend dialog's search: every change of the input cancels what was pending and empties
// the results; two or more characters search once the typing has paused for 350 ms. An answer to
// an older query never replaces the results of a newer one.

import type { PlayerSearchResult } from '$lib/core/social';

export const SEARCH_DELAY_MS = 350;
export const MIN_QUERY_LENGTH = 2;

export type SearchState = { query: string; results: PlayerSearchResult[]; searching: boolean };

export type PlayerSearch = {
  input(query: string): void;
  /** Cancels what is pending and empties query and results (the dialog closes). */
  reset(): void;
};

export function isSearchable(query: string): boolean {
  return query.trim().length >= MIN_QUERY_LENGTH;
}

/** Which hint the results area shows when there are no results. */
export function emptyHint(state: SearchState): string | null {
  if (state.searching) return 'Suche...';
  if (state.results.length > 0) return null;
  return isSearchable(state.query) ? 'Kein Spieler gefunden.' : 'Mindestens 2 Zeichen eingeben.';
}

export function createPlayerSearch(options: {
  search: (query: string) => Promise<PlayerSearchResult[] | null>;
  publish: (state: SearchState) => void;
  /** Starts the delay; returns its cancel (a component passes its lifetime's `after`). */
  after: (ms: number, task: () => unknown) => () => void;
}): PlayerSearch {
  let state: SearchState = { query: '', results: [], searching: false };
  let cancelDelay: (() => void) | null = null;
  let generation = 0;

  const publish = (next: SearchState) => {
    state = next;
    options.publish(next);
  };

  function cancel() {
    cancelDelay?.();
    cancelDelay = null;
    generation++;
  }

  async function run(query: string, mine: number) {
    cancelDelay = null;
    publish({ ...state, searching: true });
    let answer: PlayerSearchResult[] | null = null;
    try {
      answer = await options.search(query);
    } catch {
      answer = null;
    }
    if (mine !== generation) return;
    publish({ ...state, results: answer ?? state.results, searching: false });
  }

  return {
    input(query) {
      cancel();
      publish({ query, results: [], searching: false });
      if (!isSearchable(query)) return;
      const mine = generation;
      cancelDelay = options.after(SEARCH_DELAY_MS, () => run(query, mine));
    },
    reset() {
      cancel();
      publish({ query: '', results: [], searching: false });
    },
  };
}
