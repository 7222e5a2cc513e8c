// The settings of the build (KORVANE_* environment variables, read when the web UI is built).
type BuildSettings = {
  serverOrigin: string;
  discordCdn: string;
  ddragonOrigin: string;
  cdragonOrigin: string;
  /** The CommunityDragon origin of the champion squares, apart from that of logos and trophies. */
  championOrigin: string;
  mapServiceOrigin: string;
  statsSite: string;
  fontSource: string;
  discordInvite: string;
};

const raw = __KORVANE_SETTINGS__ as BuildSettings;

export const settings: Readonly<BuildSettings> = Object.freeze({ ...raw });

/** Every endpoint path of the community server is relative to this base. */
export const API_BASE = `${settings.serverOrigin}/api`;
