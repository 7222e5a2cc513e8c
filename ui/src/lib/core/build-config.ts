// The configuration of the build (KORVANE_* environment variables, read when the web UI is built).
type BuildConfig = {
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

const raw = __KORVANE_SETTINGS__ as BuildConfig;

export const buildConfig: Readonly<BuildConfig> = Object.freeze({ ...raw });

/** Every endpoint path of the community server is relative to this base. */
export const API_BASE = `${buildConfig.serverOrigin}/api`;
