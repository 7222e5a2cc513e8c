import { io, type Socket } from 'socket.io-client';

/**
 * The next `event` on `s` whose payload passes `pred`; rejects after `ms`. Each argument of an
 * event counts as a payload ("presence:update" carries one update or several).
 */
export function next<T = any>(s: Socket, event: string, pred: (p: T) => boolean = () => true, ms = 3000): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      s.off(event, on);
      reject(new Error(`no ${event} within ${ms} ms`));
    }, ms);
    const on = (...payloads: T[]) => {
      const i = payloads.length ? payloads.findIndex(pred) : pred(undefined as T) ? 0 : -1;
      if (i < 0) return;
      clearTimeout(timer);
      s.off(event, on);
      resolve(payloads[i]);
    };
    s.on(event, on);
  });
}

/** Resolves 'connected' once the server accepted the socket, else the refusal's message. */
export function outcome(s: Socket): Promise<string> {
  return new Promise((resolve) => {
    s.once('connect', () => resolve('connected'));
    s.once('connect_error', (e) => resolve(e.message));
  });
}

/** Sockets of a test file: opened against the server's origin (websocket only, no reconnect), all closed at the end. */
export function socketPool(origin: () => string) {
  const open: Socket[] = [];
  return {
    connect(token: string): Socket {
      const s = io(origin(), { auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true });
      open.push(s);
      return s;
    },
    closeAll(): void {
      for (const s of open) s.close();
    },
  };
}
