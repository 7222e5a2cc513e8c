import { loadConfig } from '../config.ts';
import { claimDataDir } from '../db/lock.ts';
import { StartupError } from '../startup-error.ts';
import { resetWorld } from '../world/anchor.ts';
import { seedWorld, DEMO_PLAYER_ID, DEMO_PLAYER_NAME } from '../world/seed.ts';
import { worldSize } from '../world/crowd.ts';

// Rebuilds the demo world from its seed: the database is thrown away (accounts, sessions and
// messages included). Holds the data directory while it works, so it is refused while a server
// runs there, and a server cannot start in the middle of it.
const config = loadConfig();
let release: () => void;
try {
  release = claimDataDir(config.dataDir, 'Der Reset');
} catch (e) {
  if (!(e instanceof StartupError)) throw e;
  console.error(e.message);
  process.exit(1);
}
try {
  resetWorld(config.dataDir, config.seed, (db, seed, now) => seedWorld(db, seed, now, worldSize(config.world)));
} finally {
  release();
}
console.log(`Demo-Welt neu aufgebaut in ${config.dataDir} (Seed ${config.seed}).`);
console.log(`Alle Sitzungen sind ungültig; \`npm --prefix server run token\` gibt ein neues Token für ${DEMO_PLAYER_NAME} (${DEMO_PLAYER_ID}).`);
