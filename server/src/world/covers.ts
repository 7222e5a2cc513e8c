/** Where the server serves the generated cover picture of a news item (relative to its origin). */
export const newsCoverPath = (key: string) => `/media/news/${key}.png`;

/** Makes a stored cover path absolute for the client; other addresses pass unchanged. */
export const absoluteMedia = (origin: string, url: string) => (url.startsWith('/') ? origin + url : url);
