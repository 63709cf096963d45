// Window benchmarks, each beside a reference measured in the same run:
//  1. process start to the UI's first paint, against a minimal WebKitGTK window showing an empty page;
//  2. page-to-host round trip of a tiny command (p50, p99), against a page-internal MessageChannel hop;
//  3. throughput of 1 MiB `read_file_chunk` reads from the page, against parsing the same JSON in the page.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { DrivenHost, Run, hostBinary } from '../../e2e/lib/launcher.js';
import { HomeScreen } from '../../e2e/pages/home.js';

const minimalBinary = process.env.MINIMAL_WINDOW_BIN || join(hostBinary, '..', '..', 'bench', 'minimal_window');
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
const ms = (x) => `${x.toFixed(2)} ms`;

function timeToFirstPaint(binary, run, env) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn(binary, [], { cwd: run.project, env: run.env(env), stdio: ['ignore', 'pipe', 'ignore'] });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${binary}: no first paint within 30 s`));
    }, 30000);
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('first-paint')) {
        const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
        clearTimeout(timer);
        child.kill('SIGKILL');
        child.once('exit', () => resolve(elapsed));
      }
    });
  });
}

async function firstPaint() {
  const launcher = [];
  const minimal = [];
  const run = new Run();
  try {
    // One unmeasured start of each warms the file cache; then they alternate.
    await timeToFirstPaint(hostBinary, run, { UPDATER_REPORT_FIRST_PAINT: '1' });
    await timeToFirstPaint(minimalBinary, run, {});
    for (let i = 0; i < ROUNDS; i++) {
      launcher.push(await timeToFirstPaint(hostBinary, run, { UPDATER_REPORT_FIRST_PAINT: '1' }));
      minimal.push(await timeToFirstPaint(minimalBinary, run, {}));
    }
  } finally {
    run.dispose();
  }
  const l = median(launcher);
  const m = median(minimal);
  console.log(`first paint (median of ${ROUNDS}): launcher ${ms(l)}, minimal WebKitGTK window ${ms(m)}, ratio ${(l / m).toFixed(2)} (target <= 1.3)`);
}

async function bridge() {
  const run = new Run();
  const host = await DrivenHost.start(run, { screenshots: false });
  try {
    const page = await new HomeScreen(host).open();
    await page.session.setScriptTimeout(120000);
    const rt = await page.session.executeAsync(`
      const done = arguments[0];
      (async () => {
        const h = window.__HOST__;
        const hop = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
        const host = [], ref = [];
        for (let i = 0; i < 100; i++) await h.invoke('get_project_dir', {});
        for (let i = 0; i < 2000; i++) {
          let t = performance.now(); await h.invoke('get_project_dir', {}); host.push(performance.now() - t);
          t = performance.now(); await hop(); ref.push(performance.now() - t);
        }
        done({ host, ref });
      })().catch((e) => done({ error: String(e) }));`);
    if (rt.error) throw new Error(rt.error);
    const p50 = pct(rt.host, 50);
    const p99 = pct(rt.host, 99);
    console.log(
      `round trip of get_project_dir (2000 calls): p50 ${ms(p50)}, p99 ${ms(p99)} (target p99 < 5 ms); ` +
        `page MessageChannel hop p50 ${ms(pct(rt.ref, 50))}, p99 ${ms(pct(rt.ref, 99))}`,
    );

    const size = 1 << 20;
    const data = Buffer.alloc(size);
    for (let i = 0; i < size; i++) data[i] = (i * 131) & 255;
    writeFileSync(join(run.project, 'chunk.bin'), data);
    const tp = await page.session.executeAsync(`
      const [size, done] = arguments;
      (async () => {
        const h = window.__HOST__;
        const reads = 20;
        await h.invoke('read_file_chunk', { path: 'chunk.bin', offset: 0, size });
        let t = performance.now();
        for (let i = 0; i < reads; i++) {
          const bytes = await h.invoke('read_file_chunk', { path: 'chunk.bin', offset: 0, size });
          if (bytes.length !== size) throw new Error('short read ' + bytes.length);
        }
        const hostMs = (performance.now() - t) / reads;
        const text = JSON.stringify(Array.from({ length: size }, (_, i) => (i * 131) & 255));
        t = performance.now();
        for (let i = 0; i < reads; i++) JSON.parse(text);
        done({ hostMs, parseMs: (performance.now() - t) / reads });
      })().catch((e) => done({ error: String(e) }));`, size);
    if (tp.error) throw new Error(tp.error);
    const mibps = (x) => `${(1000 / x).toFixed(1)} MiB/s`;
    console.log(
      `read_file_chunk 1 MiB from the page: ${ms(tp.hostMs)} per call (${mibps(tp.hostMs)}); ` +
        `JSON.parse of the same array in the page ${ms(tp.parseMs)} (${mibps(tp.parseMs)}); ratio ${(tp.hostMs / tp.parseMs).toFixed(2)}`,
    );
  } finally {
    await host.stop();
    run.dispose();
  }
}

await firstPaint();
await bridge();
