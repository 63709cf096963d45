// COUNT simultaneous sign-ins against the game service, then the same storm with clients that retry after
// a 503 as its Retry-After says. Prints latencies, answers and the services' peak memory, and gives them
// back for the side-by-side table of run.sh. With several instances the sign-ins go to each in turn, as
// nginx's round robin sends them.
//   node storm.mjs LABEL BASE[,BASE...] PID[,PID...] USERS COUNT
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const panel = JSON.parse(readFileSync(new URL('../../config/settings.json', import.meta.url), 'utf8')).panelHost;

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function peakMiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmHWM:\s+(\d+) kB/m.exec(status)[1]) / 1024;
}

const fmt = (v) => v.toFixed(0).padStart(6);

export async function storm({ label, bases, pids, users, count }) {
  const signIn = async (i) => {
    const started = performance.now();
    const res = await fetch(`${bases[i % bases.length]}/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'x-frontend-host': panel },
      body: JSON.stringify({ name: `bench${i % users}`, passwd: `bench-password-${i % users}` }),
    });
    await res.text();
    return { status: res.status, ms: performance.now() - started, retryAfter: Number(res.headers.get('retry-after') ?? 1) };
  };
  console.log(`-- ${label}`);

  // Reference: one sign-in at a time.
  const alone = [];
  for (let i = 0; i < 5; i++) alone.push((await signIn(i)).ms);
  const aloneP50 = percentile(alone, 50);
  console.log(`  one sign-in alone                 p50 ${fmt(aloneP50)} ms`);

  const once = await Promise.all(Array.from({ length: count }, (_, i) => signIn(i).catch(() => ({ status: 0, ms: NaN }))));
  const by = (s) => once.filter((r) => r.status === s);
  const answered = once.filter((r) => r.status > 0);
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
        const r = await signIn(i).catch(() => ({ status: 0 }));
        if (r.status === 200) return performance.now() - t0;
        if (r.status !== 503) break;
        await new Promise((ok) => setTimeout(ok, r.retryAfter * 1000 * (0.5 + Math.random())));
      }
      return NaN;
    }),
  );
  const done = times.filter((t) => !Number.isNaN(t));
  console.log(`  ${count} at once, retrying after 503: ${done.length} signed in (target ${count}), the last after ${fmt(Math.max(...done))} ms; p50 ${fmt(percentile(done, 50))} ms   p99 ${fmt(percentile(done, 99))} ms`);
  const peaks = pids.map(peakMiB);
  const peak = peaks.reduce((a, b) => a + b, 0);
  console.log(`  peak memory                       ${fmt(peak)} MiB${pids.length > 1 ? ` (${peaks.map((p) => p.toFixed(0)).join(' + ')})` : ''}   (target < 512 MiB)`);
  return {
    label, answered: answered.length, signedIn: ok.length, p50: percentile(all, 50), p99: percentile(all, 99),
    retriedDone: done.length, retriedP50: percentile(done, 50), retriedP99: percentile(done, 99), peak,
  };
}

// The table of several runs, the first one the reference.
export function sideBySide(runs) {
  const [ref] = runs;
  console.log('\n-- side by side (ratio to the first run)');
  console.log(`  ${'run'.padEnd(44)}${'p50 ms'.padStart(14)}${'p99 ms'.padStart(14)}${'retried p99 ms'.padStart(16)}${'signed in'.padStart(12)}${'peak MiB'.padStart(14)}`);
  const cell = (v, r, w) => `${v.toFixed(0)} (${(v / r).toFixed(2)})`.padStart(w);
  for (const r of runs)
    console.log(`  ${r.label.slice(0, 43).padEnd(44)}${cell(r.p50, ref.p50, 14)}${cell(r.p99, ref.p99, 14)}${cell(r.retriedP99, ref.retriedP99, 16)}${String(r.retriedDone).padStart(12)}${cell(r.peak, ref.peak, 14)}`);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [label, bases, pids, users, count] = process.argv.slice(2);
  const result = await storm({ label, bases: bases.split(','), pids: pids.split(',').map(Number), users: Number(users), count: Number(count) });
  // For run.sh's table.
  if (process.env.BENCH_RESULT) (await import('node:fs')).writeFileSync(process.env.BENCH_RESULT, JSON.stringify(result));
}
