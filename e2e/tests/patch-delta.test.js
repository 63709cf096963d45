// The update in the real window against the reference game service, on the road that fetches only what
// changed: five packs, each changed in one of the ways game archives change between versions (bytes
// appended, an insertion near the start, scattered rewrites, a region replaced, members reordered), are
// rebuilt from the installed copies plus a few ranges; the host log says how many bytes came from the
// installation and how many from the network; an index that does not match its manifest falls back to
// the fixed-place patch; "Verificar Cliente" repairs a damaged pack on the same road.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { buildManifest, manifestAddress, mismatchedFiles, publish, readVersionRecord, seededBytes as bytes } from '../lib/game-data.js';
import { GameService, pointRunAt } from '../lib/game-service.js';
import { DrivenHost, Run, waitFor } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
const KiB = 1024;
const PACK = 1536 * KiB;

function next(state) {
  state.x = (Math.imul(state.x, 1664525) + 1013904223) >>> 0;
  return state.x;
}

// Each change, made from a seed; `changed` is what a perfect delta would have to fetch, `places` the
// number of places where new bytes meet old ones.
const cases = [
  { name: 'append', make: (old) => Buffer.concat([old, bytes(20 * KiB, 11)]), changed: 20 * KiB, places: 1 },
  { name: 'insert', make: (old) => Buffer.concat([old.subarray(0, 100 * KiB), bytes(4 * KiB, 12), old.subarray(100 * KiB)]), changed: 4 * KiB, places: 1 },
  {
    name: 'scattered',
    make: (old) => {
      const out = Buffer.from(old);
      const state = { x: 13 };
      for (let b = 0; b < 16; b++) bytes(4 * KiB, 100 + b).copy(out, (next(state) % (old.length / (4 * KiB))) * 4 * KiB);
      return out;
    },
    changed: 16 * 4 * KiB,
    places: 16,
  },
  {
    name: 'region',
    make: (old) => {
      const out = Buffer.from(old);
      bytes(128 * KiB, 14).copy(out, 512 * KiB);
      return out;
    },
    changed: 128 * KiB,
    places: 1,
  },
  {
    name: 'reorder',
    make: (old) => {
      const piece = 96 * KiB;
      const order = Array.from({ length: old.length / piece }, (_, i) => i);
      const state = { x: 15 };
      for (let i = order.length; i > 1; i--) {
        const j = next(state) % i;
        [order[i - 1], order[j]] = [order[j], order[i - 1]];
      }
      return Buffer.concat(order.map((i) => old.subarray(i * piece, (i + 1) * piece)));
    },
    changed: 0,
    places: 15,
  },
];
const packPath = (name) => `Velquo/data/${name}.pck`;

let data;
let service;
let run;
let host;
const manifests = {};

const versionRecord = () => readVersionRecord(run.project);

const mismatches = (version) => mismatchedFiles(run.project, manifests[version]);

// Body bytes the service sent for files of `version` since `mark`, per path (index files apart).
function sentSince(mark, prefix) {
  const sent = new Map();
  for (const m of service.output.slice(mark).matchAll(/^game-service: served (\S+) (?:whole|bytes=\d+-\d+) sent (\d+)$/gm)) {
    if (m[1].startsWith(prefix)) sent.set(m[1].slice(prefix.length), (sent.get(m[1].slice(prefix.length)) ?? 0) + Number(m[2]));
  }
  return sent;
}

async function writeVersion(version, content) {
  for (const [path, body] of Object.entries(content)) {
    mkdirSync(dirname(join(data, version, path)), { recursive: true });
    writeFileSync(join(data, version, path), body);
  }
  const index = ['--index-dir', join(data, 'index', version), '--index-base-url', `${service.base}/files/index/${version}`];
  const out = await buildManifest(service, data, version, ['--chunk-size', '64K', ...index]);
  manifests[version] = JSON.parse(readFileSync(out, 'utf8'));
}

before(async () => {
  data = mkdtempSync(join(tmpdir(), 'updater-e2e-delta-'));
  service = await GameService.start({ users: [player, operator], filesDir: data });
  const v1 = Object.fromEntries(cases.map((c, i) => [packPath(c.name), bytes(PACK, i + 1)]));
  await writeVersion('1.0.0', v1);
  await writeVersion('1.1.0', Object.fromEntries(cases.map((c) => [packPath(c.name), c.make(v1[packPath(c.name)])])));
  await publish(service, operator, manifestAddress(service, '1.0.0'));
  run = pointRunAt(new Run(), service);
  host = await DrivenHost.start(run);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
  if (data) rmSync(data, { recursive: true, force: true });
});

test('each kind of change is rebuilt from the installed pack and a few ranges, and the log says from where', async () => {
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  await login.signIn(player.name, player.password);
  const home = new GameHome(host);
  await home.waitShown();
  await home.waitUpToDate('1.0.0', run.project);

  const mark = service.output.length;
  const logMark = run.hostLog().length;
  await publish(service, operator, manifestAddress(service, '1.1.0'));
  await home.open();
  await home.waitUpToDate('1.1.0', run.project);
  assert.deepEqual(mismatches('1.1.0'), []);
  assert.equal(versionRecord().version, '1.1.0');

  const log = run.hostLog().slice(logMark);
  const sent = sentSince(mark, '/files/1.1.0/');
  for (const c of cases) {
    const path = packPath(c.name);
    const line = log.match(new RegExp(`Correção por índice de ${path}: (\\d+) bytes da instalação, (\\d+) bytes da rede \\((\\d+) bytes do índice`));
    assert.ok(line, `the host log names where ${path}'s bytes came from`);
    const [local, network] = [Number(line[1]), Number(line[2])];
    const size = manifests['1.1.0'].files.find((f) => f.path === path).size;
    assert.equal(local + network, size, c.name);
    assert.equal(sent.get(path), network, `${c.name}: what the service sent is what the log names`);
    // The change and a few small chunks where it begins and ends; never the whole pack.
    assert.ok(network <= c.changed + 24 * KiB * c.places, `${c.name}: ${network} bytes fetched`);
    // The version record comes after every file is in place.
    assert.ok(log.indexOf(line[0]) < log.indexOf('Atualização concluída em'), c.name);
  }
  assert.doesNotMatch(log, /Iniciando download de Velquo\/data\//, 'no pack was downloaded whole');
});

test('an index that does not match its manifest is not used: the pack takes the fixed-place patch', async () => {
  // 1.2.0 changes one pack; its index is replaced after the manifest named it.
  const changed = Buffer.from(readFileSync(join(data, '1.1.0', packPath('region'))));
  bytes(64 * KiB, 21).copy(changed, 64 * KiB);
  await writeVersion('1.2.0', { [packPath('region')]: changed, ...Object.fromEntries(cases.filter((c) => c.name !== 'region').map((c) => [packPath(c.name), readFileSync(join(data, '1.1.0', packPath(c.name)))])) });
  const index = join(data, 'index', '1.2.0', `${packPath('region')}.cdcidx`);
  const tampered = readFileSync(index);
  tampered[tampered.length - 1] ^= 0xff;
  writeFileSync(index, tampered);

  const logMark = run.hostLog().length;
  const home = new GameHome(host);
  await publish(service, operator, manifestAddress(service, '1.2.0'));
  await home.open();
  await home.waitUpToDate('1.2.0', run.project);
  assert.deepEqual(mismatches('1.2.0'), []);
  const log = run.hostLog().slice(logMark);
  assert.match(log, new RegExp(`Correção por índice de ${packPath('region')} não aplicada: Hash do índice não corresponde ao manifesto`));
  assert.match(log, new RegExp(`Iniciando atualização de ${packPath('region')}`));
  await waitFor(() => !existsSync(join(run.project, `${packPath('region')}.patch`)), { what: 'no patch file left' });
});

test('"Verificar Cliente" rebuilds a damaged pack from its own bytes and a few ranges, on the same road', async () => {
  const path = packPath('scattered');
  const damaged = Buffer.from(readFileSync(join(run.project, path)));
  bytes(8 * KiB, 31).copy(damaged, 700 * KiB);
  writeFileSync(join(run.project, path), damaged);

  const mark = service.output.length;
  const logMark = run.hostLog().length;
  const home = new GameHome(host);
  await home.startFullVerification();
  await home.waitText(`${cases.length} arquivos verificados, 1 reparados`);
  assert.deepEqual(mismatches('1.2.0'), []);
  const log = run.hostLog().slice(logMark);
  const line = log.match(new RegExp(`Correção por índice de ${path}: (\\d+) bytes da instalação, (\\d+) bytes da rede`));
  assert.ok(line, 'the host log names where the bytes came from');
  assert.equal(sentSince(mark, '/files/1.2.0/').get(path), Number(line[2]));
  assert.ok(Number(line[2]) <= 8 * KiB + 24 * KiB, `${line[2]} bytes fetched`);
  assert.doesNotMatch(log, /Iniciando (download|atualização) de /, 'neither the fixed-place patch nor the whole download');
  assert.equal(versionRecord().version, '1.2.0');
  await waitFor(() => home.clickButton('Fechar'), { what: 'the dialog\'s "Fechar"' });
});
