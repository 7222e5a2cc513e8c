import { loadConfig } from '../config.ts';
import { openDatabase } from '../db/index.ts';
import { issueToken } from '../lib/auth.ts';
import { StartupError } from '../startup-error.ts';
import { seedWorld, DEMO_PLAYER_ID } from '../world/seed.ts';
import { worldSize } from '../world/crowd.ts';

// Prints a fresh app token for a player (default: the demo player) of the server's database.
const config = loadConfig();
const id = process.argv[2] || DEMO_PLAYER_ID;
if (!/^\d{1,24}$/.test(id)) {
  console.error('Aufruf: npm run token -- [discord_id]');
  process.exit(2);
}
let db: ReturnType<typeof openDatabase>;
try {
  db = openDatabase(config.dataDir);
} catch (e) {
  if (!(e instanceof StartupError)) throw e;
  console.error(e.message);
  process.exit(1);
}
seedWorld(db, config.seed, Date.now(), worldSize(config.world));
if (!db.prepare('SELECT 1 FROM users WHERE discord_id = ?').get(id)) {
  console.error(`Unbekannter Spieler: ${id}`);
  process.exit(1);
}
console.log(issueToken(db, id));
db.close();
