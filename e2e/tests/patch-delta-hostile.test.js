// The road that fetches only what changed, in the real window against the reference game service when
// what it is sent is wrong: an index whose chunks run past the file, ranges answered with wrong bytes,
// a server that ignores ranges, the connection cut mid-patch (through a proxy that spoils the service's
// range answers), and the launcher killed mid-patch then started again. Each pack either comes right on
// this road or falls back with a log line; a pack's path only ever holds its old or its new bytes, and
// the version record is written only once every pack is right.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { buildManifest, manifestAddress, mismatchedFiles, publish, readVersionRecord, seededBytes as bytes } from '../lib/game-data.js';
import { GameService, pointRunAt } from '../lib/game-service.js';
import { HostileProxy } from '../lib/hostile-proxy.js';
import { DrivenHost, PlainHost, Run, waitFor } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
const KiB = 1024;
const PACK = 512 * KiB;

const appended = (old, seed) => Buffer.concat([old, bytes(24 * KiB, seed)]);
function rewritten(old, seed) {
  const out = Buffer.from(old);
  bytes(16 * KiB, seed).copy(out, 192 * KiB);
  return out;
}

// The last fine chunk of the index made longer: its chunks now run past the end of the file. The
// manifest names the index's new size and hash, as a publisher's faulty index would be named.
function pastTheEnd(index) {
  const out = Buffer.from(index);
  out.writeUInt16LE(out.readUInt16LE(out.length - 10) + 4096, out.length - 10);
  return out;
}

const packPath = (name) => `Velquo/data/${name}.pck`;
const filePath = (version, name) => `/files/${version}/${packPath(name)}`;
const indexPath = (version, name) => `/files/index/${version}/${packPath(name)}.cdcidx`;

// Each hostile case: how its pack changes, what is spoiled, and, when the host gives the road up, why
// and the road the pack then takes.
const cases = [
  {
    name: 'past-end',
    change: appended,
    index: pastTheEnd,
    why: /índice inválido no chunk \d+: chunks do índice não cobrem o chunk do manifesto/,
    then: (path) => new RegExp(`Iniciando atualização de ${path}`),
  },
  {
    name: 'wrong-bytes',
    change: rewritten,
    faults: (v, name) => ({ [filePath(v, name)]: { wrongBytes: true } }),
    why: /chunk \d+ \(offset=\d+\) montado não corresponde ao manifesto/,
    then: (path) => new RegExp(`Correção por partes de ${path} falhou, baixando o arquivo completo`),
  },
  {
    name: 'no-ranges',
    change: rewritten,
    faults: (v, name) => ({ [filePath(v, name)]: { ignoreRanges: true }, [indexPath(v, name)]: { ignoreRanges: true } }),
    why: /Erro ao baixar índice: o servidor não respondeu o intervalo pedido/,
    then: (path) => new RegExp(`Correção por partes de ${path} falhou, baixando o arquivo completo`),
  },
  // A dropped line: the rest of the range is asked for again, and the pack comes right on this road.
  { name: 'cut', change: rewritten, faults: (v, name) => ({ [filePath(v, name)]: { cutAfter: 8 * KiB, times: 1 } }), resumedAfter: 8 * KiB },
];

let data;
let service;
let proxy;
let run;
let host;
const manifests = {};
const contents = {};

const sha256 = (buffer) => createHash('sha256').update(buffer).digest('hex');

// Writes a version's packs and its manifest, whose files and indexes the launcher fetches through the
// proxy; `indexes` rewrites the index of the named packs after the builder made it.
async function writeVersion(version, content, indexes = {}) {
  contents[version] = content;
  for (const [path, body] of Object.entries(content)) {
    mkdirSync(dirname(join(data, version, path)), { recursive: true });
    writeFileSync(join(data, version, path), body);
  }
  const index = ['--index-dir', join(data, 'index', version), '--index-base-url', `${proxy.base}/files/index/${version}`];
  const out = await buildManifest(service, data, version, ['--chunk-size', '64K', ...index], `${proxy.base}/files/${version}`);
  const manifest = JSON.parse(readFileSync(out, 'utf8'));
  for (const [path, spoil] of Object.entries(indexes)) {
    const file = join(data, 'index', version, `${path}.cdcidx`);
    const spoiled = spoil(readFileSync(file));
    writeFileSync(file, spoiled);
    Object.assign(manifest.files.find((f) => f.path === path).index, { size: spoiled.length, hash: sha256(spoiled) });
  }
  writeFileSync(out, JSON.stringify(manifest));
  manifests[version] = manifest;
}

// Watches the installation while a run goes from `from` to `to`: every pack path holds `from`'s bytes,
// `to`'s bytes or nothing, and the version record says `to` only once every pack holds `to`'s bytes.
function watch(from, to) {
  const wrong = [];
  const allowed = (path) => new Set([sha256(contents[from][path]), sha256(contents[to][path])]);
  const hashes = Object.fromEntries(Object.keys(contents[to]).map((path) => [path, allowed(path)]));
  const look = () => {
    const recorded = readVersionRecord(run.project)?.version;
    for (const [path, want] of Object.entries(hashes)) {
      const file = join(run.project, path);
      if (!existsSync(file)) continue;
      const got = sha256(readFileSync(file));
      if (!want.has(got)) wrong.push(`${path} held other bytes`);
    }
    if (recorded === to && mismatchedFiles(run.project, manifests[to]).length > 0) wrong.push(`${to} recorded before every pack was right`);
  };
  const timer = setInterval(look, 40);
  timer.unref();
  return () => {
    clearInterval(timer);
    look();
    return wrong;
  };
}

before(async () => {
  data = mkdtempSync(join(tmpdir(), 'updater-e2e-delta-hostile-'));
  service = await GameService.start({ users: [player, operator], filesDir: data });
  proxy = await HostileProxy.start(service.base);
  const v1 = Object.fromEntries(cases.map((c, i) => [packPath(c.name), bytes(PACK, i + 1)]));
  await writeVersion('1.0.0', v1);
  await writeVersion(
    '1.1.0',
    Object.fromEntries(cases.map((c, i) => [packPath(c.name), c.change(v1[packPath(c.name)], 10 + i)])),
    Object.fromEntries(cases.filter((c) => c.index).map((c) => [packPath(c.name), c.index])),
  );
  await publish(service, operator, manifestAddress(service, '1.0.0'));
  run = pointRunAt(new Run(), service, { UPDATER_FILE_HOSTS: `${service.base};${proxy.base}` });
  host = await DrivenHost.start(run);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await proxy?.stop();
  await service?.stop();
  if (data) rmSync(data, { recursive: true, force: true });
});

test('hostile answers: each pack comes right or falls back with a log line, and nothing wrong takes its place', async () => {
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  await login.signIn(player.name, player.password);
  const home = new GameHome(host);
  await home.waitShown();
  await home.waitUpToDate('1.0.0', run.project);

  for (const c of cases) for (const [path, fault] of Object.entries(c.faults?.('1.1.0', c.name) ?? {})) proxy.misbehave(path, fault);
  const logMark = run.hostLog().length;
  const stop = watch('1.0.0', '1.1.0');
  await publish(service, operator, manifestAddress(service, '1.1.0'));
  await home.open();
  await home.waitUpToDate('1.1.0', run.project);
  assert.deepEqual(stop(), []);
  assert.deepEqual(mismatchedFiles(run.project, manifests['1.1.0']), []);

  const log = run.hostLog().slice(logMark);
  for (const c of cases.filter((c) => !c.why)) {
    const path = packPath(c.name);
    assert.match(log, new RegExp(`Correção por índice de ${path}: \\d+ bytes da instalação`), c.name);
    const [first, second] = proxy.requestsFor(filePath('1.1.0', c.name)).map((r) => /^bytes=(\d+)-(\d+)$/.exec(r.range ?? '')?.slice(1).map(Number));
    assert.deepEqual(second, [first[0] + c.resumedAfter, first[1]], `${c.name}: the rest of the range is asked for where it stopped`);
  }
  for (const c of cases.filter((c) => c.why)) {
    const path = packPath(c.name);
    const refused = log.match(new RegExp(`Correção por índice de ${path} não aplicada: (.*)`));
    assert.ok(refused, `${c.name}: the host log says the road was given up`);
    assert.match(refused[1], c.why, c.name);
    assert.match(log, c.then(path), c.name);
    assert.doesNotMatch(log, new RegExp(`Correção por índice de ${path}: `), c.name);
    assert.equal(existsSync(join(run.project, `${path}.patch`)), false, `${c.name}: no part file left`);
  }
});

test('the launcher killed mid-patch leaves the old pack and the old record, and the next start brings the new one on the same road', async () => {
  const name = 'cut';
  const path = packPath(name);
  await writeVersion('1.2.0', { ...contents['1.1.0'], [path]: rewritten(contents['1.1.0'][path], 30) });
  await host.stop();
  host = null;

  // The pack's range stops after a few bytes, with the connection kept open: the launcher is killed
  // while it waits for the rest.
  proxy.misbehave(filePath('1.2.0', name), { holdAfter: 4 * KiB, times: 1 });
  await publish(service, operator, manifestAddress(service, '1.2.0'));
  const stop = watch('1.1.0', '1.2.0');
  const plain = new PlainHost(run);
  try {
    await waitFor(() => proxy.holding.has(filePath('1.2.0', name)), { timeout: 60000, what: 'the pack\'s range under way' });
    assert.equal(existsSync(join(run.project, `${path}.patch`)), true, 'the patch was being written');
  } finally {
    plain.kill();
    await plain.exited;
  }
  assert.deepEqual(stop(), []);
  assert.equal(readVersionRecord(run.project).version, '1.1.0');
  assert.deepEqual(mismatchedFiles(run.project, manifests['1.1.0']), []);

  const again = watch('1.1.0', '1.2.0');
  host = await DrivenHost.start(run);
  const home = new GameHome(host);
  await home.waitShown();
  await home.waitUpToDate('1.2.0', run.project);
  assert.deepEqual(again(), []);
  assert.deepEqual(mismatchedFiles(run.project, manifests['1.2.0']), []);
  // The log is the new start's own.
  assert.match(run.hostLog(), new RegExp(`Correção por índice de ${path}: \\d+ bytes da instalação`));
  assert.equal(existsSync(join(run.project, `${path}.patch`)), false, 'the part file of the killed attempt is gone');
});
