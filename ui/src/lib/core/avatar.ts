// Discord avatars from the image CDN, with the default avatar when the id or hash is missing or
// the image fails to load.

import { buildConfig } from './build-config';

export const DEFAULT_AVATAR = `${buildConfig.discordCdn}/embed/avatars/0.png`;

export function avatarUrl(discordId: string | null | undefined, avatar: string | null | undefined, size = 64): string {
  if (!discordId || !avatar) return DEFAULT_AVATAR;
  return `${buildConfig.discordCdn}/avatars/${encodeURIComponent(discordId)}/${encodeURIComponent(avatar)}.png?size=${size}`;
}

/**
 * onerror handler for avatar images: falls back to the default avatar once. The address is compared
 * as it was set, not as the browser reports it (`img.src` comes back in the browser's own spelling),
 * so a default avatar that fails too is never set again.
 */
export function useDefaultAvatar(event: Event): void {
  const img = event.currentTarget as HTMLImageElement | null;
  if (img && img.getAttribute('src') !== DEFAULT_AVATAR) img.src = DEFAULT_AVATAR;
}
