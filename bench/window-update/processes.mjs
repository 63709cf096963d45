// The launcher's processes as the window benchmarks watch them: which they are, their CPU time and
// their memory. bench.mjs of this folder and bench/scale's window mode use it.
import { readFileSync } from 'node:fs';

// Resident memory now and at its peak (VmHWM), in bytes.
export function status(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/status`, 'utf8');
    const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0);
    return { rss: kib('VmRSS') * 1024, hwm: kib('VmHWM') * 1024 };
  } catch {
    return { rss: 0, hwm: 0 };
  }
}

// Proportional set size: each shared page split between the processes that map it, so the sum over a
// process tree counts a shared library once (the RSS sum counts it in every process).
export function pss(pid) {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0) * 1024;
  } catch {
    return 0;
  }
}

// The launcher WebKitWebDriver started (its child named "updater").
export function launcherPid(host) {
  const children = readFileSync(`/proc/${host.driver.pid}/task/${host.driver.pid}/children`, 'utf8').split(' ').filter(Boolean);
  return Number(children.find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'updater'));
}

// CPU seconds (user + system) of the launcher, of each web engine process it started, and of the service.
export function cpuSeconds(pids) {
  const out = {};
  for (const [name, pid] of Object.entries(pids)) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
      out[name] = (Number(fields[11]) + Number(fields[12])) / 100;
    } catch {
      out[name] = 0;
    }
  }
  return out;
}

// The launcher's own processes: the host and the web engine's processes it started, by their role.
const ROLES = { WebKitWebProces: 'web engine', WebKitNetworkPr: 'network process' };
export function launcherTree(launcher) {
  const pids = { host: launcher };
  for (const pid of readFileSync(`/proc/${launcher}/task/${launcher}/children`, 'utf8').split(' ').filter(Boolean)) {
    const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    pids[ROLES[name] ?? name] = Number(pid);
  }
  return pids;
}

// CPU seconds of each process between two cpuSeconds() readings.
export function cpuSpent(before, after) {
  return Object.fromEntries(Object.keys(after).map((name) => [name, after[name] - (before[name] ?? 0)]));
}

export const sum = (values) => values.reduce((a, b) => a + b, 0);
export const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;

// The peaks of the launcher's memory while it runs, sampled every 50 ms: the host's RSS, the tree's RSS
// and PSS (every 250 ms: reading smaps walks the page tables); stop() adds each process's own peak.
export class MemoryWatch {
  constructor(launcher) {
    this.launcher = launcher;
    this.host = 0;
    this.tree = 0;
    this.treePss = 0;
    let samples = 0;
    this.timer = setInterval(() => {
      const pids = Object.values(launcherTree(launcher));
      this.host = Math.max(this.host, status(launcher).rss);
      this.tree = Math.max(this.tree, sum(pids.map((p) => status(p).rss)));
      if (samples++ % 5 === 0) this.treePss = Math.max(this.treePss, sum(pids.map(pss)));
    }, 50);
  }

  // Returns {host, tree, treePss, each: {name: own peak RSS}}, in bytes.
  stop() {
    clearInterval(this.timer);
    const each = Object.fromEntries(Object.entries(launcherTree(this.launcher)).map(([name, p]) => [name, status(p).hwm]));
    return { host: Math.max(this.host, each.host), tree: this.tree, treePss: this.treePss, each };
  }
}
