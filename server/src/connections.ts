import type { Server as HttpServer, IncomingMessage, ServerResponse } from 'node:http';
import type { Http2Server, Http2ServerRequest, Http2ServerResponse, Http2Session } from 'node:http2';
import type { Socket } from 'node:net';

/**
 * Keeps track of every connection of the HTTP server so that a stop does not wait for clients:
 * browsers hold HTTP/2 sessions and WebSocket connections open for as long as a page lives, and
 * `server.close()` alone waits for all of them.
 */
export interface ConnectionTracker {
  /**
   * Stops the connections: idle HTTP/1.1 connections end at once, HTTP/2 sessions are told to go
   * away (GOAWAY; they close when their running requests are answered), running HTTP/1.1
   * requests may finish. Whatever is still open after `graceMs` is destroyed.
   */
  drain(graceMs: number): Promise<void>;
}

export function trackConnections(server: HttpServer | Http2Server, tls: boolean): ConnectionTracker {
  /** Every TCP connection, whatever it speaks: the last resort destroys these. */
  const raw = new Set<Socket>();
  /** The sockets HTTP/1.1 requests and upgrades arrive on (the TLS socket over TLS), with their running requests. */
  const http1 = new Map<Socket, number>();
  const sessions = new Set<Http2Session>();
  let draining = false;
  let drained: (() => void) | null = null;
  const settle = () => {
    if (drained && raw.size === 0 && sessions.size === 0) drained();
  };

  server.on('connection', (s: Socket) => {
    raw.add(s);
    s.once('close', () => {
      raw.delete(s);
      settle();
    });
  });
  server.on(tls ? 'secureConnection' : 'connection', (s: Socket & { alpnProtocol?: string | false }) => {
    if (s.alpnProtocol === 'h2') return;
    http1.set(s, 0);
    s.once('close', () => http1.delete(s));
    if (draining) s.end();
  });
  server.on('session', (s: Http2Session) => {
    sessions.add(s);
    s.once('close', () => {
      sessions.delete(s);
      settle();
    });
    if (draining) s.close();
  });
  server.on('request', (req: IncomingMessage | Http2ServerRequest, res: ServerResponse | Http2ServerResponse) => {
    if (req.httpVersionMajor >= 2) return;
    const s = req.socket as Socket;
    const running = http1.get(s);
    if (running === undefined) return;
    http1.set(s, running + 1);
    res.once('close', () => {
      const left = http1.get(s);
      if (left === undefined) return;
      http1.set(s, left - 1);
      if (draining && left - 1 === 0) s.end();
    });
  });

  return {
    drain(graceMs) {
      draining = true;
      for (const [s, running] of http1) if (running === 0) s.end();
      for (const s of sessions) s.close();
      return new Promise<void>((resolve) => {
        const deadline = setTimeout(() => {
          for (const s of sessions) s.destroy();
          for (const s of raw) s.destroy();
        }, graceMs);
        drained = () => {
          clearTimeout(deadline);
          drained = null;
          resolve();
        };
        settle();
      });
    },
  };
}
