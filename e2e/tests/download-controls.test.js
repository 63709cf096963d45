// The download controls of the home screen's header in the real window, against the reference game
// service: the total speed limit holds over all parallel downloads (measured in the bytes the launcher
// writes), and a pause stops the downloads, outlives a restart, and resumes each file from its part.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { gameVersion, publish } from '../lib/game-data.js';
import { GameService, pointRunAt } from '../lib/game-service.js';
import { DrivenHost, Run, sleep, waitFor } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
const MB = 1e6;
// The limit's megabyte is the screen's (1024 x 1024 bytes).
const MiB = 1048576;
const FILES = 8;
const FILE_SIZE = 3 * MB;

let data;
let service;
let manifestUrl;

// Bytes the launcher has written into the game folder so far: finished files and parts alike.
function bytesOnDisk(project) {
  const walk = (dir) =>
    existsSync(dir)
      ? readdirSync(dir, { withFileTypes: true }).reduce(
          (n, e) => n + (e.isDirectory() ? walk(join(dir, e.name)) : statSync(join(dir, e.name)).size),
          0,
        )
      : 0;
  return walk(join(project, 'Velquo'));
}

function recordedVersion(project) {
  try {
    return JSON.parse(readFileSync(join(project, '.appconfig', 'version.json'), 'utf8')).version;
  } catch {
    return null;
  }
}

// Signs in and waits for the home screen.
async function signedIn(host) {
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  await login.signIn(player.name, player.password);
  const home = new GameHome(host);
  await home.waitShown();
  return home;
}

before(async () => {
  data = mkdtempSync(join(tmpdir(), 'updater-e2e-controls-'));
  service = await GameService.start({ users: [player, operator], filesDir: data });
  const files = {};
  for (let i = 0; i < FILES; i++) files[`Velquo/data/pack${i}.pck`] = randomBytes(FILE_SIZE);
  manifestUrl = await gameVersion(service, data, '1.0.0', files);
});

after(async () => {
  await service?.stop();
  if (data) rmSync(data, { recursive: true, force: true });
});

test('the download limit holds over all parallel downloads together and is kept across restarts', async () => {
  const run = pointRunAt(new Run(), service);
  let host;
  try {
    host = await DrivenHost.start(run);
    let home = await signedIn(host);
    await home.setDownloadLimit('5');
    await home.waitText('Limite: 5 MB/s');
    await host.stop();
    host = await DrivenHost.start(run);
    home = new GameHome(host);
    await home.waitShown();
    await home.waitText('Limite: 5 MB/s');

    // The launcher's own byte counts of the eight parallel downloads ("download-progress" of their one
    // host call), timed in the page as they arrive.
    await home.session.executeAsync(
      `const done = arguments[0];
       const h = window.__HOST__;
       const seen = (window.__counts = []);
       const handler = h.transformCallback((e) => seen.push([performance.now(), e.payload.downloaded]), false);
       h.invoke('__service', { service: 'Event', message: { cmd: 'listen', event: 'download-progress', windowLabel: h.metadata.currentWindow.label, handler } })
         .then(() => done(true), (e) => done(String(e)));`,
    );
    await publish(service, operator, manifestUrl);
    await waitFor(() => recordedVersion(run.project) === '1.0.0', { timeout: 60000, what: 'the install' });
    // The rate between 3 MB and 21 MB received, away from the start and the last files' ends.
    const counts = (await home.session.execute('return window.__counts;')).filter(([, b]) => b >= 3 * MB && b <= 21 * MB);
    const [[t0, b0], [t1, b1]] = [counts[0], counts.at(-1)];
    const rate = ((b1 - b0) / (t1 - t0)) * 1000;
    assert.ok(counts.length > 5 && Math.abs(rate - 5 * MiB) <= 0.1 * 5 * MiB, `measured ${(rate / MiB).toFixed(2)} MB/s against a limit of 5 MB/s`);
  } finally {
    await host?.stop();
    run.dispose();
  }
});

test('a pause stops the downloads within a second, outlives a restart, and resumes each file from its part', async () => {
  const run = pointRunAt(new Run(), service);
  let host;
  try {
    host = await DrivenHost.start(run);
    // Slow enough to pause half way, from the first byte (the version is published: the home screen
    // starts the install as it opens).
    const limited = await new LoginScreen(host).open().then((login) => login.invoke('set_download_limit', { bytesPerSecond: 4 * MiB }));
    assert.equal(limited.ok, true, limited.error);
    await publish(service, operator, manifestUrl);
    let home = await signedIn(host);
    await home.waitText('Limite: 4 MB/s');
    await waitFor(() => bytesOnDisk(run.project) >= 8 * MB, { timeout: 60000, interval: 50, what: '8 MB written' });
    await home.click('Pausar download');
    const pausedAt = performance.now();
    await home.waitText('Continuar download');
    await sleep(Math.max(0, 1000 - (performance.now() - pausedAt)));
    const atPause = bytesOnDisk(run.project);
    await sleep(2000);
    assert.equal(bytesOnDisk(run.project), atPause, 'nothing arrives a second after the pause');
    assert.ok(atPause < FILES * FILE_SIZE, 'the pause came before the end');

    // Quit and open again: still paused, nothing more arrives until "Continuar download".
    await host.stop();
    host = await DrivenHost.start(run);
    home = new GameHome(host);
    await home.waitShown();
    await home.waitText('Continuar download');
    await sleep(1500);
    assert.equal(bytesOnDisk(run.project), atPause, 'still paused after the restart');
    await home.setDownloadLimit('0');
    await home.click('Continuar download');
    await waitFor(() => recordedVersion(run.project) === '1.0.0', { timeout: 60000, interval: 100, what: 'the install after the pause' });
    await home.waitText('Jogo atualizado!! v1.0.0');
    // Each file that had a part went on from it with a range request, and arrived whole and verified.
    const resumed = run.hostLog().match(/Retomando download de .* a partir de \d+ bytes/g) ?? [];
    assert.ok(resumed.length > 0, 'parts were continued with range requests');
    assert.doesNotMatch(run.hostLog(), /Servidor não retomou o download/);
    assert.match(run.hostLog(), /Downloads retomados/);
  } finally {
    await host?.stop();
    run.dispose();
  }
});
