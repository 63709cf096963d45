// The manifest on the wire: fetched compressed from a server that compresses it on its own (gzip in
// chunks, as a CDN would) with its signature checked over the decoded bytes; revalidated by its ETag, so
// an unchanged one costs a 304 and no body; and one the launcher refuses is asked for less and less often.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { CompressingProxy } from '../lib/compressing-proxy.js';
import { gameVersion, manifestAddress, manifestKey, publish, signManifest } from '../lib/game-data.js';
import { GameService, pointRunAt } from '../lib/game-service.js';
import { DrivenHost, Run, sleep, waitFor } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
// Enough entries for the compressed manifest to be clearly smaller than the plain one.
const v1 = Object.fromEntries(Array.from({ length: 40 }, (_, i) => [`Velquo/data/part${i}.pck`, `parte ${i} da versão 1.0.0\n`]));

let files;
let service;
let proxy;
let run;
let host;
let key;

before(async () => {
  files = mkdtempSync(join(tmpdir(), 'updater-e2e-files-'));
  service = await GameService.start({ users: [player, operator], filesDir: files });
  proxy = await CompressingProxy.start(service.base);
  await gameVersion(service, files, '1.0.0', v1);
  key = await manifestKey(files, 'manifest');
  await signManifest(key, join(files, 'manifests', '1.0.0.json'), { serial: 1 });
  await publish(service, operator, manifestAddress(service, '1.0.0'));
  run = pointRunAt(new Run(), service, { UPDATER_API_BASE: proxy.base, UPDATER_MANIFEST_PUBKEY: key.setting });
  host = await DrivenHost.start(run);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await proxy?.stop();
  await service?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

test('a manifest gzipped in chunks by the server installs, its signature checked over the decoded bytes', async () => {
  const login = await new LoginScreen(host).open();
  await login.signIn(player.name, player.password);
  await new GameHome(host).waitUpToDate('1.0.0', run.project);
  for (const [path, content] of Object.entries(v1)) assert.equal(readFileSync(join(run.project, path), 'utf8'), content, path);
  assert.match(run.hostLog(), /Manifesto 1\.0\.0 com assinatura válida \(série 1, /);
  const first = proxy.manifestRequests[0];
  assert.ok(first, 'the manifest came through the proxy');
  assert.match(first.acceptEncoding, /\bgzip\b/);
  const plain = readFileSync(join(files, 'manifests', '1.0.0.json')).length;
  assert.ok(first.status === 200 && first.wireBytes > 0 && first.wireBytes < plain / 2, JSON.stringify({ ...first, plain }));
});

test('the next opening revalidates the manifest it holds: a 304 of no body, logged as the cached manifest', async () => {
  const before = proxy.manifestRequests.length;
  await host.stop();
  host = await DrivenHost.start(run);
  const home = await new GameHome(host).open();
  await home.waitUpToDate('1.0.0', run.project);
  await waitFor(() => proxy.manifestRequests.length > before, { what: 'the manifest request' });
  const asked = proxy.manifestRequests[before];
  assert.ok(asked.ifNoneMatch.length > 0, 'the launcher named its copy');
  assert.equal(asked.status, 304);
  assert.equal(asked.wireBytes, 0);
  assert.ok(asked.headerBytes < 1024, `${asked.headerBytes} bytes of head`);
  // The host log starts afresh with the launcher.
  const log = run.hostLog();
  assert.match(log, /Manifesto inalterado no servidor \(304\): usando a cópia guardada/);
  assert.match(log, /Usando manifesto em cache \(TTL: 5 minutos\)/);
  assert.doesNotMatch(log, /Manifesto recebido/);
});

test('an expired manifest is refused and asked for again after ever longer waits, not at every watch cycle', async () => {
  await signManifest(key, join(files, 'manifests', '1.0.0.json'), { comment: 'manifest version:1.0.0 serial:2 expires:2020-01-01T00:00:00Z' });
  await publish(service, operator, manifestAddress(service, '1.0.0'));
  const before = proxy.manifestRequests.length;
  const home = await new GameHome(host).open();
  await waitFor(async () => ((await home.errorBoxText()) ?? '').includes('o manifesto expirou'), { what: 'the refusal in the error box' });
  // The watch asks every 2 s (20 times in 40 s); the waits after each refusal are 2, 4, 8, 16 s, each
  // ending at the next watch cycle.
  await sleep(40000);
  const times = proxy.manifestRequests.slice(before).map((r) => r.at);
  const gaps = times.slice(1).map((t, i) => (t - times[i]) / 1000);
  assert.ok(times.length >= 4 && times.length <= 6, `requests ${JSON.stringify(gaps)} s apart`);
  for (let i = 1; i < gaps.length; i++) assert.ok(gaps[i] > gaps[i - 1], `gaps ${JSON.stringify(gaps)} grow`);
  assert.ok(gaps.at(-1) >= 8, `gaps ${JSON.stringify(gaps)}`);
});
