// Hostile clients against nginx in front of the game service (deploy/nginx/), bounded in count and time:
// 500 connections sending their header a byte every two seconds and a stream of 50 MB header lines, from
// another address, while a player signs in and downloads. Every one of the player's requests is answered,
// each within 2 s; the service's memory is printed.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { GameService } from '../lib/game-service.js';
import { buildDir, panelHost, sleep } from '../lib/launcher.js';
import { Nginx, httpsRequest } from '../lib/nginx.js';

const SLOW = 500;
const FLOODS = 8;
const SECONDS = 20;
const player = { name: 'jogador', password: 'senha-do-jogador' };
const pack = Buffer.alloc(1 << 20, 7);

let data;
let service;
let nginx;

function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0);
  return { rss: kib('VmRSS'), peak: kib('VmHWM') };
}

before(async () => {
  mkdirSync(join(buildDir, 'e2e-nginx'), { recursive: true });
  data = mkdtempSync(join(buildDir, 'e2e-nginx', 'load-'));
  chmodSync(data, 0o755);
  writeFileSync(join(data, 'pack.pck'), pack);
  // The real password cost: sign-ins go through the hashing pool as in production.
  service = await GameService.start({ users: [player], filesDir: data, args: ['--password-cost', 'interactive'] });
  nginx = await Nginx.start({ servicePort: Number(new URL(service.base).port), filesDir: data });
});

after(async () => {
  await nginx?.stop();
  await service?.stop();
  if (data) rmSync(data, { recursive: true, force: true });
});

test(`${SLOW} slow connections and header floods leave a player's requests answered within 2 s`, async () => {
  const ca = readFileSync(nginx.certificate);
  const port = new URL(nginx.base).port;
  const attackers = spawn(process.execPath, [join(import.meta.dirname, '..', 'lib', 'hostile-clients.js'), port, SLOW, FLOODS, SECONDS], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let report = '';
  attackers.stdout.on('data', (d) => (report += d));
  const done = new Promise((r) => attackers.once('exit', r));
  try {
    await sleep(3000); // the slow connections are open by now
    const slowest = { ms: 0, what: '' };
    const failures = [];
    const check = (what, res, status) => {
      if (res.ms > slowest.ms) Object.assign(slowest, { ms: res.ms, what });
      if (res.status !== status) failures.push(`${what}: ${res.status}`);
    };
    let rounds = 0;
    const stopAt = Date.now() + (SECONDS - 6) * 1000;
    while (Date.now() < stopAt) {
      const signIn = await httpsRequest(`${nginx.base}/auth/login`, {
        ca,
        method: 'POST',
        timeout: 5000,
        headers: { 'Content-Type': 'application/json', 'x-frontend-host': panelHost },
        body: JSON.stringify({ name: player.name, passwd: player.password }),
      });
      check('sign-in', signIn, 200);
      const token = JSON.parse(signIn.body).token;
      const auth = { Authorization: `Bearer ${token}` };
      const file = await httpsRequest(`${nginx.base}/files/pack.pck`, { ca, headers: auth, timeout: 5000 });
      check('download', file, 200);
      assert.ok(file.body.equals(pack), 'the downloaded file differs');
      const range = await httpsRequest(`${nginx.base}/files/pack.pck`, { ca, headers: { ...auth, Range: 'bytes=65536-131071' }, timeout: 5000 });
      check('range', range, 206);
      check('profile', await httpsRequest(`${nginx.base}/auth/profile`, { ca, headers: auth, timeout: 5000 }), 200);
      rounds++;
      await sleep(250);
    }
    const stats = JSON.parse((await done, report.trim() || '{}'));
    const memory = memoryOf(service.child.pid);
    console.log(
      `load: ${rounds} rounds of sign-in + download + range + profile, slowest ${slowest.ms.toFixed(0)} ms (${slowest.what}), ` +
        `limit 2000 ms; hostile: ${stats.slowPeak} slow connections at once, ${stats.slowClosedByServer} closed by nginx, ` +
        `${stats.floods} floods (${(stats.floodBytes / 2 ** 20).toFixed(0)} MiB sent, answers ${JSON.stringify(stats.floodAnswers)}); ` +
        `service memory ${(memory.rss / 1024).toFixed(1)} MiB (peak ${(memory.peak / 1024).toFixed(1)} MiB)`,
    );
    assert.deepEqual(failures, []);
    assert.ok(rounds >= 5, `only ${rounds} rounds`);
    assert.ok(slowest.ms < 2000, `${slowest.what} took ${slowest.ms.toFixed(0)} ms`);
    // The attack really happened: the slow connections were held open together and the floods were sent.
    assert.ok(stats.slowPeak >= SLOW * 0.9, `only ${stats.slowPeak} slow connections at once`);
    assert.ok(stats.floods >= FLOODS, `only ${stats.floods} floods`);
  } finally {
    attackers.kill();
    await done;
  }
});
