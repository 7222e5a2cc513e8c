import { startSession } from '$lib/layout/boot';

export const init = () => {
  startSession();
};
