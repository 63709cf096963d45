// The home screen in its 1024 × 576 window: whatever the number of saved accounts, the status area and
// the play button stay clear of the faces, and a pointer click on a face of the second row reaches it
// and starts the game with that account.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { GameService, pointRunAt, toolsDir } from '../lib/game-service.js';
import { DrivenHost, Run, waitFor } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';

const player = { name: 'jogador', password: 'senha-do-jogador' };
const CLASSES = [
  ['Mago', 'mago'],
  ['Arqueiro', 'arqueiro'],
  ['Sacerdote', 'sacerdote'],
  ['Guerreiro', 'guerreiro'],
];
const accounts = (n) =>
  Array.from({ length: n }, (_, i) => {
    const [artist, face] = CLASSES[i % CLASSES.length];
    return { login: `conta.${i + 1}`, password: `senha-${i + 1}`, name: `Nick${i + 1}`, artist, cover: `/img/faces/${face}.png` };
  });

let scratch;
let service;
let run;
let host;
let home;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'updater-e2e-layout-'));
  service = await GameService.start({ users: [player] });
  run = pointRunAt(new Run(), service, { STAND_IN_RECORD: join(scratch, 'launch-record.json') });
  // The game client in place, as an installation leaves it; the service publishes no version, which
  // leaves the game playable.
  mkdirSync(join(run.project, 'Velquo', 'x64'), { recursive: true });
  copyFileSync(join(toolsDir, 'stand-in-client'), join(run.project, 'Velquo', 'x64', 'elementclient_64.exe'));
  host = await DrivenHost.start(run);
  const login = await new LoginScreen(host).open();
  await login.setRect({ width: 1024, height: 576 });
  await login.signIn(player.name, player.password);
  home = new GameHome(host);
  await home.waitShown();
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function showAccounts(list) {
  const saved = await home.invoke('update_accounts', { accounts: JSON.stringify(list) });
  assert.equal(saved.ok, true, saved.error);
  // The panel reads the list again when the host tells it changed.
  await waitFor(async () => (await home.accountRows()).flat().length === list.length && home.accountsShown(list.map((a) => a.name)), {
    what: `${list.length} faces`,
  });
}

test('nothing covers a face, from one account to more than the window shows', async () => {
  for (const n of [1, 3, 8, 40]) {
    await showAccounts(accounts(n));
    assert.deepEqual(await home.coveredAccounts(), [], `faces covered with ${n} accounts`);
  }
});

test('a pointer click on a face of the second row starts the game with that account', async () => {
  const list = accounts(3);
  await showAccounts(list);
  const [, secondRow] = await home.accountRows();
  assert.deepEqual(secondRow, ['Nick3']);
  await home.saveScreenshot('home-accounts.png');

  const record = join(scratch, 'launch-record.json');
  rmSync(record, { force: true });
  await home.clickAccountAsPlayer('Nick3');
  await waitFor(() => existsSync(record), { what: "the game client's record" });
  const { args } = JSON.parse(readFileSync(record, 'utf8'));
  assert.deepEqual(args.slice(1, 3), [`user:${list[2].login}`, `pwd:${list[2].password}`]);
});
