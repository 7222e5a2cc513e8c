/** A refused request: status plus the German sentence shown to the user. */
export class ApiError extends Error {
  constructor(
    public readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export const notFound = (what: string) => new ApiError(404, `${what} wurde nicht gefunden.`);
export const badRequest = (msg: string) => new ApiError(400, msg);
export const forbidden = (msg: string) => new ApiError(403, msg);
export const conflict = (msg: string) => new ApiError(409, msg);
export const unauthorized = () => new ApiError(401, 'Nicht angemeldet. Bitte melde dich erneut an.');
