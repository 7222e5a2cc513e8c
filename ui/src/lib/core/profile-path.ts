// The address of a player's profile page; the id is encoded, so no id can add to the query.

export function profilePath(discordId: string): string {
  return `/profil?id=${encodeURIComponent(discordId)}`;
}
