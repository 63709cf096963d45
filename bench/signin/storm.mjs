// 200 simultaneous sign-ins against the game service at BASE, then the same storm with clients that
// retry after a 503 as its Retry-After says. Prints latencies, answers and the service's peak memory.
//   node storm.mjs BASE SERVICE_PID USERS COUNT
import { readFileSync } from 'node:fs';

const [base, pid, users, count] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4]), Number(process.argv[5])];
const panel = JSON.parse(readFileSync(new URL('../../config/settings.json', import.meta.url), 'utf8')).panelHost;

async function signIn(i) {
  const started = performance.now();
  const res = await fetch(`${base}/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'x-frontend-host': panel },
    body: JSON.stringify({ name: `bench${i % users}`, passwd: `bench-password-${i % users}` }),
  });
  await res.text();
  return { status: res.status, ms: performance.now() - started, retryAfter: Number(res.headers.get('retry-after') ?? 1) };
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function peakMiB() {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmHWM:\s+(\d+) kB/m.exec(status)[1]) / 1024;
}

const fmt = (v) => v.toFixed(0).padStart(6);

// Reference: one sign-in at a time.
const alone = [];
for (let i = 0; i < 5; i++) alone.push((await signIn(i)).ms);
const aloneP50 = percentile(alone, 50);
console.log(`  one sign-in alone                 p50 ${fmt(aloneP50)} ms`);

const storm = await Promise.all(Array.from({ length: count }, (_, i) => signIn(i).catch(() => ({ status: 0, ms: NaN }))));
const by = (s) => storm.filter((r) => r.status === s);
const answered = storm.filter((r) => r.status > 0);
const all = answered.map((r) => r.ms);
const ok = by(200).map((r) => r.ms);
console.log(`  ${count} at once: ${answered.length} answered (target ${count}), ${ok.length} signed in, ${by(503).length} told to retry (503)`);
console.log(`    every answer                    p50 ${fmt(percentile(all, 50))} ms   p99 ${fmt(percentile(all, 99))} ms`);
console.log(`    signed in                       p50 ${fmt(percentile(ok, 50))} ms   p99 ${fmt(percentile(ok, 99))} ms   (p50 ratio to one alone ${(percentile(ok, 50) / aloneP50).toFixed(1)})`);

// The same storm, each client retrying after a 503 as told, until all are signed in.
const t0 = performance.now();
const times = await Promise.all(
  Array.from({ length: count }, async (_, i) => {
    for (let tries = 0; tries < 100; tries++) {
      const r = await signIn(i);
      if (r.status === 200) return performance.now() - t0;
      if (r.status !== 503) break;
      await new Promise((ok) => setTimeout(ok, r.retryAfter * 1000 * (0.5 + Math.random())));
    }
    return NaN;
  }),
);
const done = times.filter((t) => !Number.isNaN(t));
console.log(`  ${count} at once, retrying after 503: ${done.length} signed in, the last after ${fmt(Math.max(...done))} ms; p50 ${fmt(percentile(done, 50))} ms   p99 ${fmt(percentile(done, 99))} ms`);
console.log(`  service peak memory               ${peakMiB().toFixed(0).padStart(6)} MiB   (target < 512 MiB)`);
