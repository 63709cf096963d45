// The supported exposure: nginx in front of the reference game service with TLS (deploy/nginx/), the
// launcher trusting the run's certificate, signing in and installing the game through it. Game files come
// from nginx's disk after the service checked the token; the logs keep no secret; a client cannot forge
// its address.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { buildManifest } from '../lib/game-data.js';
import { GameService, toolsDir } from '../lib/game-service.js';
import { buildDir, DrivenHost, Run, waitFor } from '../lib/launcher.js';
import { Nginx, httpsRequest } from '../lib/nginx.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };

let data;
let service;
let nginx;
let run;
let host;
let manifest;

before(async () => {
  // nginx reads the files itself, as another user when the tests run as root: a readable folder.
  mkdirSync(join(buildDir, 'e2e-nginx'), { recursive: true });
  data = mkdtempSync(join(buildDir, 'e2e-nginx', 'data-'));
  chmodSync(data, 0o755);
  await promisify(execFile)(join(toolsDir, 'demo-data', 'demo-data'), ['--out', data, '--small']);
  service = await GameService.start({ users: [player, operator], filesDir: data, args: ['--trusted-proxies', '127.0.0.1'] });
  nginx = await Nginx.start({ servicePort: Number(new URL(service.base).port), filesDir: data });
  // Every game file address of the manifest is on nginx.
  const out = await buildManifest({ base: nginx.base }, data, '1.0.0', ['--chunk-size', '64K']);
  manifest = JSON.parse(readFileSync(out, 'utf8'));
  const token = await service.signIn(operator.name, operator.password);
  const published = await service.request('POST', '/manifest/update', {
    token,
    body: { manifestUrl: `${service.base}/files/manifests/1.0.0.json` },
  });
  assert.equal(published.status, 200, published.text);

  run = new Run();
  const env = run.env.bind(run);
  run.env = (more = {}) =>
    env({
      UPDATER_API_BASE: nginx.base,
      UPDATER_RELEASE_BASE: nginx.base,
      UPDATER_FILE_HOSTS: nginx.base,
      UPDATER_AVATAR_URL: `${nginx.base}/avatar`,
      UPDATER_CA_BUNDLE: nginx.certificate,
      ...more,
    });
  host = await DrivenHost.start(run);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await nginx?.stop();
  await service?.stop();
  if (data) rmSync(data, { recursive: true, force: true });
});

test('the launcher signs in and installs the game through nginx over TLS', async () => {
  const login = await new LoginScreen(host).open();
  await login.signIn(player.name, player.password);
  const home = new GameHome(host);
  await home.waitShown();
  await waitFor(() => /Atualização concluída em [\d.]+s!/.test(run.hostLog()), {
    timeout: 120000,
    what: `the end of the update (host log:\n${run.hostLog()})`,
  });
  await home.waitText('Jogo atualizado!! v1.0.0');
  const record = JSON.parse(readFileSync(join(run.project, '.appconfig', 'version.json'), 'utf8'));
  assert.deepEqual(record.files, Object.fromEntries(manifest.files.map((f) => [f.path, f.hash])));

  // The files came from nginx's disk, not from the service, after a token check each.
  const fileLines = nginx.accessLog().split('\n').filter((l) => l.includes('"GET /files/1.0.0/'));
  assert.ok(fileLines.length >= manifest.files.length, nginx.accessLog());
  assert.ok(fileLines.every((l) => / 20[06] \d+ /.test(l)), fileLines.join('\n'));
  assert.doesNotMatch(service.output, /game-service: served \/files\/1\.0\.0\//);
  assert.match(service.output, /game-service: access 127\.0\.0\.1 "GET \/auth\/profile" 200 /);
});

test('files need a valid token at nginx, and nobody forges an address or finds a secret in the logs', async () => {
  const file = `${nginx.base}/files/1.0.0/${manifest.files[0].path}`;
  const anonymous = await httpsRequest(file, { ca: readFileSync(nginx.certificate) });
  assert.equal(anonymous.status, 401);

  // X-Forwarded-For from a client is replaced by nginx with the real address.
  const signIn = await httpsRequest(`${nginx.base}/auth/login`, {
    ca: readFileSync(nginx.certificate),
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Forwarded-For': '6.6.6.6' },
    body: JSON.stringify({ name: operator.name, passwd: operator.password }),
  });
  assert.equal(signIn.status, 200, signIn.body.toString());
  const token = JSON.parse(signIn.body).token;
  const sessions = await httpsRequest(`${nginx.base}/auth/sessions`, {
    ca: readFileSync(nginx.certificate),
    headers: { Authorization: `Bearer ${token}` },
  });
  const locations = JSON.parse(sessions.body).data.sessions.map((s) => s.location);
  assert.ok(locations.length > 0 && locations.every((l) => l === 'Rede local (127.0.0.1)'), locations.join(', '));

  // Neither log holds a password or a token (the player's token is in the page's local storage).
  const playerToken = await host.session.execute('return localStorage.getItem("token");');
  for (const log of [nginx.accessLog(), service.output]) {
    for (const secret of [player.password, operator.password, token, playerToken].filter(Boolean)) {
      assert.ok(!log.includes(secret), 'a secret in a log');
    }
  }
});
