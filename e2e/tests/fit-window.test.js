// Every signed-in screen in the 1024 × 576 window: the document is never taller than the window (the
// window itself does not scroll), and each screen's main action is in view without scrolling, with
// the content it belongs to at its fullest (a package, a gateway and the buyer chosen; eleven orders;
// pending cash on the wheel; the settings' longest section).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { gameVersion, publish } from '../lib/game-data.js';
import { GameService, pointRunAt } from '../lib/game-service.js';
import { DrivenHost, Run, sleep, waitFor } from '../lib/launcher.js';
import { DonatePage } from '../pages/donate.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';
import { SpinStorePage } from '../pages/spin-store.js';
import { UiPage } from '../pages/ui-page.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
const buyer = { firstName: 'Ana', lastName: 'Souza', cpf: '52998224725' };
// The settings' first section, long enough to scroll its box.
const settingsFile = ['[Video]', ...Array.from({ length: 40 }, (_, i) => `Chave${i}=${i}`), ''].join('\r\n');

let files;
let service;
let run;
let host;
let token;
let firstOrder;

const api = (method, path, body) => service.request(method, path, { token, body });

before(async () => {
  files = mkdtempSync(join(tmpdir(), 'updater-e2e-fit-'));
  service = await GameService.start({ users: [player, operator], filesDir: files, demo: true, args: ['--demo-starting-spins', '20'] });
  await publish(service, operator, await gameVersion(service, files, '1.0.0', { 'Velquo/data/base.pck': 'base 1.0.0\n' }));
  run = pointRunAt(new Run(), service);
  mkdirSync(join(run.project, 'Velquo', 'userdata'), { recursive: true });
  writeFileSync(join(run.project, 'Velquo', 'userdata', 'systemsettings.ini'), settingsFile);
  host = await DrivenHost.start(run);
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  await login.signIn(player.name, player.password);
  await new GameHome(host).waitUpToDate('1.0.0', run.project);
  token = await login.localStorageGet('token');

  const pkg = (await api('GET', '/api/packages')).body.data[0];
  for (let i = 0; i < 11; i++) {
    const { status, body } = await api('POST', '/api/donations/create', {
      packageId: pkg.id,
      isSpin: false,
      paymentMethod: 'pix',
      coupons: [],
      cpf: buyer.cpf,
      finalPrice: pkg.price,
      finalCashAmount: pkg.cash + pkg.bonus,
      baseAmount: pkg.cash,
      bonusAmount: pkg.bonus,
      firstName: buyer.firstName,
      lastName: buyer.lastName,
    });
    assert.equal(status, 200);
    firstOrder ??= body.orderId;
  }
  // Spins until some cash is pending, so that the wheel shows "Coletar".
  for (let i = 0; i < 20 && (await api('GET', '/api/wheel/pending-items')).body.data.totalCash === 0; i++) {
    await api('POST', '/api/wheel/spin', {});
  }
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

// How the page stands: the document's height against the window's, and for each action, whether the
// point at its middle is inside the window and shows that very button (not clipped, not covered).
function measure(page, actions) {
  return page.session.execute(
    `const labels = arguments[0];
     const find = (label) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(label));
     const shown = Object.fromEntries(labels.map((label) => {
       const button = find(label);
       if (!button) return [label, 'absent'];
       const r = button.getBoundingClientRect();
       const x = r.left + r.width / 2, y = r.top + r.height / 2;
       if (y < 0 || y > innerHeight || x < 0 || x > innerWidth) return [label, 'outside the window at y ' + Math.round(r.top) + '-' + Math.round(r.bottom)];
       return [label, button.contains(document.elementFromPoint(x, y)) ? 'in view' : 'covered or clipped at y ' + Math.round(r.top)];
     }));
     return { document: document.documentElement.scrollHeight, window: innerHeight, shown };`,
    actions,
  );
}

const screens = [
  { name: 'home', path: '/', actions: ['Jogar', 'Verificar Cliente'] },
  { name: 'change-password', path: '/change-password', actions: [] },
  { name: 'sessions', path: '/account/sessions', actions: [] },
  {
    name: 'store-checkout',
    path: '/donate',
    actions: ['Finalizar Compra'],
    async prepare(page) {
      const store = new DonatePage(host);
      await store.waitPackages();
      const pkg = (await api('GET', '/api/packages')).body.data[0];
      await store.choosePackage(pkg.name);
      await store.chooseGateway('Pix');
      await store.fillBuyer(buyer);
      await page.waitText('Total:');
    },
  },
  { name: 'orders', path: '/donation-orders', actions: ['Próxima'], wait: 'Próxima' },
  { name: 'order', path: () => `/donation-order/${firstOrder}`, actions: [], wait: 'Voltar para a loja' },
  { name: 'roulette', path: '/roulette', actions: ['Girar Roleta', 'Coletar'], wait: 'Coletar' },
  {
    name: 'spin-store',
    path: '/spin-store',
    actions: ['Finalizar Compra'],
    async prepare(page) {
      const store = new SpinStorePage(host);
      await store.waitPackages();
      await store.choosePackage('Pacote de Giros');
      await store.chooseGateway('Pix');
      await store.fillBuyer(buyer);
      await page.waitText('Total:');
    },
  },
  { name: 'pending-prizes', path: '/pending-prizes', actions: [], wait: 'Total Cash:' },
  {
    name: 'settings-dialog',
    path: '/',
    actions: ['Salvar Configurações'],
    async prepare() {
      const home = new GameHome(host);
      await home.waitUpToDate('1.0.0', run.project);
      await home.openSettings();
      await home.waitText('Chave39');
      await sleep(400); // the dialog's opening fade and zoom
    },
  },
];

test('every signed-in screen fits the 1024 × 576 window with its main action in view', async () => {
  const misfits = [];
  for (const screen of screens) {
    const page = new UiPage(host);
    await page.goto(typeof screen.path === 'function' ? screen.path() : screen.path);
    await waitFor(async () => (await page.pathname()) !== '/login' && !(await page.hasText('Carregando...')), { what: `${screen.name} shown` });
    if (screen.wait) await page.waitText(screen.wait);
    await screen.prepare?.(page);
    const m = await measure(page, screen.actions);
    await page.saveScreenshot(`fit-window/${screen.name}.png`);
    if (m.document > m.window) misfits.push(`${screen.name}: the document is ${m.document} px in a ${m.window} px window`);
    for (const [label, where] of Object.entries(m.shown)) if (where !== 'in view') misfits.push(`${screen.name}: "${label}" ${where}`);
  }
  assert.deepEqual(misfits, []);
});
