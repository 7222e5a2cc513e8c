import { startServer } from './app.ts';
import { loadConfig } from './config.ts';
import { tlsFiles } from './tls.ts';

const config = loadConfig();
const server = await startServer(config);
console.log(`Korvane Entwicklungs-Server läuft auf ${server.origin} (API ${server.origin}/api)`);
console.log(`Daten: ${config.dataDir}`);
if (config.tls) console.log(`Entwicklungs-CA: ${tlsFiles(config.tlsDir).ca}`);
if (server.standIns) {
  const o = server.standIns.origins;
  console.log(`Stand-ins: Discord-CDN ${o.discord} · Data Dragon ${o.ddragon} · CommunityDragon ${o.cdragon} · Karten-Dienst ${o.map} · Statistik ${o.stats}`);
}
console.log(`Simulator: ${config.simulator ? 'an' : 'aus'}`);

let stopping = false;
const stop = async (signal: string) => {
  if (stopping) return;
  stopping = true;
  console.log(`${signal} – Server wird beendet.`);
  await server.close();
  process.exit(0);
};
process.on('SIGINT', () => void stop('SIGINT'));
process.on('SIGTERM', () => void stop('SIGTERM'));
