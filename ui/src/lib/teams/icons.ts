// Icons of the web UI used by the Team Ranked pages.
export const CLASH_ICON = '/ranked/clash.svg';
export const CROWN_ICON = '/icons/crown.svg';
export const LOCK_ICON = '/icons/lock.svg';
