// The root layout's rules as pure functions: which frame shows, where the route guard sends the
// user, which tab and page link are active, and how far the interface is zoomed.

export type Frame = 'splash' | 'login' | 'main';

export function frameFor(state: { user: unknown; loading: boolean }): Frame {
  if (state.loading) return 'splash';
  return state.user ? 'main' : 'login';
}

/** The path the guard navigates to, or null to stay. */
export function guardRedirect(state: { user: unknown; loading: boolean }, path: string): string | null {
  if (state.loading) return null;
  if (!state.user && path !== '/login') return '/login';
  if (state.user && path === '/login') return '/';
  return null;
}

export type ModeTab = 'war' | 'teams' | 'mystery';

export function activeModeTab(path: string): ModeTab {
  if (path.startsWith('/teams')) return 'teams';
  if (path === '/mystery') return 'mystery';
  return 'war';
}

export function showsPageBar(path: string): boolean {
  return !(path.startsWith('/teams') || path === '/mystery');
}

export const PAGE_LINKS = [
  { label: 'Dashboard', href: '/' },
  { label: 'Zuriduradi', href: '/zuriduradi' },
  { label: 'Leaderboard', href: '/leaderboard' },
  { label: 'Conquest', href: '/conquest' },
  { label: 'Quests', href: '/quests' },
  { label: 'Turniere', href: '/turniere' },
  { label: 'Season', href: '/season' },
] as const;

export function isOnMap(path: string): boolean {
  return path.startsWith('/conquest');
}

export const DESIGN_WIDTH = 1800;

/** Zoom of the scale root for a window of the given physical width and scale factor. */
export function zoomFor(innerWidth: number, scaleFactor: number): number {
  const logical = innerWidth / scaleFactor;
  return Math.min(1.5, Math.max(0.5, logical / DESIGN_WIDTH));
}

/** A mouse-down on the title bar starts a drag only on empty space, never on controls. */
export function isDragSurface(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  return !target.closest('button, a, input, select, textarea, [role="button"]');
}

/**
 * Which frame may render the routed page on this path: the login frame only the login page, the
 * main frame every page but it. While the route guard's redirect is under way nothing is rendered,
 * so a signed-out start never mounts the page behind the login (its requests, the map).
 */
export function rendersRoute(frame: Frame, path: string): boolean {
  if (frame === 'login') return path === '/login';
  if (frame === 'main') return path !== '/login';
  return false;
}

type FrameScheduler = {
  request: (callback: () => void) => number;
  cancel: (id: number) => void;
};

const browserFrames: FrameScheduler = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (id) => cancelAnimationFrame(id),
};

/**
 * Runs `work` at most once per animation frame however often the returned function is called
 * (resize events come in bursts). `cancel` drops a pending run.
 */
export function oncePerFrame(work: () => void, frames: FrameScheduler = browserFrames): (() => void) & { cancel(): void } {
  let pending: number | null = null;
  const schedule = () => {
    if (pending !== null) return;
    pending = frames.request(() => {
      pending = null;
      work();
    });
  };
  schedule.cancel = () => {
    if (pending !== null) frames.cancel(pending);
    pending = null;
  };
  return schedule;
}

function relativeLuminance(hex: string): number | null {
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return null;
  const digits = m[1].length === 3 ? [...m[1]].map((d) => d + d).join('') : m[1];
  const [r, g, b] = [0, 2, 4].map((i) => {
    const c = parseInt(digits.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/**
 * Text colour for a label drawn on a faction's colour (which comes from the server): white or the
 * page's near-black, whichever contrasts more. Colours that are not hex keep white.
 */
export function textOnColour(background: string): string {
  const l = relativeLuminance(background);
  if (l === null) return '#ffffff';
  const withWhite = 1.05 / (l + 0.05);
  const withDark = (l + 0.05) / 0.0527;
  return withDark > withWhite ? '#010a13' : '#ffffff';
}

type TaskScheduler = {
  later: (callback: () => void) => unknown;
  clear: (id: unknown) => void;
};

const browserTasks: TaskScheduler = {
  later: (callback) => setTimeout(callback, 0),
  clear: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
};

/**
 * Runs `work` once the next frame has been painted: the frame callback comes before the paint, the
 * task queued from it after. The returned function cancels a run that has not happened yet.
 */
export function afterNextPaint(work: () => void, frames: FrameScheduler = browserFrames, tasks: TaskScheduler = browserTasks): () => void {
  let task: unknown = null;
  let frame: number | null = frames.request(() => {
    frame = null;
    task = tasks.later(() => {
      task = null;
      work();
    });
  });
  return () => {
    if (frame !== null) frames.cancel(frame);
    if (task !== null) tasks.clear(task);
    frame = null;
    task = null;
  };
}
