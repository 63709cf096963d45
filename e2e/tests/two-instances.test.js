// Growing past one machine (docs/operating.md, section 13): two game-service processes on one PostgreSQL
// database, with the least-privilege roles of the docs, behind the nginx of deploy/nginx/ with both in its
// upstream. Whichever instance serves a request, a session holds, money and prizes change exactly once,
// storms of conflicting transactions on slow commits and restarts of the database cost no request an
// error, and killing one instance loses no order a player saw confirmed.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { GameService, serviceBinary } from '../lib/game-service.js';
import { buildDir, panelHost, sleep } from '../lib/launcher.js';
import { Nginx, httpsRequest } from '../lib/nginx.js';
import { Postgres } from '../lib/postgres.js';

const secret = 'segredo-do-processador-de-pagamentos-0123456789';
const racers = Array.from({ length: 10 }, (_, i) => `corrida${i + 1}`);
const players = ['sessao', 'giro', 'compra', 'roleta', 'ocioso', ...racers, 'tempestade1', 'tempestade2', 'tempestade3', 'tempestade4'].map((name) => ({
  name,
  password: `senha-de-${name}`,
}));
// Cash package 1 of the demo catalogue, paid by Pix: 1000 cash for R$ 19,99.
const cashOrder = {
  packageId: 1, isSpin: false, paymentMethod: 'pix', coupons: [], cpf: '52998224725', finalPrice: 1999,
  finalCashAmount: 1000, baseAmount: 1000, bonusAmount: 0, firstName: 'Maria', lastName: 'Silva',
};
// The same with the demo catalogue's 10 % bonus coupon.
const couponOrder = { ...cashOrder, coupons: ['BEMVINDO10'], finalCashAmount: 1100, bonusAmount: 100 };

let pg;
let files;
let a;
let b;
let nginx;
let ca;

before(async () => {
  pg = await Postgres.start();
  // The schema is applied by the owner; the instances run as the role that may only read and write rows.
  await promisify(execFile)(serviceBinary, ['migrate', '--database', pg.url('game_service_owner')], {
    env: { ...process.env, ...pg.env() },
  });
  mkdirSync(join(buildDir, 'e2e-nginx'), { recursive: true });
  files = mkdtempSync(join(buildDir, 'e2e-nginx', 'files-'));
  chmodSync(files, 0o755);
  const shared = {
    filesDir: files,
    env: { ...pg.env(), GAME_SERVICE_PAYMENT_SECRET: secret },
    args: ['--database', pg.url(), '--trusted-proxies', '127.0.0.1', '--demo-catalogue', 'true',
      '--demo-starting-spins', '30', '--pix-key', 'pagamentos@example.com', '--pix-receiver', 'LOJA TESTE',
      '--pix-city', 'RECIFE'],
  };
  a = await GameService.start({ ...shared, users: players });
  b = await GameService.start(shared);
  nginx = await Nginx.start({ servicePort: [a, b].map((s) => Number(new URL(s.base).port)), filesDir: files });
  ca = readFileSync(nginx.certificate);
});

after(async () => {
  await nginx?.stop();
  await a?.stop();
  await b?.stop();
  await pg?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

// A request through nginx, or straight to one instance (`base`); resolves { status, json }.
async function api(method, path, { token, body, headers = {}, base, localAddress } = {}) {
  const all = { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}), ...headers };
  const payload = body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body);
  if (base) {
    const res = await fetch(base + path, { method, headers: all, body: payload });
    const text = await res.text();
    return { status: res.status, json: text ? JSON.parse(text) : null, headers: Object.fromEntries(res.headers) };
  }
  const res = await httpsRequest(nginx.base + path, { ca, method, headers: all, body: payload, timeout: 30000, localAddress });
  return { status: res.status, json: res.body.length ? JSON.parse(res.body) : null, headers: res.headers };
}

async function signIn(name, options = {}) {
  const { status, json } = await api('POST', '/auth/login', {
    ...options,
    headers: { 'x-frontend-host': panelHost },
    body: { name, passwd: `senha-de-${name}` },
  });
  assert.equal(status, 200, JSON.stringify(json));
  return json.token;
}

function notification(orderId, id = `pix-${orderId}`) {
  const body = JSON.stringify({ notificationId: id, orderId, status: 'paid', amount: cashOrder.finalPrice });
  const signature = `sha256=${createHmac('sha256', secret).update(body).digest('hex')}`;
  return { body, headers: { 'X-Payment-Signature': signature } };
}

// How many requests for `path` each instance answered, from its access log.
function servedBy(service, method, path) {
  return service.output.split('\n').filter((l) => l.includes(`"${method} ${path}"`)).length;
}

const cashOf = (name) =>
  pg.number(`SELECT COALESCE(SUM(c.cash), 0) FROM account_cash c JOIN users u ON u.id = c.user_id WHERE u.name = '${name}'`);

test('a session made through one instance is served by the other, and a password change ends it on both', async () => {
  assert.deepEqual((await api('GET', '/health')).json, { success: true, status: 'ok' });
  // Only this machine (and the addresses the site file allows) may ask nginx for it.
  const outside = await api('GET', '/health', { localAddress: '127.0.0.2' });
  assert.deepEqual([outside.status, outside.json.message], [403, 'Acesso não permitido.']);
  const token = await signIn('sessao');
  for (const service of [a, b]) assert.equal((await api('GET', '/auth/profile', { token, base: service.base })).status, 200);

  const other = await signIn('sessao', { base: b.base });
  const changed = await api('POST', '/auth/change-password', {
    token: other,
    base: b.base,
    body: { oldPassword: 'senha-de-sessao', newPassword: 'senha-nova-de-sessao' },
  });
  assert.equal(changed.status, 200, JSON.stringify(changed.json));
  assert.equal((await api('GET', '/auth/profile', { token, base: a.base })).status, 401);
});

test('50 spins and 20 collections at once, spread over both instances, each count once', async () => {
  const token = await signIn('giro');
  const spins = await Promise.all(Array.from({ length: 50 }, () => api('POST', '/api/wheel/spin', { token, body: {} })));
  const won = spins.filter((r) => r.status === 200 && r.json.success);
  assert.equal(won.length, 30, 'the 30 spins the player had, no more');
  assert.ok(spins.every((r) => r.status === 200 || r.status === 400), spins.map((r) => r.status).join(','));
  assert.ok(servedBy(a, 'POST', '/api/wheel/spin') > 0 && servedBy(b, 'POST', '/api/wheel/spin') > 0, 'both instances spun');
  assert.equal((await api('GET', '/api/wheel/spins', { token })).json.data.spins, 0);
  assert.equal(await pg.number("SELECT COUNT(*) FROM wheel_wins w JOIN users u ON u.id = w.user_id WHERE u.name = 'giro'"), 30);

  // Cash is waiting whatever the wheel gave: one more cash prize, as if won earlier.
  await pg.psql('game_service', `INSERT INTO wheel_wins (user_id, prize_id, prize_name, type, cash, created_at)
    SELECT id, 1, '100 Cash', 'CASH', 100, '2026-01-01T00:00:00.000Z' FROM users WHERE name = 'giro'`);
  const pending = (await api('GET', '/api/wheel/pending-items', { token })).json.data.totalCash;
  assert.ok(pending >= 100);
  const collections = await Promise.all(Array.from({ length: 20 }, () => api('POST', '/api/wheel/collect-cash', { token, body: {} })));
  const collected = collections.filter((r) => r.json?.success);
  assert.equal(collected.length, 1, collections.map((r) => JSON.stringify(r.json)).join('\n'));
  assert.equal(collected[0].json.collected, pending);
  assert.ok(servedBy(a, 'POST', '/api/wheel/collect-cash') > 0 && servedBy(b, 'POST', '/api/wheel/collect-cash') > 0);
  assert.equal(await cashOf('giro'), pending);
});

test('the same payment notification sent to both instances at once credits once', async () => {
  const token = await signIn('compra');
  const orders = [];
  for (let i = 0; i < 5; i++) {
    const { status, json } = await api('POST', '/api/donations/create', { token, body: cashOrder });
    assert.equal(status, 200, JSON.stringify(json));
    orders.push(json.orderId);
  }
  const answers = await Promise.all(
    orders.flatMap((id) => [a, b].map((service) => api('POST', '/payments/notification', { ...notification(id), base: service.base }))),
  );
  assert.ok(answers.every((r) => r.status === 200), answers.map((r) => JSON.stringify(r.json)).join('\n'));
  for (const id of orders) assert.equal((await api('GET', `/api/donations/order/${id}`, { token })).json.data.status, 'completed');
  assert.equal(await cashOf('compra'), 1000 * orders.length);
  assert.equal(await pg.number(`SELECT COUNT(*) FROM payment_notifications WHERE order_id IN (${orders.join(',')})`), orders.length);
});

// The answers of 500 and above: how many, and each for a failure message.
function serverErrors(answers) {
  const bad = answers.filter((r) => r.status >= 500);
  return { count: bad.length, text: bad.map((r) => `${r.status} ${JSON.stringify(r.json)}`).join('\n') };
}

test('storms of orders racing for a limited coupon, notifications, spins and collections get no 5xx, on slow commits too', async (t) => {
  const tokens = await Promise.all(racers.map((name) => signIn(name)));
  // Each commit 20 ms longer, as on a busy disk: transactions overlap far more often. (PostgreSQL waits
  // commit_delay only when it flushes, so this cluster's fsync=off is turned on for it.)
  const limit = 10;
  for (const [label, delay] of [['ordinary', 0], ['commit_delay 20 ms', 20000]]) {
    await t.test(label, async () => {
      await pg.psql('postgres', `ALTER SYSTEM SET fsync = ${delay ? 'on' : 'off'}; ALTER SYSTEM SET commit_delay = ${delay};
        ALTER SYSTEM SET commit_siblings = 1; SELECT pg_reload_conf();`);
      const used = () => pg.number("SELECT COUNT(*) FROM donation_orders o JOIN coupons c ON c.id = o.coupon_id WHERE c.name = 'BEMVINDO10'");
      const usedBefore = await used();
      await pg.psql('game_service', `UPDATE coupons SET max_uses = ${usedBefore + limit} WHERE name = 'BEMVINDO10'`);
      const answers = [];
      const call = async (...args) => {
        const r = await api(...args);
        r.what = `${args[1]} ${r.status}`;
        answers.push(r);
        return r;
      };
      // For 4 s, straight to the instances (nginx's TLS would be the bottleneck): buy, have it paid (the
      // processor notifies both instances), spin, collect.
      let stop = false;
      const worker = async (token, n) => {
        const base = [a, b][n % 2].base;
        while (!stop) {
          const order = await call('POST', '/api/donations/create', { token, body: cashOrder, base });
          if (order.status === 200)
            await Promise.all([a, b].map((service) => call('POST', '/payments/notification', { ...notification(order.json.orderId), base: service.base })));
          await call('POST', '/api/wheel/spin', { token, body: {}, base });
          await call('POST', '/api/wheel/collect-cash', { token, body: {}, base });
        }
      };
      // Transactions PostgreSQL gave up (conflicts) or the service rolled back, for the log.
      const rollbacks = () => pg.number("SELECT xact_rollback FROM pg_stat_database WHERE datname = 'game_service'");
      const rolledBackBefore = await rollbacks();
      const started = performance.now();
      // Ten at once on each of three players' balances, with spins enough for the whole storm.
      await pg.psql('game_service', `INSERT INTO wheel_spin_balance (user_id, spins) SELECT id, 1000 FROM users WHERE name IN (${racers.map((n) => `'${n}'`).join(',')}) ON CONFLICT (user_id) DO UPDATE SET spins = 1000`);
      const workers = Array.from({ length: 30 }, (_, i) => worker(tokens[i % 3], i));
      await sleep(500);
      // Into the storm, 50 orders at once for a coupon with `limit` uses left.
      const racing = await Promise.all(Array.from({ length: 50 }, (_, i) => call('POST', '/api/donations/create', { token: tokens[i % tokens.length], body: couponOrder, base: [a, b][i % 2].base })));
      await sleep(3500);
      stop = true;
      await Promise.all(workers);
      const errors = serverErrors(answers);
      const histogram = {};
      for (const r of answers) histogram[r.what] = (histogram[r.what] ?? 0) + 1;
      console.log(`# ${label}: ${answers.length} requests in ${Math.round(performance.now() - started)} ms, ${errors.count} answered 5xx, `
        + `${(await rollbacks()) - rolledBackBefore} transactions rolled back: ${JSON.stringify(histogram)}`);
      assert.equal(errors.count, 0, errors.text);
      assert.equal(racing.filter((r) => r.status === 200).length, limit, 'the coupon used exactly as often as it may be');
      for (const r of racing.filter((o) => o.status !== 200)) assert.deepEqual([r.status, r.json.message], [400, 'Este cupom atingiu o limite de usos: BEMVINDO10']);
      assert.equal(await used(), usedBefore + limit);
    });
  }
  await pg.psql('postgres', 'ALTER SYSTEM RESET fsync; ALTER SYSTEM RESET commit_delay; ALTER SYSTEM RESET commit_siblings; SELECT pg_reload_conf();');
});

test('while the database is away players get 503 in the envelope, and after it is back the first burst has no error', async (t) => {
  const token = await signIn('ocioso');
  const burst = () =>
    Promise.all([a, b].flatMap((service) => Array.from({ length: 24 }, (_, i) =>
      i % 3 === 0 ? api('GET', '/auth/profile', { token, base: service.base })
        : i % 3 === 1 ? api('GET', '/api/packages', { token, base: service.base })
          : api('POST', '/api/donations/create', { token, body: cashOrder, base: service.base }))));
  // Every pooled connection of both instances in use once, so that each is one the restart cuts.
  assert.equal(serverErrors(await burst()).count, 0);
  for (const mode of ['fast', 'immediate']) {
    await t.test(mode, async () => {
      await pg.down(mode);
      for (const path of ['/api/packages', '/auth/profile', '/files/1.0.0/data.pck']) {
        const away = await api('GET', path, { token });
        assert.equal(away.status, 503, JSON.stringify(away.json));
        assert.deepEqual(away.json, { success: false, error: 'O servidor está indisponível no momento. Tente novamente em instantes.',
          message: 'O servidor está indisponível no momento. Tente novamente em instantes.' });
        assert.ok(Number(away.headers['retry-after']) > 0, JSON.stringify(away.headers));
      }
      assert.equal((await api('GET', '/health', { base: a.base })).status, 503);
      await pg.up();
      // Idle instances: nothing has touched their pools since the database came back.
      await sleep(500);
      const answers = await burst();
      const errors = serverErrors(answers);
      assert.equal(errors.count, 0, errors.text);
      assert.ok(answers.every((r) => r.status === 200), answers.map((r) => `${r.status} ${r.json?.message}`).join('\n'));
      for (const service of [a, b]) assert.deepEqual((await api('GET', '/health', { base: service.base })).json, { success: true, status: 'ok' });
    });
  }
});

test('killing one instance in a storm of orders loses no order a player saw confirmed', async () => {
  const storm = players.filter((p) => p.name.startsWith('tempestade')).map((p) => p.name);
  const tokens = await Promise.all(storm.map((name) => signIn(name)));
  const created = [];
  const confirmed = [];
  let stop = false;
  // Each player buys, the processor notifies, the player looks: "completed" is what the player saw.
  const buyer = async (token) => {
    while (!stop) {
      const order = await api('POST', '/api/donations/create', { token, body: cashOrder }).catch(() => null);
      if (order?.status !== 200) continue;
      created.push(order.json.orderId);
      const paid = await api('POST', '/payments/notification', notification(order.json.orderId)).catch(() => null);
      if (paid?.status !== 200) continue;
      const seen = await api('GET', `/api/donations/order/${order.json.orderId}`, { token }).catch(() => null);
      if (seen?.json?.data?.status === 'completed') confirmed.push(order.json.orderId);
    }
  };
  const buyers = tokens.map(buyer);
  while (confirmed.length < 10 || servedBy(b, 'POST', '/payments/notification') === 0) await sleep(20);
  await b.kill();
  const atKill = confirmed.length;
  await sleep(1500);
  stop = true;
  await Promise.all(buyers);
  assert.ok(confirmed.length > atKill, `the other instance went on confirming: ${atKill} before the kill, ${confirmed.length} in all`);

  const rows = await pg.psql('game_service', `SELECT o.id, o.status, (SELECT COUNT(*) FROM payment_notifications n
    WHERE n.order_id = o.id) FROM donation_orders o JOIN users u ON u.id = o.user_id WHERE u.name IN (${storm.map((n) => `'${n}'`).join(',')})`);
  const inDb = new Map(rows.map(([id, status, notices]) => [Number(id), { status, notices: Number(notices) }]));
  for (const id of created) assert.ok(inDb.has(id), `order ${id} was created but is not in the database`);
  for (const id of confirmed) assert.deepEqual(inDb.get(id), { status: 'completed', notices: 1 }, `order ${id}`);
  const completed = [...inDb.values()].filter((o) => o.status === 'completed').length;
  const cash = (await Promise.all(storm.map(cashOf))).reduce((x, y) => x + y, 0);
  assert.equal(cash, 1000 * completed, 'each completed order credited once');
});
