import { startServer, type RunningServer } from './app.ts';
import { StartupError } from './startup-error.ts';
import { loadConfig } from './config.ts';
import { tlsFiles } from './tls.ts';
import { isStorageFailure } from './db/health.ts';
import { warmDirectory } from './users/routes.ts';
import { tuneHeap } from './heap-tuning.ts';

tuneHeap();

const config = loadConfig();
let server: RunningServer;
try {
  server = await startServer(config);
} catch (e) {
  // What the operator can fix is said in one line; anything else keeps its stack.
  if (!(e instanceof StartupError)) throw e;
  console.error(e.message);
  process.exit(1);
}
warmDirectory(server.ctx);
console.log(`Korvane Entwicklungs-Server läuft auf ${server.origin} (API ${server.origin}/api)`);
console.log(`Daten: ${config.dataDir}`);
if (config.tls) console.log(`Entwicklungs-CA: ${tlsFiles(config.tlsDir).ca}`);
if (server.standIns) {
  const o = server.standIns.origins;
  console.log(`Stand-ins: Discord-CDN ${o.discord} · Data Dragon ${o.ddragon} · CommunityDragon ${o.cdragon} · Karten-Dienst ${o.map} · Statistik ${o.stats}`);
}
console.log(`Simulator: ${config.simulator ? `an (alle ${config.simulatorTickMs / 1000} s ein Schritt; KORVANE_SIMULATOR=0 schaltet ihn aus)` : 'aus'}`);
if (server.worldShiftMs === null) {
  console.log('Demo-Welt: stammt aus einer älteren Server-Version und folgt der Uhr nicht. `npm --prefix server run reset` baut sie neu auf.');
} else if (server.worldShiftMs > 0) {
  const min = Math.round(server.worldShiftMs / 60_000);
  const by = min >= 2 * 24 * 60 ? `${Math.round(min / 1440)} Tage` : min >= 120 ? `${Math.round(min / 60)} Stunden` : `${min} Minuten`;
  console.log(`Demo-Welt: an die Startzeit angepasst (um ${by} verschoben).`);
}
console.log(`Anmeldeseite: ${server.origin}/api/auth/login`);

// Database failures are caught where they arise; one that slips through anyway left no half-done
// work behind (a statement either ran or did not), so the server keeps serving. Any other error
// may have left the server in a state nobody planned for: it ends the process.
const lastResort = (kind: string) => (e: unknown) => {
  if (isStorageFailure(e)) {
    console.error(`Speicherfehler außerhalb einer Anfrage (${kind}): ${e.message} (${e.code}) – der Server läuft weiter.`);
    return;
  }
  console.error(`Unerwarteter Fehler (${kind}) – der Server wird beendet:`, e);
  process.exit(1);
};
process.on('uncaughtException', lastResort('uncaughtException'));
process.on('unhandledRejection', lastResort('unhandledRejection'));

/** Clients that hold their connections open are cut after a grace period; this is the very last bound. */
const STOP_BOUND_MS = 1800;
let stopping = false;
const stop = async (signal: string) => {
  if (stopping) {
    console.log(`${signal} – sofort beendet.`);
    process.exit(1);
  }
  stopping = true;
  console.log(`${signal} – Server wird beendet.`);
  setTimeout(() => {
    console.error('Der Server hat sich nicht rechtzeitig beendet und wird hart beendet.');
    process.exit(1);
  }, STOP_BOUND_MS).unref();
  await server.close();
  process.exit(0);
};
process.on('SIGINT', () => void stop('SIGINT'));
process.on('SIGTERM', () => void stop('SIGTERM'));
