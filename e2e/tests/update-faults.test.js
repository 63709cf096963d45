// The update in the real window against a file server that misbehaves on purpose, and against the game
// service stopped: a file counts only once it is verified, a failed patch is fetched whole, a dropped
// download continues where it stopped, one file that never arrives right keeps the version unrecorded
// with the error box, "Tentar Novamente" finishes the job, and an unreachable service is told as such.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { FaultyFileServer } from '../lib/faulty-file-server.js';
import { buildManifest, manifestAddress, mismatchedFiles, publish, readVersionRecord, seededBytes as bytes } from '../lib/game-data.js';
import { GameService, pointRunAt } from '../lib/game-service.js';
import { DrivenHost, Run, waitFor } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
// Ten attempts with waits of 3 s x (n - 1) between them take 135 s before a file fails for good.
const FAILING_RUN_TIMEOUT = 240000;

const KiB = 1024;
const patchedV1 = bytes(640 * KiB, 1);
const patchedV2 = Buffer.from(patchedV1);
patchedV2[5 * 64 * KiB + 10] ^= 0xff; // one chunk of ten differs
const versions = {
  '1.0.0': { 'Velquo/data/patched.pck': patchedV1, 'Velquo/x64/readme.txt': Buffer.from('Velquo\n') },
  '1.1.0': {
    'Velquo/data/patched.pck': patchedV2,
    'Velquo/x64/readme.txt': Buffer.from('Velquo\n'),
    'Velquo/data/flaky.pck': bytes(200 * KiB, 2),
    'Velquo/data/cut.pck': bytes(1024 * KiB, 3),
    'Velquo/data/wrong.pck': bytes(100 * KiB, 4),
  },
};

let data;
let files;
let service;
let run;
let host;
const manifests = {};

const versionRecord = () => readVersionRecord(run.project);

const mismatches = (version) => mismatchedFiles(run.project, manifests[version]);

before(async () => {
  data = mkdtempSync(join(tmpdir(), 'updater-e2e-faults-'));
  files = await FaultyFileServer.start(data);
  service = await GameService.start({ users: [player, operator], filesDir: data });
  for (const [version, content] of Object.entries(versions)) {
    for (const [path, body] of Object.entries(content)) {
      mkdirSync(dirname(join(data, version, path)), { recursive: true });
      writeFileSync(join(data, version, path), body);
    }
    // The manifest is published by the service; the files come from the misbehaving server.
    const out = await buildManifest(service, data, version, ['--chunk-size', '64K'], `${files.base}/${version}`);
    manifests[version] = JSON.parse(readFileSync(out, 'utf8'));
  }
  await publish(service, operator, manifestAddress(service, '1.0.0'));
  run = pointRunAt(new Run(), service, { UPDATER_FILE_HOSTS: `${service.base};${files.base}` });
  host = await DrivenHost.start(run);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
  await files?.stop();
  if (data) rmSync(data, { recursive: true, force: true });
});

test('a misbehaving file server: only verified files count, and one that never arrives right leaves the version unrecorded', async () => {
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  await login.signIn(player.name, player.password);
  const home = new GameHome(host);
  await home.waitShown();
  await home.waitUpToDate('1.0.0', run.project);
  assert.deepEqual(mismatches('1.0.0'), []);

  const v = '/1.1.0/Velquo/data';
  files.misbehave(`${v}/patched.pck`, { noRanges: true }); // the patch's range comes back whole: fetched whole instead
  files.misbehave(`${v}/flaky.pck`, { status: 500, times: 2 });
  files.misbehave(`${v}/cut.pck`, { cutAfter: 300000, times: 1 });
  files.misbehave(`${v}/wrong.pck`, { wrongBytes: true });
  await publish(service, operator, manifestAddress(service, '1.1.0'));
  const mark = run.hostLog().length;
  await home.open();

  await waitFor(async () => (await home.errorBoxText()) !== null, { timeout: FAILING_RUN_TIMEOUT, interval: 500, what: 'the error box' });
  assert.equal(
    await home.errorBoxText(),
    'Não foi possível atualizar 1 arquivo de 4. Primeira falha: Velquo/data/wrong.pck: o arquivo recebido não corresponde ao manifesto (SHA-256 diferente).',
  );
  assert.equal(versionRecord().version, '1.0.0', 'no version record while a file is not verified');
  assert.equal(await home.versionLine(), 'v1.0.0 → v1.1.0');
  assert.deepEqual(mismatches('1.1.0'), ['Velquo/data/wrong.pck']);
  assert.equal(existsSync(join(run.project, 'Velquo/data/wrong.pck')), false, 'nothing known to be wrong at its path');
  const log = run.hostLog().slice(mark);
  assert.match(log, /Correção por partes de Velquo\/data\/patched\.pck falhou, baixando o arquivo completo/);
  assert.match(log, /Máximo de tentativas atingido para Velquo\/data\/wrong\.pck\. Falha permanente\./);
  // The dropped download went on from where it stopped.
  const cut = files.requestsFor(`${v}/cut.pck`);
  assert.equal(cut.length, 2);
  assert.match(cut[1].range ?? '', /^bytes=[1-9]\d*-$/);

  // The server behaves again: "Tentar Novamente" brings the last file and records the version.
  files.behave();
  await waitFor(() => home.clickButton('Tentar Novamente'), { what: '"Tentar Novamente"' });
  await home.waitUpToDate('1.1.0', run.project);
  assert.deepEqual(mismatches('1.1.0'), []);
  assert.deepEqual(versionRecord().files, Object.fromEntries(manifests['1.1.0'].files.map((f) => [f.path, f.hash])));
  assert.equal(await home.errorBoxText(), null);
});

test('with the game service stopped the screen says the server version could not be checked', async () => {
  await service.stop();
  service = null;
  const home = await new GameHome(host).open();
  await waitFor(async () => (await home.versionLine())?.startsWith('Não foi possível verificar a versão do servidor ('), {
    what: 'the version line saying why',
  });
  assert.match(await home.versionLine(), /• v1\.1\.0 instalada$/);
  assert.equal(versionRecord().version, '1.1.0');
  assert.deepEqual(mismatches('1.1.0'), []);
  assert.equal(await home.errorBoxText(), null);
});
