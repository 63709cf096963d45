// Keyboard and screen readers in the real window: axe-core finds no serious or critical fault on the
// sign-in, home, store, wheel and orders screens, and the home screen's controls are reached with Tab
// and used with Enter.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { seriousViolations } from '../lib/axe.js';
import { GameService, pointRunAt, toolsDir } from '../lib/game-service.js';
import { DrivenHost, Run, waitFor } from '../lib/launcher.js';
import { Keys } from '../lib/webdriver.js';
import { DonatePage } from '../pages/donate.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';
import { OrdersPage } from '../pages/orders.js';
import { RoulettePage } from '../pages/roulette.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const accounts = [
  { login: 'conta.1', password: 'senha-1', name: 'Heroi', artist: 'Mago', cover: '/img/faces/mago.png' },
  { login: 'conta.2', password: 'senha-2', name: 'Sombra', artist: 'Arqueiro', cover: '/img/faces/arqueiro.png' },
  { login: 'conta.3', password: 'senha-3', name: 'Curandeira', artist: '' },
];

let scratch;
let service;
let run;
let host;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'updater-e2e-a11y-'));
  service = await GameService.start({ users: [player], demo: true });
  run = pointRunAt(new Run(), service, { STAND_IN_RECORD: join(scratch, 'launch-record.json') });
  mkdirSync(join(run.project, 'Velquo', 'x64'), { recursive: true });
  copyFileSync(join(toolsDir, 'stand-in-client'), join(run.project, 'Velquo', 'x64', 'elementclient_64.exe'));
  host = await DrivenHost.start(run);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const faults = (found) => found.map((v) => `${v.impact} ${v.id} (${v.help}): ${v.nodes.join(', ')}`);

test('axe finds no serious or critical fault on the sign-in screen', async () => {
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  const found = await seriousViolations(host.session);
  // Signed in whatever the outcome, for the screens behind the sign-in.
  const saved = await login.invoke('update_accounts', { accounts: JSON.stringify(accounts) });
  assert.equal(saved.ok, true, saved.error);
  await login.signIn(player.name, player.password);
  assert.deepEqual(faults(found), []);
});

test('axe finds no serious or critical fault on the home, store, wheel and orders screens', async () => {
  const home = new GameHome(host);
  await home.waitShown();
  await waitFor(() => home.accountsShown(accounts.map((a) => a.name)), { what: 'the account faces' });
  assert.deepEqual(faults(await seriousViolations(host.session)), [], 'home');

  const store = await new DonatePage(host).open();
  await store.choosePackage('Pacote Padrão');
  await store.waitText('Dados do Comprador');
  assert.deepEqual(faults(await seriousViolations(host.session)), [], 'store');

  await new RoulettePage(host).open();
  assert.deepEqual(faults(await seriousViolations(host.session)), [], 'wheel');

  await new OrdersPage(host).open();
  assert.deepEqual(faults(await seriousViolations(host.session)), [], 'orders');
});

// The accessible name of the focused element, as far as this screen needs: its label or its text.
const focusedName = (page) =>
  page.session.execute(`const e = document.activeElement;
    return e === document.body ? null : (e.getAttribute('aria-label') ?? e.textContent.trim());`);

test('Tab reaches every control of the home screen, and Enter on a face starts the game', async () => {
  const home = await new GameHome(host).open();
  await waitFor(() => home.accountsShown(accounts.map((a) => a.name)), { what: 'the account faces' });
  // The sidebar's five entries, the header's four controls, three faces and the play button.
  const reached = [];
  for (let i = 0; i < 16; i++) {
    await host.session.pressKeys(Keys.tab);
    reached.push(await focusedName(home));
  }
  for (const control of ['Add conta', 'Configurações', 'Verificar Cliente', 'jogador', 'Iniciar o jogo com Curandeira']) {
    assert.ok(reached.includes(control), `${control} in the Tab order ${JSON.stringify(reached)}`);
  }
  assert.ok(reached.indexOf('Jogar', reached.indexOf('Iniciar o jogo com Curandeira')) > 0, `the play button after the faces in ${JSON.stringify(reached)}`);

  while ((await focusedName(home)) !== 'Iniciar o jogo com Curandeira') await host.session.pressKeys(Keys.tab);
  const record = join(scratch, 'launch-record.json');
  rmSync(record, { force: true });
  await host.session.pressKeys(Keys.enter);
  await waitFor(() => existsSync(record), { what: "the game client's record" });
  assert.deepEqual(JSON.parse(readFileSync(record, 'utf8')).args.slice(1, 3), ['user:conta.3', 'pwd:senha-3']);
});
