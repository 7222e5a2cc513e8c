import type { DB } from './index.ts';

/** Rows of bookkeeping writes per connection (see `countAsBookkeeping`). */
const bookkeeping = new WeakMap<DB, number>();

/**
 * What kept answers and kept sign-ins compare to tell whether the database changed since they were
 * read: the rows this connection changed (SQLite counts every row of every write, triggers'
 * included), less those of bookkeeping writes.
 */
export function changeCount(db: DB): number {
  return (db.prepare('SELECT total_changes() AS n').get() as { n: number }).n - (bookkeeping.get(db) ?? 0);
}

/**
 * Counts rows just written that no kept answer shows and whose kept copy the writer updates
 * itself: a session's last use, written once a minute per signed-in token, which with fifty
 * members online came every second and made every kept answer be computed again.
 */
export function countAsBookkeeping(db: DB, rows: number): void {
  bookkeeping.set(db, (bookkeeping.get(db) ?? 0) + rows);
}
