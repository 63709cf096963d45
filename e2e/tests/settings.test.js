// The game settings dialog of the home screen edits the game's own settings file in the project folder.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { gameVersion, publish } from '../lib/game-data.js';
import { GameService, pointRunAt } from '../lib/game-service.js';
import { DrivenHost, Run } from '../lib/launcher.js';
import { GameHome } from '../pages/game-home.js';
import { LoginScreen } from '../pages/login.js';
import { SettingsDialog } from '../pages/settings-dialog.js';

const player = { name: 'jogador1', password: 'senha-forte-1' };
const operator = { name: 'operador1', password: 'senha-forte-2', operator: true };

// As the game leaves it: Windows line breaks, a comment, a resolution the list lacks, keys the dialog
// hides, and a section ("Info") it does not show at all.
const gameFile = [
  '; gerado pelo jogo',
  '[Video]',
  'FullScreen=0',
  'RenderWid=1366',
  'RenderHei=768',
  'Shadow=0',
  'Level=3',
  'Brightness=7',
  '',
  '[Info]',
  'Build=1024',
  '',
  '[Audio]',
  'SoundQuality=2',
  '',
].join('\r\n');

let files;
let service;
let run;
let host;
let settingsFile;

before(async () => {
  // The header's buttons are usable only while the game is up to date, so a tiny version is published.
  files = mkdtempSync(join(tmpdir(), 'updater-e2e-files-'));
  service = await GameService.start({ users: [player, operator], filesDir: files });
  await publish(service, operator, await gameVersion(service, files, '1.0.0', { 'Velquo/data/base.pck': 'base 1.0.0\n' }));
  run = pointRunAt(new Run(), service);
  settingsFile = join(run.project, 'Velquo', 'userdata', 'systemsettings.ini');
  mkdirSync(join(run.project, 'Velquo', 'userdata'), { recursive: true });
  writeFileSync(settingsFile, gameFile);
  host = await DrivenHost.start(run);
  const login = await new LoginScreen(host).open();
  await login.signIn(player.name, player.password);
  await new GameHome(host).waitUpToDate('1.0.0', run.project);
});

after(async () => {
  await host?.stop();
  run?.dispose();
  await service?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

async function openDialog() {
  await new GameHome(host).openSettings();
  const dialog = new SettingsDialog(host);
  await dialog.waitOpen();
  return dialog;
}

test('a changed choice is saved into the file; hidden keys and sections are written back', async () => {
  const dialog = await openDialog();
  await dialog.waitLoaded();
  assert.deepEqual(await dialog.tabs(), { labels: ['Video', 'Audio'], open: 'Video' });
  assert.equal(await dialog.shownText('Sombra'), 'Desativado');
  // 1366x768 is not in the list: no entry is shown, and the value goes back as read.
  assert.equal(await dialog.value('Resolução'), '');
  assert.equal(await dialog.value('Brightness'), '7');

  await dialog.set('Sombra', '1');
  await dialog.set('Modo Janela', '1');
  assert.equal(await dialog.shownText('Sombra'), 'Ativado');
  await dialog.save();
  await dialog.waitText('Configurações salvas com sucesso!');
  await dialog.setRect({ width: 1024, height: 576 });
  await dialog.saveScreenshot('game-settings.png');

  assert.equal(
    readFileSync(settingsFile, 'utf8'),
    [
      '[Video]',
      'FullScreen = 1',
      'RenderWid = 1366',
      'RenderHei = 768',
      'Shadow = 1',
      'Level = 3',
      'Brightness = 7',
      '',
      '[Info]',
      'Build = 1024',
      '',
      '[Audio]',
      'SoundQuality = 2',
    ].join('\n'),
  );
  await dialog.close();
});

test('closing without saving drops the change; the next opening shows the file', async () => {
  let dialog = await openDialog();
  await dialog.waitLoaded();
  await dialog.set('Sombra', '0');
  await dialog.set('Resolução', '800x600');
  await dialog.close();
  const before = readFileSync(settingsFile, 'utf8');

  dialog = await openDialog();
  await dialog.waitLoaded();
  assert.equal(await dialog.shownText('Sombra'), 'Ativado');
  assert.equal(await dialog.value('Resolução'), '');
  await dialog.close();
  assert.equal(readFileSync(settingsFile, 'utf8'), before);
});

test('without the file: an error toast, no settings, and saving is refused so nothing is written', async () => {
  rmSync(settingsFile);
  const dialog = await openDialog();
  await dialog.waitText('Erro ao carregar configurações');
  assert.deepEqual(await dialog.tabs(), { labels: [], open: null });
  assert.equal(await dialog.buttonDisabled('Salvar Configurações'), true);
  await dialog.close();
  assert.equal(existsSync(settingsFile), false);
});
