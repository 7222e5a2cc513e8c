// Memory of a program with all its child processes (the web view's helpers), read from /proc.
import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

function children(pid) {
  const out = [];
  try {
    for (const t of readdirSync(`/proc/${pid}/task`)) {
      try {
        const kids = readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').trim();
        if (kids) out.push(...kids.split(/\s+/).map(Number));
      } catch {}
    }
  } catch {}
  return out;
}

/** The process and every descendant. */
export function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...children(all[i]));
  return all;
}

/** RSS and PSS in KiB summed over the tree; `pssByName` splits the PSS by process name. */
export function memoryKiB(pid) {
  let rss = 0;
  let pss = 0;
  const pssByName = {};
  const pids = tree(pid);
  for (const p of pids) {
    try {
      const roll = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const own = Number(roll.match(/^Pss:\s+(\d+)/m)[1]);
      rss += Number(roll.match(/^Rss:\s+(\d+)/m)[1]);
      pss += own;
      const name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      pssByName[name] = (pssByName[name] ?? 0) + own;
    } catch {}
  }
  return { rss, pss, pssByName, processes: pids.length };
}

/** CPU time (utime + stime, in clock ticks) of every process of the tree, by pid. */
export function cpuTicks(pid) {
  const ticks = new Map();
  for (const p of tree(pid)) {
    try {
      // The command name in parentheses may hold blanks; the fields after it are fixed.
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks.set(p, Number(fields[11]) + Number(fields[12]));
    } catch {}
  }
  return ticks;
}

const TICKS_PER_SECOND = 100;

/**
 * Share of one core that the tree used over `seconds` (1 = one core busy); processes started in
 * between count from zero.
 */
export async function cpuShare(pid, seconds) {
  const before = cpuTicks(pid);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const after = cpuTicks(pid);
  const elapsed = (performance.now() - t0) / 1000;
  let used = 0;
  for (const [p, t] of after) used += t - (before.get(p) ?? 0);
  return used / TICKS_PER_SECOND / elapsed;
}

/**
 * Memory once the page has settled: at least `minMs` after the call, then read every 500 ms until
 * three reads in a row stay within 2 MiB of each other (a page still loading or decoding grows),
 * or `maxMs` have passed. On a busy machine a fixed wait can catch a page half drawn.
 */
export async function settledMemory(pid, { minMs = 2500, maxMs = 20000 } = {}) {
  const start = Date.now();
  await sleep(minMs);
  const reads = [memoryKiB(pid)];
  while (Date.now() - start < maxMs) {
    await sleep(500);
    reads.push(memoryKiB(pid));
    const last = reads.slice(-3).map((r) => r.pss);
    if (last.length === 3 && Math.max(...last) - Math.min(...last) < 2048) break;
  }
  return reads[reads.length - 1];
}

/** Ends the program and the helpers it started (they would keep writing into temporary folders). */
export async function endTree(child) {
  const pids = tree(child.pid);
  child.kill('SIGTERM');
  await new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', r)));
  for (const p of pids) {
    try {
      process.kill(p, 'SIGKILL');
    } catch {}
  }
  await sleep(300);
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const ARENA = 64 * 1024 * 1024;

/**
 * PSS in KiB of one process split by kind of mapping, to see which allocator holds what grows:
 * glibc's main heap, glibc's thread arenas (anonymous, 64 MiB aligned: the C libraries, Mesa's
 * software renderer, fonts), the engine's own anonymous regions (JavaScript heap, libpas), shared
 * memory (the bitmaps handed to the UI process), code and data of libraries, and other files.
 */
export function pssByMapping(pid) {
  const kinds = { heap: 0, arenas: 0, anon: 0, shared: 0, libraries: 0, files: 0 };
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return kinds;
  }
  let kind = null;
  for (const line of text.split('\n')) {
    const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \d+\s*(.*)$/);
    if (head) {
      const [, start, , path] = head;
      if (path === '[heap]') kind = 'heap';
      else if (path.startsWith('/memfd:') || path.startsWith('/dev/shm') || path.startsWith('/SYSV') || path.startsWith('/dev/dri')) kind = 'shared';
      else if (/\.so(\.|$)/.test(path)) kind = 'libraries';
      else if (path.startsWith('/')) kind = 'files';
      else if (path === '' && Number(BigInt(`0x${start}`) % BigInt(ARENA)) === 0) kind = 'arenas';
      else kind = 'anon';
      continue;
    }
    const pss = line.match(/^Pss:\s+(\d+)/);
    if (pss && kind) kinds[kind] += Number(pss[1]);
  }
  return kinds;
}
