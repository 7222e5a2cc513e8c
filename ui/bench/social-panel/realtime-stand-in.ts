// The realtime channel of the benchmark: the panel registers its handlers here and the page
// drives them directly, so a measured update is exactly what an arriving event causes.
import type { RealtimeHandlers } from '../../src/lib/core/realtime';

export type { RealtimeHandlers };

export const channel: { handlers: RealtimeHandlers } = { handlers: {} };

export function connectRealtime(handlers: RealtimeHandlers) {
  channel.handlers = handlers;
  return { setStatus() {}, close() {} };
}
