import Database from 'better-sqlite3';

/** Whether an error came from the database (full disk, read-only file, lock) rather than from our code. */
export const isStorageError = (e: unknown): e is Error => e instanceof Database.SqliteError;
