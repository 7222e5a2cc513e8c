import { loadConfig } from '../config.ts';
import { resetWorld, runningServer } from '../world/anchor.ts';
import { seedWorld, DEMO_PLAYER_ID, DEMO_PLAYER_NAME } from '../world/seed.ts';
import { worldSize } from '../world/crowd.ts';

// Rebuilds the demo world from its seed: the database is thrown away (accounts, sessions and
// messages included). Refuses while a server runs on the same data directory.
const config = loadConfig();
const pid = runningServer(config.dataDir);
if (pid !== null) {
  console.error(`Der Entwicklungs-Server läuft noch (PID ${pid}) auf ${config.dataDir}. Beende ihn zuerst.`);
  process.exit(1);
}
resetWorld(config.dataDir, config.seed, (db, seed, now) => seedWorld(db, seed, now, worldSize(config.world)));
console.log(`Demo-Welt neu aufgebaut in ${config.dataDir} (Seed ${config.seed}).`);
console.log(`Alle Sitzungen sind ungültig; \`npm --prefix server run token\` gibt ein neues Token für ${DEMO_PLAYER_NAME} (${DEMO_PLAYER_ID}).`);
