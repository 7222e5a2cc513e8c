// The display font of the map's labels and pins: Cinzel Bold (SIL Open Font License), shipped with
// the map's assets under a family name of our own so that it never clashes with the interface's
// fonts. Until it has loaded, or when it cannot, the labels use the fallbacks of their style.

export const MAP_FONT_FAMILY = 'Korvane Atlas';
export const MAP_FONT_URL = '/map-assets/fonts/korvane-atlas-bold.woff2';

let loaded: Promise<boolean> | null = null;

/** Loads the face once per page; resolves false (and allows a later retry) when it failed. */
export function loadMapFont(): Promise<boolean> {
  if (loaded) return loaded;
  loaded = (async () => {
    try {
      const face = new FontFace(MAP_FONT_FAMILY, `url(${MAP_FONT_URL}) format('woff2')`, { weight: '700', style: 'normal' });
      await face.load();
      document.fonts.add(face);
      return true;
    } catch {
      loaded = null;
      return false;
    }
  })();
  return loaded;
}
