// The load behind a page's PageState: one request whose answer (or failure) becomes the page's
// status and data. A reload while one is under way lets the newest win, and once the page is gone
// no answer writes into it any more, however late it comes.

import { onMount } from 'svelte';
import type { PageStatus } from './PageState.svelte';

export type PageLoadOptions<T> = {
  /** An answer that leaves nothing to show (the page's empty state); without it no answer is empty. */
  isEmpty?: (data: T) => boolean;
  /** Starts the first load when the page mounts (the default); a page that chains loads starts it itself. */
  start?: boolean;
};

export class PageLoad<T> {
  status = $state<PageStatus>('loading');
  /** The last answer; a failed reload keeps it (the page shows the failure, not the old data). */
  data = $state.raw<T | null>(null);
  private seq = 0;
  private cancelled = false;

  constructor(
    /** Resolves to the data, or to null when the load failed; a throw counts as failed. */
    private readonly request: () => Promise<T | null>,
    private readonly isEmpty: (data: T) => boolean = () => false,
  ) {}

  /** Loads again, showing the loading state meanwhile. Bound, so it can be a retry button's handler. */
  reload = async (): Promise<void> => {
    if (this.cancelled) return;
    const seq = ++this.seq;
    this.status = 'loading';
    let answer: T | null;
    try {
      answer = await this.request();
    } catch {
      answer = null;
    }
    if (this.cancelled || seq !== this.seq) return;
    if (answer === null) {
      this.status = 'error';
      return;
    }
    this.data = answer;
    this.status = this.isEmpty(answer) ? 'empty' : 'content';
  };

  /** The page is gone: open and later loads change nothing. */
  cancel() {
    this.cancelled = true;
  }
}

/** A page's load, started on mount and cancelled when the page is destroyed (call during set-up). */
export function pageLoad<T>(request: () => Promise<T | null>, options: PageLoadOptions<T> = {}): PageLoad<T> {
  const load = new PageLoad(request, options.isEmpty);
  onMount(() => {
    if (options.start !== false) void load.reload();
    return () => load.cancel();
  });
  return load;
}

/** For list pages: an empty list is the empty state. */
export const emptyList = (list: readonly unknown[]) => list.length === 0;
