// The game update client in the real window against the reference game service and its small demo data:
// a fresh install, a patch to the next version, a repair by "Verificar Cliente", a launcher killed during
// an update, the game watch, and the game started with a saved account.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { buildManifest, manifestAddress, publish } from '../lib/game-data.js';
import { GameService, pointRunAt, toolsDir } from '../lib/game-service.js';
import { DrivenHost, PlainHost, Run, sleep, waitFor } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';

const execFileAsync = promisify(execFile);
const standIn = join(toolsDir, 'stand-in-client');
const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
const accounts = [
  { login: 'conta.principal', password: 'p@ss w&rd "1"', name: 'Heroi', artist: 'Mago', cover: '/img/faces/mago.png' },
  { login: 'conta.alt', password: 'outra', name: 'Sombra', artist: 'Arqueiro', cover: '/img/faces/arqueiro.png' },
  { login: 'conta.3', password: 'terceira', name: 'Curandeira', artist: 'Sacerdote', cover: '/img/faces/sacerdote.png' },
];
const INSTALL_TIMEOUT = 150000;

let data; // demo data: <version>/ folders and manifests/
let scratch; // records of the stand-in client
let service;
let run;
let host;
const manifests = {};

function sha256File(path) {
  return new Promise((ok, fail) => {
    const hash = createHash('sha256');
    createReadStream(path)
      .on('error', fail)
      .on('data', (d) => hash.update(d))
      .on('end', () => ok(hash.digest('hex')));
  });
}

// Paths of the manifest whose file in the project is missing or differs.
async function mismatches(manifest) {
  const bad = [];
  for (const file of manifest.files) {
    const p = join(run.project, file.path);
    if (!existsSync(p) || (await sha256File(p)) !== file.hash) bad.push(file.path);
  }
  return bad;
}

function versionRecord() {
  const p = join(run.project, '.appconfig', 'version.json');
  try {
    return JSON.parse(readFileSync(p, 'utf8'));
  } catch {
    return null;
  }
}

function waitRecordedVersion(version, what) {
  return waitFor(() => versionRecord()?.version === version, { timeout: INSTALL_TIMEOUT, interval: 250, what });
}

async function assertInstalled(version) {
  const manifest = manifests[version];
  assert.deepEqual(await mismatches(manifest), [], `files that do not match the ${version} manifest`);
  const record = versionRecord();
  assert.equal(record.version, version);
  assert.deepEqual(record.files, Object.fromEntries(manifest.files.map((f) => [f.path, f.hash])));
}

// Makes the service publish `version` of the demo data.
function publishVersion(version) {
  return publish(service, operator, manifestAddress(service, version));
}

// Game file answers the service printed since `mark` (an offset in its output), for one version's folder.
function servedSince(mark, version) {
  const prefix = `/files/${version}/`;
  return [...service.output.slice(mark).matchAll(/^game-service: served (.+) (whole|bytes=(\d+)-(\d+)) sent (\d+)$/gm)]
    .filter((m) => m[1].startsWith(prefix))
    .map((m) => ({
      path: m[1].slice(prefix.length),
      whole: m[2] === 'whole',
      offset: m[3] === undefined ? 0 : Number(m[3]),
      size: m[3] === undefined ? Number(m[5]) : Number(m[4]) - Number(m[3]) + 1,
      sent: Number(m[5]),
    }));
}

before(async () => {
  data = mkdtempSync(join(tmpdir(), 'updater-e2e-demo-'));
  scratch = mkdtempSync(join(tmpdir(), 'updater-e2e-records-'));
  await execFileAsync(join(toolsDir, 'demo-data', 'demo-data'), ['--out', data, '--small', '--client', standIn]);
  service = await GameService.start({ users: [player, operator], filesDir: data });
  for (const version of ['1.0.0', '1.1.0']) {
    const out = await buildManifest(service, data, version, ['--chunk-size', '64K', '--threads', '2']);
    manifests[version] = JSON.parse(readFileSync(out, 'utf8'));
  }
  await publishVersion('1.0.0');
  // The game client that the launcher starts records how it was started here.
  run = pointRunAt(new Run(), service, { STAND_IN_RECORD: join(scratch, 'launch-record.json') });
  host = await DrivenHost.start(run);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
  for (const dir of [data, scratch]) if (dir) rmSync(dir, { recursive: true, force: true });
});

test('a fresh project folder is brought to version 1.0.0, recorded in .appconfig/version.json', async () => {
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  // Saved game accounts, for the panel (and the screenshot) and a later game start.
  const saved = await login.invoke('update_accounts', { accounts: JSON.stringify(accounts) });
  assert.equal(saved.ok, true, saved.error);
  await login.signIn(player.name, player.password);

  const home = new GameHome(host);
  await home.waitShown();
  await waitRecordedVersion('1.0.0', 'version.json at 1.0.0');
  await assertInstalled('1.0.0');
  await home.waitText('Jogo atualizado!! v1.0.0');
  await waitFor(() => /Atualização concluída em [\d.]+s!/.test(run.hostLog()), { what: 'the end of the run in the log' });
  // This build has no manifest key: manifests are taken as they come, and the log says so once.
  assert.equal(run.hostLog().split('Sem chave de manifesto nesta compilação').length, 2);
  await waitFor(() => home.accountsShown(accounts.map((a) => a.name)), { what: 'the account faces' });
  await home.saveScreenshot('home.png');
});

test('version 1.1.0 patches files with few changed chunks, downloads the others, and only those bytes travel', async () => {
  const mark = service.output.length;
  await publishVersion('1.1.0');
  const home = await new GameHome(host).open();
  await waitRecordedVersion('1.1.0', 'version.json at 1.1.0');
  await assertInstalled('1.1.0');
  await home.waitText('Jogo atualizado!! v1.1.0');

  // The oracle: per file of 1.1.0, the chunks whose bytes differ from 1.0.0's file at the same place
  // (chunks are cut by content, so the two versions' chunks need not line up). A file that did not
  // shrink, with up to 30 % of them changed, travels as those ranges; a new, shrunk or mostly changed
  // file travels whole; an unchanged file does not travel.
  const old = new Map(manifests['1.0.0'].files.map((f) => [f.path, f]));
  const expected = [];
  let patched = 0;
  for (const file of manifests['1.1.0'].files) {
    const before = old.get(file.path);
    if (before?.hash === file.hash) continue;
    const oldBytes = before ? readFileSync(join(data, '1.0.0', file.path)) : Buffer.alloc(0);
    const newBytes = readFileSync(join(data, '1.1.0', file.path));
    const changed = file.chunks.filter(
      (c) => c.offset + c.size > oldBytes.length || !oldBytes.subarray(c.offset, c.offset + c.size).equals(newBytes.subarray(c.offset, c.offset + c.size)),
    );
    if (before && before.size <= file.size && changed.length <= 0.3 * file.chunks.length) {
      patched += 1;
      for (const c of changed) expected.push({ path: file.path, whole: false, offset: c.offset, size: c.size, sent: c.size });
    } else {
      expected.push({ path: file.path, whole: true, offset: 0, size: file.size, sent: file.size });
    }
  }
  assert.ok(patched >= 3, 'the demo data patches the big packs');
  const key = (s) => `${s.path} ${s.whole} ${s.offset}`;
  // A line is printed once its answer is over, which may be a moment after the client has it.
  await waitFor(() => servedSince(mark, '1.1.0').length >= expected.length, { what: 'the service lines' });
  const byKey = (a, b) => key(a).localeCompare(key(b));
  assert.deepEqual(servedSince(mark, '1.1.0').sort(byKey), expected.sort(byKey));
  const travelled = expected.reduce((n, s) => n + s.sent, 0);
  const total = manifests['1.1.0'].files.reduce((n, f) => n + f.size, 0);
  assert.ok(travelled < total / 10, `${travelled} of ${total} bytes travelled`);
});

test('"Verificar Cliente" repairs a corrupted file and brings back a deleted one', async () => {
  const manifest = manifests['1.1.0'];
  const corrupted = manifest.files.find((f) => f.path === 'Velquo/data/world.pck');
  const deleted = manifest.files.find((f) => f.path === 'Velquo/interfaces/new_icons.dat');
  writeFileSync(join(run.project, corrupted.path), Buffer.alloc(corrupted.size, 0x5a));
  rmSync(join(run.project, deleted.path));
  const mark = run.hostLog().length;

  const home = await new GameHome(host).open();
  await waitFor(() => run.hostLog().slice(mark).includes('Sistema verificado e atualizado em'), { what: 'the opening run' });
  await home.startFullVerification();
  await waitFor(() => run.hostLog().slice(mark).includes('Verificação completa finalizada em'), {
    timeout: INSTALL_TIMEOUT,
    what: 'the end of the verification',
  });
  assert.doesNotMatch(run.hostLog().slice(mark), /Erro na verificação/);
  await assertInstalled('1.1.0');
  await waitFor(() => home.clickButton('Fechar'), { what: 'the dialog\'s "Fechar"' });
});

test('a launcher killed during an update finishes it when started again', async () => {
  await host.stop();
  host = null;
  // Nothing installed: the whole of 1.1.0 is to be fetched.
  rmSync(join(run.project, 'Velquo'), { recursive: true, force: true });
  rmSync(join(run.project, '.appconfig', 'version.json'), { force: true });

  const plain = new PlainHost(run);
  try {
    await waitFor(() => run.hostLog().includes('Download completo: '), {
      timeout: INSTALL_TIMEOUT,
      interval: 20,
      what: 'the first downloaded file',
    });
  } finally {
    plain.kill();
  }
  await plain.exited;
  assert.equal(versionRecord(), null, 'the update was under way when the launcher was killed');
  assert.notDeepEqual(await mismatches(manifests['1.1.0']), [], 'files were still missing');

  host = await DrivenHost.start(run);
  await new GameHome(host).waitShown();
  await waitRecordedVersion('1.1.0', 'version.json at 1.1.0 after the restart');
  await assertInstalled('1.1.0');
});

test('clicking a saved account starts the game client with its login and password', async () => {
  const record = join(scratch, 'launch-record.json');
  rmSync(record, { force: true });
  const home = await new GameHome(host).open();
  await waitFor(() => home.accountsShown([accounts[0].name]), { what: 'the account face' });
  assert.ok(await home.clickAccount(accounts[0].name));
  await waitFor(() => existsSync(record), { what: 'the game client\'s record' });
  const { args, cwd } = JSON.parse(readFileSync(record, 'utf8'));
  assert.deepEqual(args, ['startbypatcher', `user:${accounts[0].login}`, `pwd:${accounts[0].password}`, 'game:cpw', 'console:1', 'nocheck']);
  assert.equal(cwd, join(run.project, 'Velquo', 'x64'));
});

test('at rest the home screen asks the host nothing; an account list written meanwhile shows at once', async () => {
  const mark = run.hostLog().length;
  const home = await new GameHome(host).open();
  await waitFor(() => run.hostLog().slice(mark).includes('Sistema verificado e atualizado em'), { what: 'the opening run' });
  await home.waitText('Jogo atualizado!! v1.1.0');
  // The watch's first cycle runs beside the opening run and, on a loaded machine, may end after it.
  await sleep(3000);
  await home.countHostMessages();
  await sleep(3000);
  assert.deepEqual(await home.hostMessages(), {}, 'messages to the host at rest');

  // Another program (or a second window) writes the list: the host's watch tells the panel.
  const written = [...accounts, { login: 'outra', password: 'senha-outra', name: 'Escrita', artist: '' }];
  writeFileSync(join(run.project, '.appconfig', 'accounts.json'), JSON.stringify(written, null, 2));
  await waitFor(() => home.accountsShown(['Escrita']), { timeout: 5000, what: 'the account written meanwhile' });
  assert.deepEqual(await home.hostMessages(), { load_from_file: 1 });
  writeFileSync(join(run.project, '.appconfig', 'accounts.json'), JSON.stringify(accounts, null, 2));
});

test('the game watch blocks the update while the game client runs, and the update follows its end', async () => {
  // A running game client, as the launcher's process check sees one: by its image name.
  const clientDir = mkdtempSync(join(scratch, 'client-'));
  const client = join(clientDir, 'elementclient_64.exe');
  copyFileSync(standIn, client);
  const clientRecord = join(clientDir, 'record.json');
  const game = spawn(client, [], {
    cwd: clientDir,
    env: { ...process.env, STAND_IN_STAY_SECONDS: '300', STAND_IN_RECORD: clientRecord },
    stdio: 'ignore',
  });
  const ended = new Promise((ok) => game.once('exit', ok));
  try {
    await waitFor(() => existsSync(clientRecord), { what: 'the game client running' });
    const serviceMark = service.output.length;
    const logMark = run.hostLog().length;
    await publishVersion('1.0.0');
    const home = await new GameHome(host).open();
    await home.waitText('v1.1.0 → v1.0.0');
    await waitFor(() => home.dialogShown('Jogo em Execução'), { timeout: 15000, what: 'the game-running dialog' });
    await home.waitText('Por favor, feche o jogo antes de iniciar a atualização.');
    // "OK" closes it; the next watch cycle opens it again while the game runs. A press that a cycle
    // overtakes (the dialog opens again at once: the screen's first cycle can come just after the
    // opening showed the dialog) is pressed again.
    await waitFor(async () => (await home.pressAndSeeClosed('OK', 'Jogo em Execução')) === true, {
      timeout: 10000,
      what: '"OK" closing the game-running dialog',
    });
    await waitFor(() => home.dialogShown('Jogo em Execução'), { timeout: 15000, what: 'the dialog again' });
    assert.equal(versionRecord().version, '1.1.0');
    assert.deepEqual(servedSince(serviceMark, '1.0.0'), [], 'nothing is fetched while the game runs');
    assert.doesNotMatch(run.hostLog().slice(logMark), /=== Iniciando processo de atualização ===/);

    game.kill('SIGKILL');
    await ended;
    await waitRecordedVersion('1.0.0', 'version.json at 1.0.0 once the game ended');
    await assertInstalled('1.0.0');
    await waitFor(async () => !(await home.dialogShown('Jogo em Execução')), { what: 'the dialog gone' });
  } finally {
    if (game.exitCode === null && game.signalCode === null) game.kill('SIGKILL');
  }
});
