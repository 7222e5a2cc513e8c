import { loadConfig } from '../config.ts';
import { tlsFiles } from '../tls.ts';

// Prints where the development CA certificate lives (it may not exist before the first start).
console.log(tlsFiles(loadConfig().tlsDir).ca);
