// Signed game manifests in the real window: a launcher with a manifest key compiled in takes a manifest
// only when its signature, made offline with that key, holds over the exact bytes the service answered,
// names its version, is not past its expiry and carries a serial no lower than any it accepted before.
// The service here checks nothing (no --manifest-pubkey), as one that was broken into would: it answers
// in turn every hostile manifest below; each is refused with nothing written and the game still starts.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { gameVersion, manifestAddress, manifestKey, publish, signManifest } from '../lib/game-data.js';
import { GameService, pointRunAt, toolsDir } from '../lib/game-service.js';
import { DrivenHost, Run, waitFor } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
// The game client is the stand-in, which records how it was started.
const client = { 'Velquo/x64/elementclient_64.exe': readFileSync(join(toolsDir, 'stand-in-client')) };
const v1 = { ...client, 'Velquo/data/base.pck': 'base 1.0.0\n', 'Velquo/x64/client.dll': 'client 1.0.0\n' };
const v2 = { ...client, 'Velquo/data/base.pck': 'base 1.0.0\n', 'Velquo/x64/client.dll': 'client 1.1.0, trocado\n', 'Velquo/data/new.pck': 'novo\n' };

let files;
let keys;
let service;
let run;
let host;
let goodKey;
let launchRecord;

const manifestFile = (name) => join(files, 'manifests', `${name}.json`);

// A manifest published under `name`: `text` as its body, `signatureOf` (a manifest file whose .minisig
// comes along) or none.
function variant(name, text, signatureOf) {
  writeFileSync(manifestFile(name), text);
  rmSync(`${manifestFile(name)}.minisig`, { force: true });
  if (signatureOf) copyFileSync(`${signatureOf}.minisig`, `${manifestFile(name)}.minisig`);
  return manifestAddress(service, name);
}

// Every file of the project but the host log, with its size and time of change.
function projectState() {
  const state = {};
  for (const entry of readdirSync(run.project, { recursive: true })) {
    const path = join(run.project, entry);
    if (entry === join('.appconfig', 'updater.log') || !statSync(path).isFile()) continue;
    const { size, mtimeMs } = statSync(path);
    state[entry] = `${size}:${mtimeMs}`;
  }
  return state;
}

// The serials accepted, per signing key (its minisign id): key id to serial.
function acceptedSerials() {
  const text = readFileSync(join(run.project, '.appconfig', 'manifest-serial'), 'utf8');
  return Object.fromEntries(text.trimEnd().split('\n').map((line) => line.split(' ')));
}
const acceptedSerial = () => Object.values(acceptedSerials()).join(',');

before(async () => {
  files = mkdtempSync(join(tmpdir(), 'updater-e2e-files-'));
  keys = mkdtempSync(join(tmpdir(), 'updater-e2e-keys-'));
  service = await GameService.start({ users: [player, operator], filesDir: files });
  await gameVersion(service, files, '1.0.0', v1);
  await gameVersion(service, files, '1.1.0', v2);
  goodKey = await manifestKey(keys, 'manifest');
  await signManifest(goodKey, manifestFile('1.0.0'), { serial: 5 });
  await signManifest(goodKey, manifestFile('1.1.0'), { serial: 6 });
  await publish(service, operator, manifestAddress(service, '1.0.0'));
  launchRecord = join(keys, 'launch-record.json');
  run = pointRunAt(new Run(), service, { UPDATER_MANIFEST_PUBKEY: goodKey.setting, STAND_IN_RECORD: launchRecord });
  host = await DrivenHost.start(run);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
  for (const dir of [files, keys]) if (dir) rmSync(dir, { recursive: true, force: true });
});

test('a manifest signed with the key installs, and its serial is recorded', async () => {
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  await login.signIn(player.name, player.password);
  await new GameHome(host).waitUpToDate('1.0.0', run.project);
  assert.equal(acceptedSerial(), '5');
  assert.match(run.hostLog(), /Manifesto 1\.0\.0 com assinatura válida \(série 5, válido até /);
});

test('each hostile manifest is refused in the error box and the log, nothing is written, and the game still starts', async () => {
  const good = readFileSync(manifestFile('1.1.0'), 'utf8');
  const firstHash = JSON.parse(good).files[0].hash;
  const changedHash = firstHash.replace(/^./, (c) => (c === '0' ? '1' : '0'));
  const otherKey = await manifestKey(keys, 'other');
  const signed = async (name, key, options) => {
    writeFileSync(manifestFile(name), good);
    await signManifest(key, manifestFile(name), options);
    return manifestAddress(service, name);
  };
  const cases = [
    ['one hash changed after signing', () => variant('changed', good.replace(firstHash, changedHash), manifestFile('1.1.0')),
      'a assinatura não confere com o conteúdo do manifesto'],
    ['signed by another key', () => signed('other-key', otherKey, { serial: 6 }), 'o manifesto foi assinado com outra chave'],
    ['an older serial', () => signed('older', goodKey, { serial: 4 }), 'mais antigo que o último aceito (5)'],
    ['past its expiry', () => signed('expired', goodKey, { comment: 'manifest version:1.1.0 serial:6 expires:2020-01-01T00:00:00Z' }),
      'o manifesto expirou em 2020-01-01T00:00:00Z'],
    ['no signature', () => variant('unsigned', good, null), 'o manifesto não veio assinado'],
    ['the signature of another manifest', () => variant('borrowed', good, manifestFile('1.0.0')),
      'a assinatura não confere com o conteúdo do manifesto'],
  ];
  const before = projectState();
  for (const [name, make, reason] of cases) {
    await publish(service, operator, await make());
    const mark = run.hostLog().length;
    const home = await new GameHome(host).open();
    const shown = await waitFor(async () => (await home.errorBoxText()) ?? false, { what: `the error box for ${name}` });
    assert.ok(shown.startsWith('Manifesto recusado: ') && shown.includes(reason), `${name}: ${shown}`);
    await waitFor(() => run.hostLog().slice(mark).includes(`Manifesto recusado: `), { what: `the log line for ${name}` });
    // No run reads the refused manifest: none compares against its version. (The document left behind may
    // still finish a cycle on its own cached, accepted manifest while the new one loads.)
    assert.doesNotMatch(run.hostLog().slice(mark), /Versão servidor: 1\.1\.0/, name);
    assert.deepEqual(projectState(), before, `${name}: nothing in the project changed`);
    if (name === 'no signature') await home.saveScreenshot('home-manifest-refused.png');
  }
  // The installed game stays playable: the play button starts it.
  const home = new GameHome(host);
  await home.session.execute(`document.querySelector('img[alt="Jogar"]').closest('button').click();`);
  await waitFor(() => existsSync(launchRecord), { what: 'the game client started' });
});

test('the next good manifest installs, and the earlier one, served again, is refused as a rollback', async () => {
  await publish(service, operator, manifestAddress(service, '1.1.0'));
  const home = await new GameHome(host).open();
  await home.waitUpToDate('1.1.0', run.project);
  for (const [path, content] of Object.entries(v2)) assert.deepEqual(readFileSync(join(run.project, path)), Buffer.from(content), path);
  assert.equal(acceptedSerial(), '6');

  const before = projectState();
  await publish(service, operator, manifestAddress(service, '1.0.0'));
  await home.goto('/');
  const shown = await waitFor(async () => (await home.errorBoxText()) ?? false, { what: 'the error box' });
  assert.match(shown, /^Manifesto recusado: .*número de série 5, mais antigo que o último aceito \(6\)/);
  assert.deepEqual(projectState(), before);
});

test("after a stolen key signed serial 2^64-1, a launcher built with a new key installs that key's first manifest", async () => {
  const v3 = { ...v2, 'Velquo/data/base.pck': 'base do ladrão\n' };
  const v4 = { ...v2, 'Velquo/data/base.pck': 'base 1.3.0\n' };
  await gameVersion(service, files, '1.2.0', v3);
  await gameVersion(service, files, '1.3.0', v4);
  // The thief signs with the stolen key and the highest serial there is; the old launcher takes it.
  await signManifest(goodKey, manifestFile('1.2.0'), { serial: '18446744073709551615' });
  await publish(service, operator, manifestAddress(service, '1.2.0'));
  await new GameHome(host).open();
  await new GameHome(host).waitUpToDate('1.2.0', run.project);
  assert.equal(acceptedSerial(), '18446744073709551615');

  // The operator's recovery: a new key, manifests signed with it from serial 8, a launcher built with it.
  const newKey = await manifestKey(keys, 'new');
  await signManifest(newKey, manifestFile('1.3.0'), { serial: 8 });
  await publish(service, operator, manifestAddress(service, '1.3.0'));
  await host.stop();
  pointRunAt(run, service, { UPDATER_MANIFEST_PUBKEY: newKey.setting });
  host = await DrivenHost.start(run);
  await new GameHome(host).open();
  await new GameHome(host).waitUpToDate('1.3.0', run.project);
  assert.deepEqual(readFileSync(join(run.project, 'Velquo/data/base.pck'), 'utf8'), 'base 1.3.0\n');
  assert.match(run.hostLog(), /Manifesto 1\.3\.0 com assinatura válida \(série 8, /);
  // Each key keeps its own count: the old key's record stays at the thief's serial.
  assert.deepEqual(Object.values(acceptedSerials()).sort(), ['18446744073709551615', '8']);
});
