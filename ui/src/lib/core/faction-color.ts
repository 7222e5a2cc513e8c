// A faction's colour is data from the server; this is the one colour used where an answer names
// none (a faction without a colour, a player without a faction, a region nobody holds).

export const DEFAULT_FACTION_COLOR = '#8b5cf6';
