// The store and rewards against the reference game service: a cash package bought with coupons and paid
// through the demo Pix gateway, the orders list, spins bought in the spin store, the wheel spun until it
// pays cash, and that cash collected once.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { GameService, pointRunAt } from '../lib/game-service.js';
import { DrivenHost, Run, waitFor } from '../lib/launcher.js';
import { DonatePage } from '../pages/donate.js';
import { LoginScreen } from '../pages/login.js';
import { OrderPage, OrdersPage } from '../pages/orders.js';
import { PendingPrizesPage, RoulettePage } from '../pages/roulette.js';
import { SpinStorePage } from '../pages/spin-store.js';

const player = { name: 'comprador1', password: 'senha-forte-1' };
const buyer = { firstName: 'Ana', lastName: 'Souza', cpf: '52998224725' };
// Long enough for the order page to load and show the pending order on a busy machine.
const paymentSeconds = 8;
const approval = { timeout: (paymentSeconds + 30) * 1000 };
const startingSpins = 12;

// Figures are grouped by the web view's locale; the digits are what matter.
const digits = (text) => Number(String(text).replace(/\D/g, ''));

let service;
let run;
let host;
let token;

const api = (method, path, body) => service.request(method, path, { token, body });

before(async () => {
  service = await GameService.start({
    users: [player],
    demo: true,
    args: ['--demo-payment-seconds', String(paymentSeconds), '--demo-starting-spins', String(startingSpins)],
  });
  run = pointRunAt(new Run(), service);
  host = await DrivenHost.start(run);
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  await login.signIn(player.name, player.password);
  token = await waitFor(async () => (await login.pathname()) === '/' && login.localStorageGet('token'), {
    timeout: 15000,
    what: 'the session after sign-in',
  });
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
});

let firstOrder;

test('a cash package bought with two coupons opens its order page, whose Pix QR code stays until the gateway approves', async () => {
  const donate = await new DonatePage(host).open();
  await donate.choosePackage('Pacote Padrão');
  assert.deepEqual(await donate.gateways(), ['Pix', 'Mercado Pago'], 'an inactive gateway is not offered');
  await donate.chooseGateway('Pix');
  assert.equal(await donate.fillBuyer(buyer), '529.982.247-25');
  assert.deepEqual(await donate.applyCoupon('bemvindo10'), ['BEMVINDO10 +10% Bônus']);
  assert.deepEqual(await donate.applyCoupon('DESCONTO10'), ['BEMVINDO10 +10% Bônus', 'DESCONTO10 -10%']);
  // 2500 cash + 250 package bonus + 10 % of 2500; 4999 centavos less 10 %, floored.
  assert.equal(await donate.figure('Subtotal:'), 'R$ 49.99');
  const cash = await donate.figure('Cash:');
  assert.deepEqual([digits(cash.split('(')[0]), digits(cash.split('(')[1])], [2500, 500]);
  assert.equal(await donate.figure('Total:'), 'R$ 45.00');
  await donate.waitToastsGone();
  await donate.saveScreenshot('donate.png');

  // The service computes the price itself and refuses a disagreeing one: landing on the order page
  // means both agree.
  await donate.finish();
  const order = new OrderPage(host);
  firstOrder = await order.waitLoaded();
  assert.deepEqual(await waitFor(() => order.qrCode(), { what: 'the QR code' }), { width: 180, height: 180, drawn: true });
  await order.recordToasts();
  assert.equal(await order.status(), 'Pendente');
  assert.equal(await order.figure('Valor:'), 'R$ 45.00');
  assert.equal(digits(await order.figure('Total Cash:')), 3000);
  assert.deepEqual(await order.couponChips(), ['BEMVINDO10(+10% Bônus)', 'DESCONTO10(-10%)']);
  assert.ok(await order.buttonState('Copiar código PIX'));
  await order.saveScreenshot('donation-order.png');

  await order.waitToast('Pagamento aprovado com sucesso!', approval);
  await waitFor(async () => (await order.status()) === 'Concluído', { what: 'the completed status' });
  assert.equal(await order.qrCode(), null, 'a completed order shows no payment box');
});

test('the orders list shows ten orders a page and opens the one picked', async () => {
  const packages = (await api('GET', '/api/packages')).body.data;
  const packageOf = (i) => packages[i % packages.length];
  for (let i = 0; i < 10; i++) {
    const pkg = packageOf(i);
    const { status } = await api('POST', '/api/donations/create', {
      packageId: pkg.id,
      isSpin: false,
      paymentMethod: i % 3 === 0 ? 'pix' : 'mercadopago',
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
  }

  const orders = await new OrdersPage(host).open();
  const firstPage = await orders.cards();
  assert.equal(firstPage.length, 10);
  // The newest first; whether it is still pending depends on how long the page took to load.
  assert.deepEqual(
    firstPage.map(({ id, price }) => ({ id, price })),
    [...Array(10).keys()].map((i) => ({ id: firstOrder + 10 - i, price: `R$ ${packageOf(9 - i).priceFormatted}` })),
  );
  assert.equal(await orders.currentPage(), 1);
  await orders.saveScreenshot('donation-orders.png');

  await orders.press('Próxima');
  await waitFor(async () => (await orders.currentPage()) === 2 && (await orders.cards()).length === 1, { what: 'page 2' });
  assert.deepEqual(await orders.cards(), [{ id: firstOrder, price: 'R$ 45.00', status: 'Concluído' }]);
  assert.equal((await orders.buttonState('Próxima')).disabled, true);

  await orders.press('Anterior');
  await waitFor(async () => (await orders.currentPage()) === 1 && (await orders.cards()).length === 10, { what: 'page 1' });
  await orders.openOrder(firstOrder + 9);
  const order = new OrderPage(host);
  assert.equal(await order.waitLoaded(), firstOrder + 9);
  await order.waitText(packageOf(8).name);
});

test('spins bought in the spin store are credited once the gateway approves the order', async () => {
  const spinsBefore = (await api('GET', '/api/wheel/spins')).body.data.spins;
  const store = await new SpinStorePage(host).open();
  await store.choosePackage('Pacote de Giros');
  await store.chooseGateway('Pix');
  await store.fillBuyer(buyer);
  const spins = await store.figure('Total de Giros:');
  assert.match(spins, /^5 Giros\s*\(\+1 Bônus\)$/);
  assert.equal(await store.figure('Total:'), 'R$ 19.90');
  await store.saveScreenshot('spin-store.png');

  await store.finish();
  const order = new OrderPage(host);
  await order.waitLoaded();
  await order.recordToasts();
  await order.waitToast('Pagamento aprovado com sucesso!', approval);
  assert.equal((await api('GET', '/api/wheel/spins')).body.data.spins, spinsBefore + 6);
});

test('the wheel stops on the prize the service drew; its cash is collected once', async () => {
  const prizes = (await api('GET', '/api/wheel/details')).body.data.prizes;
  const pendingNow = async () => (await api('GET', '/api/wheel/pending-items')).body.data;
  const wheel = await new RoulettePage(host).open();
  assert.deepEqual(await wheel.labelsOutsideSectors(), []);
  let spins = await wheel.spins();
  assert.equal(spins, (await api('GET', '/api/wheel/spins')).body.data.spins);

  // The draw is the service's and random: spin until a cash prize comes up (about one spin in two).
  let pending = await pendingNow();
  while (pending.totalCash === 0) {
    assert.ok(spins > 0, 'every spin was spent without a cash prize');
    await wheel.spin();
    const now = await pendingNow();
    const won =
      now.totalCash > pending.totalCash
        ? prizes.find((p) => p.type === 'CASH' && p.value === now.totalCash - pending.totalCash)
        : prizes.find((p) => p.name === now.items[0].prizeName);
    const shown = await wheel.underPointer();
    assert.equal(shown.label, won.name);
    assert.ok(shown.offMiddle < 1, `the pointer is ${shown.offMiddle}° from the middle of its sector`);
    spins -= 1;
    await waitFor(async () => (await wheel.spins()) === spins, { what: `${spins} spins left` });
    pending = now;
  }
  await waitFor(async () => digits(await wheel.collectLabel()) === pending.totalCash, { what: 'the collect button' });
  assert.equal(digits(await wheel.figure('Total Cash:')), pending.totalCash);
  await wheel.waitToastsGone();
  await wheel.saveScreenshot('roulette.png');

  const page = await new PendingPrizesPage(host).open();
  assert.equal(digits(await page.figure('Total Cash:')), pending.totalCash);
  assert.equal(digits(await page.figure('Quantidade:')), pending.summary.cash);
  assert.deepEqual(await page.items(), pending.items.map((i) => i.prizeName));
  await page.saveScreenshot('pending-prizes.png');

  await page.recordToasts();
  await page.collect();
  await page.waitToast(`${pending.totalCash} Cash coletado com sucesso!`);
  await page.waitText('Nenhum cash pendente para coletar');
  assert.equal(await page.collectLabel(), null);
  assert.equal(await page.figure('Total Cash:'), '0');
  assert.equal(await page.figure('Quantidade:'), '0');
  assert.deepEqual(await page.items(), pending.items.map((i) => i.prizeName), 'collecting cash leaves the items');

  const again = await api('POST', '/api/wheel/collect-cash', {});
  assert.deepEqual(again.body, { success: false, error: 'Nenhum cash pendente para coletar' });
});
