// Signing in against the reference game service, staying signed in across a reload, signing out.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { GameService, pointRunAt } from '../lib/game-service.js';
import { DrivenHost, Run, waitFor } from '../lib/launcher.js';
import { UiPage } from '../pages/ui-page.js';
import { LoginScreen } from '../pages/login.js';

const player = { name: 'jogador1', email: 'jogador1@example.com', password: 'senha-forte-1' };
const banned = { name: 'jogador2', password: 'senha-forte-2' };

let service;
let run;
let host;

before(async () => {
  service = await GameService.start({ users: [player, banned] });
  run = pointRunAt(new Run(), service);
  host = await DrivenHost.start(run);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
});

test('a guarded page without a session lands on /login', async () => {
  const page = new UiPage(host);
  await page.goto('/account/sessions');
  await waitFor(async () => (await page.pathname()) === '/login', { what: '/login' });
});

test('a wrong password shows the service\'s text and stores nothing', async () => {
  const login = await new LoginScreen(host).open();
  await login.signIn(player.name, 'errada');
  const text = await waitFor(() => login.errorText(), { what: 'the error line' });
  assert.ok(text.length > 0);
  assert.equal(await login.localStorageGet('token'), null);
});

test('a banned player reads the ban\'s reason and end at sign-in, and stays out', async () => {
  await service.command(['players', 'ban', banned.name, '--until', '2099-06-01T15:00Z', '--reason', 'uso de programas ilegais',
    '--by', 'suporte']);
  const login = await new LoginScreen(host).open();
  await login.signIn(banned.name, banned.password);
  const text = await waitFor(() => login.errorText(), { what: 'the error line' });
  assert.equal(text, 'Sua conta está suspensa até 01/06/2099 às 12:00 (horário de Brasília). Motivo: uso de programas ilegais');
  assert.equal(await login.localStorageGet('token'), null);
});

test('sign in, land on "/", reload keeps the session, sign out returns to /login', async () => {
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  await login.saveScreenshot('login.png');
  await login.signIn(player.name, player.password);
  const page = new UiPage(host);
  await waitFor(async () => (await page.pathname()) === '/' && (await page.localStorageGet('token')) !== null, {
    timeout: 15000,
    what: 'the home screen after sign-in',
  });
  assert.equal(JSON.parse(await page.localStorageGet('user')).name, player.name);

  await page.reload();
  await waitFor(async () => (await page.pathname()) === '/' && (await page.hasText(player.name)), {
    what: 'the home screen after a reload',
  });

  await page.menu('Gerenciar Sessões');
  await page.waitText('Você está conectado em 1 dispositivo.');
  await page.waitText('Sessão Atual');
  await page.saveScreenshot('sessions.png');
  await page.click('Voltar');
  await waitFor(async () => (await page.pathname()) === '/', { what: 'the home screen from "Voltar"' });

  await page.menu('Alterar Senha');
  await page.waitText('Escolha uma nova senha forte para sua conta');
  await page.saveScreenshot('change-password.png');

  // Signing out reloads the document: the guard then finds no token.
  await page.menu('Sair');
  await waitFor(async () => (await page.pathname()) === '/login', { what: '/login after signing out' });
  assert.equal(await page.localStorageGet('token'), null);
  assert.notEqual(await page.localStorageGet('user'), null);
});
