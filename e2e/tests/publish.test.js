// An operator publishes a new game version through the publishing page; the player's home screen then
// brings the game to it.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { gameVersion, publish } from '../lib/game-data.js';
import { GameService, pointRunAt } from '../lib/game-service.js';
import { DrivenHost, Run, waitFor } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';
import { WebManifestPage } from '../pages/web-manifest.js';

const player = { name: 'jogador1', password: 'senha-forte-1' };
const operator = { name: 'operador1', password: 'senha-forte-2', operator: true };

// Two versions: one file changes, one is added, one stays.
const v1 = { 'Velquo/data/base.pck': 'base 1.0.0\n', 'Velquo/x64/client.dll': 'client 1.0.0\n' };
const v2 = { 'Velquo/data/base.pck': 'base 1.0.0\n', 'Velquo/x64/client.dll': 'client 1.1.0, maior\n', 'Velquo/data/new.pck': 'novo\n' };

let files;
let service;
let run;
let host;
let secondManifest;

before(async () => {
  files = mkdtempSync(join(tmpdir(), 'updater-e2e-files-'));
  service = await GameService.start({ users: [player, operator], filesDir: files });
  await publish(service, operator, await gameVersion(service, files, '1.0.0', v1));
  secondManifest = await gameVersion(service, files, '1.1.0', v2);
  run = pointRunAt(new Run(), service);
  host = await DrivenHost.start(run);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

const installed = (path) => readFileSync(join(run.project, path), 'utf8');

test('the player\'s home screen brings the game to the published version', async () => {
  const login = await new LoginScreen(host).open();
  await login.signIn(player.name, player.password);
  await new GameHome(host).waitUpToDate('1.0.0', run.project);
  for (const [path, content] of Object.entries(v1)) assert.equal(installed(path), content, path);
});

test('the operator signs in at /web-login, publishes 1.1.0 at /web-manifest, and the home screen updates to it', async () => {
  const page = new WebManifestPage(host);
  // Without a stored session the page sends the operator to its own sign-in.
  await page.session.execute(`localStorage.removeItem('token');`);
  await page.goto('/web-manifest');
  await waitFor(async () => (await page.pathname()) === '/web-login', { what: '/web-login' });
  const login = new LoginScreen(host);
  await login.waitShown();
  assert.equal(await login.hasText('Entre para gerar manifesto'), true);
  await login.signIn(operator.name, operator.password);
  await waitFor(async () => (await page.pathname()) === '/web-manifest', { what: '/web-manifest after sign-in' });
  await page.waitShown();

  // An address the service cannot fetch: its own message, and the field keeps what was typed.
  const missing = `${service.base}/files/manifests/9.9.9.json`;
  await page.publish(missing);
  let answer = await page.waitAnswer();
  assert.match(answer.error, /^Não foi possível obter o manifesto/);
  assert.deepEqual([answer.success, answer.field], ['', missing]);

  await page.publish(secondManifest);
  answer = await waitFor(async () => ((await page.state()).success ? page.state() : null), { what: 'the success line' });
  assert.deepEqual(answer, { field: '', error: '', success: 'Manifest atualizado com sucesso!', button: 'Atualizar Manifest' });
  await page.setRect({ width: 1024, height: 576 });
  await page.saveScreenshot('web-manifest.png');

  const home = new GameHome(host);
  await home.goto('/');
  await home.waitUpToDate('1.1.0', run.project);
  for (const [path, content] of Object.entries(v2)) assert.equal(installed(path), content, path);
});
