// One process of the load: `clients` HTTP/2 connections, each loading pages as fast as they are
// answered, one request at a time (as the reference `/api/health` is loaded: the same number of
// requests in flight). Started by server-scale.mjs with fork(); gets its job over IPC and answers
// with the latencies it saw.
import { connect } from 'node:http2';

// The sessions are opened (TLS handshakes) before the measured time: the parent waits for "ready",
// resets the server's metrics and says "go".
process.once('message', async (job) => {
  const { origin, ca, clients, seconds, pages } = job;
  const latencies = [];
  let failures = 0;
  const sessions = await Promise.all(
    Array.from({ length: clients }, () => {
      const session = connect(origin, { ca });
      session.on('error', () => {});
      return new Promise((ok) => session.once('connect', () => ok(session)));
    }),
  );
  await new Promise((ok) => {
    process.once('message', ok);
    process.send({ ready: true });
  });
  const end = Date.now() + seconds * 1000;
  const cpu0 = process.cpuUsage();

  const request = (session, path, token) =>
    new Promise((resolve) => {
      const t0 = process.hrtime.bigint();
      const headers = { ':path': path, 'x-app-token': token, 'accept-encoding': 'gzip, deflate, br' };
      const stream = session.request(headers);
      let status = 0;
      stream.on('response', (h) => (status = h[':status']));
      stream.on('data', () => {});
      const done = () => {
        latencies.push(Number(process.hrtime.bigint() - t0) / 1e6);
        if (status < 200 || status >= 300) failures++;
        resolve();
      };
      stream.on('end', done);
      stream.on('error', () => {
        failures++;
        resolve();
      });
      stream.end();
    });

  const client = async (c) => {
    const session = sessions[c - job.offset];
    const mine = pages[c % pages.length];
    let i = c;
    while (Date.now() < end) {
      const page = mine.pages[i++ % mine.pages.length];
      for (const path of page) await request(session, path, mine.token);
    }
    session.close();
  };
  await Promise.all(Array.from({ length: clients }, (_, c) => client(job.offset + c)));
  const cpu = process.cpuUsage(cpu0);
  process.send({ latencies, failures, cpuMs: (cpu.user + cpu.system) / 1000 }, () => process.exit(0));
});
