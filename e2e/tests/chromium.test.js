// The UI in Chromium's engine, which runs it under WebView2 on players' machines: the same screens, the
// real host's commands over the chrome.webview channel, against the reference game service. Sign-in, a
// fresh install with its progress, the game started with a saved account, a Pix order, the wheel;
// screenshots at 1024 x 576 in build/e2e-screenshots/chromium/.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { ChromiumHost, reserveOrigin } from '../lib/chromium.js';
import { buildManifest, manifestAddress, publish } from '../lib/game-data.js';
import { GameService, pointRunAt, toolsDir } from '../lib/game-service.js';
import { Run, waitFor } from '../lib/launcher.js';
import { DonatePage } from '../pages/donate.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';
import { OrderPage } from '../pages/orders.js';
import { RoulettePage } from '../pages/roulette.js';

const standInClient = join(toolsDir, 'stand-in-client');
const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
const account = { login: 'conta.principal', password: 'p@ss w&rd "1"', name: 'Heroi', artist: 'Mago', cover: '/img/faces/mago.png' };
const buyer = { firstName: 'Ana', lastName: 'Souza', cpf: '52998224725' };
const shot = (page, name) => page.saveScreenshot(`chromium/${name}`);

describe('the UI in Chromium', () => {
  let data;
  let scratch;
  let service;
  let run;
  let host;
  let version;

  before(async () => {
    data = mkdtempSync(join(tmpdir(), 'updater-e2e-demo-'));
    scratch = mkdtempSync(join(tmpdir(), 'updater-e2e-records-'));
    await promisify(execFile)(join(toolsDir, 'demo-data', 'demo-data'), ['--out', data, '--small', '--client', standInClient]);
    const origin = await reserveOrigin();
    service = await GameService.start({
      users: [player, operator],
      filesDir: data,
      demo: true,
      // The install lasts a few seconds, so its progress can be seen; the Pix order stays pending.
      args: ['--ui-origin', origin, '--files-rate', '4000000', '--demo-payment-seconds', '600', '--demo-starting-spins', '3'],
    });
    const out = await buildManifest(service, data, '1.0.0', ['--chunk-size', '64K', '--threads', '2']);
    version = JSON.parse(readFileSync(out, 'utf8')).version;
    await publish(service, operator, manifestAddress(service, '1.0.0'));
    run = pointRunAt(new Run(), service, { STAND_IN_RECORD: join(scratch, 'launch-record.json') });
    host = await ChromiumHost.start(run, origin);
  });

  after(async () => {
    await host?.stop();
    run?.dispose();
    await service?.stop();
    for (const dir of [data, scratch]) if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('sign-in, then a fresh install whose progress the home screen shows', async () => {
    const login = await new LoginScreen(host).open();
    await shot(login, 'login.png');
    const saved = await login.invoke('update_accounts', { accounts: JSON.stringify([account]) });
    assert.equal(saved.ok, true, saved.error);
    await login.signIn(player.name, player.password);

    const home = new GameHome(host);
    await home.waitShown();
    const progress = () =>
      home.session.execute(`return Number(document.querySelector('[role=progressbar][aria-label="Progresso total"]')?.getAttribute('aria-valuenow') ?? NaN);`);
    const seen = await waitFor(async () => {
      const p = await progress();
      return p > 0 && p < 100 && p;
    }, { interval: 50, what: 'the total progress under way' });
    await shot(home, 'home-installing.png');
    await home.waitUpToDate(version, run.project, 120000);
    assert.ok(seen > 0 && seen < 100);
    assert.equal(await progress(), 100);
    assert.match(run.hostLog(), /Atualização concluída em [\d.]+s!/);
    await waitFor(() => home.accountsShown([account.name]), { what: 'the account face' });
    await shot(home, 'home.png');
  });

  test('a saved account starts the game client with its login and password', async () => {
    const record = join(scratch, 'launch-record.json');
    const home = new GameHome(host);
    assert.ok(await home.clickAccount(account.name));
    await waitFor(() => existsSync(record), { what: "the game client's record" });
    const { args } = JSON.parse(readFileSync(record, 'utf8'));
    assert.deepEqual(args, ['startbypatcher', `user:${account.login}`, `pwd:${account.password}`, 'game:cpw', 'console:1', 'nocheck']);
  });

  test('a cash package paid with Pix opens its order page with the QR code', async () => {
    const donate = await new DonatePage(host).open();
    await donate.choosePackage('Pacote Padrão');
    await donate.chooseGateway('Pix');
    assert.equal(await donate.fillBuyer(buyer), '529.982.247-25');
    await donate.waitToastsGone();
    await shot(donate, 'donate.png');
    await donate.finish();
    const order = new OrderPage(host);
    await order.waitLoaded();
    assert.deepEqual(await waitFor(() => order.qrCode(), { what: 'the QR code' }), { width: 180, height: 180, drawn: true });
    assert.equal(await order.status(), 'Pendente');
    await shot(order, 'donation-order.png');
  });

  test('the wheel spins and stops on a prize', async () => {
    const wheel = await new RoulettePage(host).open();
    const spins = await wheel.spins();
    assert.equal(spins, 3);
    await wheel.spin();
    await waitFor(async () => (await wheel.spins()) === spins - 1, { what: 'one spin spent' });
    assert.ok((await wheel.underPointer()).label, 'a prize under the pointer');
    await wheel.waitToastsGone();
    await shot(wheel, 'roulette.png');
  });
});
