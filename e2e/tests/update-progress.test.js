// What the status area tells during an install in the real window, against the bytes the launcher has
// on disk, through the faults a player meets: the file server going down mid-file and coming back, a
// connection cut in the middle of a range continuation, and a pause. Each scenario samples the status
// area and the game folder side by side and ends with totals that add up.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { FaultyFileServer } from '../lib/faulty-file-server.js';
import { buildManifest, manifestAddress, publish, seededBytes as bytes } from '../lib/game-data.js';
import { GameService, pointRunAt } from '../lib/game-service.js';
import { DrivenHost, Run, sleep, waitFor } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
const MiB = 1048576;
const RATE = 2 * MiB;
const BIG = 'Velquo/data/big.pck';
const VERSION = '1.0.0';

const content = {
  [BIG]: bytes(12 * MiB, 1),
  'Velquo/data/small.pck': bytes(300 * 1024, 2),
  'Velquo/x64/readme.txt': Buffer.from('Velquo\n'),
};
const totalSize = Object.values(content).reduce((n, b) => n + b.length, 0);

let data;
let files;
let service;

// Bytes the launcher has written into the game folder so far: finished files and parts alike.
function bytesOnDisk(project) {
  const walk = (dir) =>
    existsSync(dir)
      ? readdirSync(dir, { withFileTypes: true }).reduce((n, e) => n + (e.isDirectory() ? walk(join(dir, e.name)) : statSync(join(dir, e.name)).size), 0)
      : 0;
  return walk(join(project, 'Velquo'));
}

// "1.5 MB" as the status area writes it (units of 1024), in bytes.
function parseSize(text) {
  const [value, unit] = text.split(' ');
  return Number(value) * 1024 ** ['B', 'KB', 'MB', 'GB'].indexOf(unit);
}

// The total line's bytes shown, or null while it shows none ("1 de 3 arquivos (4.5 MB de 12.3 MB)(36.6%)").
function shownBytes(total) {
  const m = /\((\S+ \S+) de (\S+ \S+)\)\(/.exec(total ?? '');
  return m ? parseSize(m[1]) : null;
}

// Samples the status area between two readings of the disk until `stop()`; each sample holds both.
function sampler(home, project) {
  const samples = [];
  let running = true;
  const done = (async () => {
    while (running) {
      const before = bytesOnDisk(project);
      const status = await home.statusArea();
      samples.push({ before, after: bytesOnDisk(project), status, shown: shownBytes(status?.total) });
      await sleep(250);
    }
  })();
  return { samples, stop: async () => ((running = false), await done) };
}

// Shown figures are the disk's, at most one progress step (1 MiB) and a render behind, and ahead of
// it by no more than the host's write buffer (256 KiB) holds.
function assertShownFollowsDisk(samples) {
  const slack = MiB + RATE * 0.5;
  for (const { before, after, shown } of samples) {
    if (shown === null) continue;
    assert.ok(shown <= after + 256 * 1024 + 0.01 * MiB, `shown ${shown} is ahead of the ${after} bytes on disk`);
    assert.ok(shown >= before - slack, `shown ${shown} lags the ${before} bytes on disk by more than a step`);
  }
}

async function installing(run) {
  const host = await DrivenHost.start(run);
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  const limited = await login.invoke('set_download_limit', { bytesPerSecond: RATE });
  assert.equal(limited.ok, true, limited.error);
  await login.signIn(player.name, player.password);
  const home = new GameHome(host);
  await home.waitShown();
  return { host, home };
}

async function finished(home, run) {
  await home.waitUpToDate(VERSION, run.project, 120000);
  const status = await home.statusArea();
  const all = `${(totalSize / MiB).toFixed(2).replace(/\.?0+$/, '')} MB`;
  assert.equal(status.total, `3 de 3 arquivos (${all} de ${all})(100.0%)`);
  assert.equal(bytesOnDisk(run.project), totalSize);
}

before(async () => {
  data = mkdtempSync(join(tmpdir(), 'updater-e2e-progress-'));
  files = await FaultyFileServer.start(data);
  service = await GameService.start({ users: [player, operator], filesDir: data });
  for (const [path, body] of Object.entries(content)) {
    mkdirSync(dirname(join(data, VERSION, path)), { recursive: true });
    writeFileSync(join(data, VERSION, path), body);
  }
  await buildManifest(service, data, VERSION, [], `${files.base}/${VERSION}`);
  await publish(service, operator, manifestAddress(service, VERSION));
});

after(async () => {
  await service?.stop();
  await files?.stop();
  if (data) rmSync(data, { recursive: true, force: true });
});

const scenarios = [
  {
    name: 'the file server goes down mid-file and comes back: the status says so and when it tries again',
    async during(home, run) {
      await waitFor(() => bytesOnDisk(run.project) >= 4 * MiB, { timeout: 60000, interval: 50, what: '4 MiB on disk' });
      await files.down();
      const atStop = bytesOnDisk(run.project);
      await waitFor(async () => (await home.statusArea())?.notice !== null, { timeout: 15000, what: 'the notice of the failed attempt' });
      await sleep(600);
      const status = await home.statusArea();
      assert.match(status.notice, /^Não foi possível conectar ao servidor de arquivos • (nova tentativa em \d+s|tentando novamente\.\.\.)$/);
      assert.equal(status.time, null, 'no time left while the server cannot be reached');
      assert.equal(status.file, BIG, 'the file in flight');
      assert.match(status.fileFigures, / \/ 12 MB \(/, 'with its own figures, not the batch call\'s');
      // The bytes the dropped attempt kept in its part are still counted.
      assert.ok(Math.abs(shownBytes(status.total) - bytesOnDisk(run.project)) <= 0.01 * MiB, `${status.total} against ${bytesOnDisk(run.project)} on disk`);
      assert.ok(bytesOnDisk(run.project) >= atStop - 0.01 * MiB);
      await home.saveScreenshot('progress/file-server-down.png');
      await sleep(5000);
      await files.up();
      await waitFor(async () => (await home.statusArea())?.notice === null, { timeout: 30000, what: 'the notice gone once bytes land' });
    },
  },
  {
    name: 'a connection cut mid-range: the total keeps every kept byte through both continuations',
    setup: () => files.misbehave(`/${VERSION}/${BIG}`, { cutAfter: 3 * MiB, cutRangeAfter: 3 * MiB, times: 2 }),
    async during(home, run, samples) {
      await waitFor(() => /a partir de \d+ bytes[\s\S]*a partir de \d+ bytes/.test(run.hostLog()), { timeout: 60000, what: 'two range continuations' });
      await home.saveScreenshot('progress/range-cut.png');
      return () => {
        // Never backwards: what the cut attempts kept stayed counted.
        const shown = samples.map((s) => s.shown).filter((b) => b !== null);
        for (let i = 1; i < shown.length; i++) assert.ok(shown[i] >= shown[i - 1], `the total fell from ${shown[i - 1]} to ${shown[i]}`);
        const ranges = files.requestsFor(`/${VERSION}/${BIG}`).map((r) => r.range);
        assert.deepEqual(ranges.slice(0, 3).map((r) => r?.replace(/\d+/, 'N') ?? null), [null, 'bytes=N-', 'bytes=N-']);
      };
    },
  },
  {
    name: 'paused: "Pausado" and no time left, the total at the bytes on disk; resumed: the install ends',
    async during(home, run) {
      await waitFor(() => bytesOnDisk(run.project) >= 4 * MiB, { timeout: 60000, interval: 50, what: '4 MiB on disk' });
      await home.click('Pausar download');
      await home.waitText('Continuar download');
      await sleep(1000);
      for (let i = 0; i < 4; i++) {
        const status = await home.statusArea();
        assert.equal(status.time, 'Pausado');
        assert.ok(Math.abs(shownBytes(status.total) - bytesOnDisk(run.project)) <= 0.01 * MiB, `${status.total} against ${bytesOnDisk(run.project)} on disk`);
        await sleep(300);
      }
      await home.saveScreenshot('progress/paused.png');
      await home.click('Continuar download');
    },
  },
];

for (const scenario of scenarios) {
  test(scenario.name, { timeout: 180000 }, async () => {
    files.behave();
    files.requests.length = 0;
    scenario.setup?.();
    const run = pointRunAt(new Run(), service, { UPDATER_FILE_HOSTS: `${service.base};${files.base}` });
    let host;
    let watch;
    try {
      let home;
      ({ host, home } = await installing(run));
      watch = sampler(home, run.project);
      const check = await scenario.during(home, run, watch.samples);
      await finished(home, run);
      await watch.stop();
      assertShownFollowsDisk(watch.samples);
      check?.();
      assert.ok(watch.samples.some((s) => s.status?.file === BIG && s.status.fileFigures?.includes(' / 12 MB (')), 'the big file shown in flight');
    } catch (error) {
      error.message += `\nhost log:\n${run.hostLog().split('\n').filter((l) => !l.includes('Lote') && l.length < 300).slice(-40).join('\n')}`;
      throw error;
    } finally {
      await watch?.stop().catch(() => null);
      await host?.stop();
      run.dispose();
    }
  });
}
