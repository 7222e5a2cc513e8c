import { loadConfig } from '../config.ts';
import { ensureDevCa } from '../tls.ts';

// Creates the development CA and the loopback server certificate if they are missing.
const f = ensureDevCa(loadConfig().tlsDir);
console.log(f.ca);
