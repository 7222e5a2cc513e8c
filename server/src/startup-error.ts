/**
 * A start that cannot go on for a reason the operator can fix (another server on the data
 * directory, a damaged database, a port in use). The message is one German line that says what
 * to do; `server.ts` prints it instead of a stack.
 */
export class StartupError extends Error {
  override name = 'StartupError';
}
