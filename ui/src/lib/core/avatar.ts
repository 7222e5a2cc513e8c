// Discord avatars from the image CDN, with the default avatar when the id or hash is missing or
// the image fails to load.

import { settings } from './settings';

export const DEFAULT_AVATAR = `${settings.discordCdn}/embed/avatars/0.png`;

export function avatarUrl(discordId: string | null | undefined, avatar: string | null | undefined, size = 64): string {
  if (!discordId || !avatar) return DEFAULT_AVATAR;
  return `${settings.discordCdn}/avatars/${encodeURIComponent(discordId)}/${encodeURIComponent(avatar)}.png?size=${size}`;
}

/** onerror handler for avatar images: falls back once to the default avatar. */
export function useDefaultAvatar(event: Event): void {
  const img = event.currentTarget as HTMLImageElement | null;
  if (img && img.src !== DEFAULT_AVATAR) img.src = DEFAULT_AVATAR;
}
