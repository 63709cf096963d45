// The page's alert, confirm and prompt are the launcher's own dialogs: the window's title, Portuguese
// buttons, answered with the keys a player presses.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { DrivenHost, Run, waitFor, windowTitle } from '../lib/launcher.js';
import { screenshotDir } from '../lib/screenshots.js';
import { LoginScreen } from '../pages/login.js';

describe("the launcher's own script dialogs", () => {
  let run;
  let host;
  let page;

  before(async () => {
    run = new Run();
    host = await DrivenHost.start(run);
    page = new LoginScreen(host);
    await page.open();
  });

  after(async () => {
    await host?.stop();
    run?.dispose();
  });

  // Opens the dialog from a page script (WebDriver's own script would wait for it) and keeps its answer.
  const ask = (call) =>
    page.session.execute(`window.__answer = undefined; setTimeout(() => { window.__answer = { value: ${call} }; }, 0);`);
  const answer = () => waitFor(() => page.session.execute(`return window.__answer;`), { what: 'the page to get the answer' });

  test('an alert has the window title and an OK button', async () => {
    await ask(`window.alert('Conta adicionada com sucesso!')`);
    const shown = await page.launcherDialog();
    assert.deepEqual(shown, { type: 'alert', title: windowTitle, message: 'Conta adicionada com sucesso!', default: '', buttons: ['OK'] });
    // The X11 screen, dialog over the window (WebDriver's screenshots show the page only).
    await promisify(execFile)('import', ['-window', 'root', '-crop', '1024x576+0+0', join(screenshotDir, 'script-dialog-alert.png')]).catch(() => {});
    await page.answerDialog('Return');
    assert.deepEqual(await answer(), { value: null }); // alert gives undefined, which WebDriver hands over as null
  });

  test('confirm and prompt answer as their buttons say', async () => {
    const cases = [
      { call: `confirm('Remover a conta?')`, keys: ['Return'], value: true },
      { call: `confirm('Remover a conta?')`, keys: ['Escape'], value: false },
      { call: `prompt('Nome da conta', 'padrao')`, keys: ['Return'], value: 'padrao' },
      // The entry has the focus with its text selected: typing replaces it.
      { call: `prompt('Nome da conta', 'padrao')`, keys: ['Joao 42', 'Return'], value: 'Joao 42' },
      { call: `prompt('Nome da conta', 'padrao')`, keys: ['Escape'], value: null },
    ];
    for (const c of cases) {
      await ask(c.call);
      const shown = await page.launcherDialog();
      assert.equal(shown.title, windowTitle, c.call);
      assert.deepEqual(shown.buttons, ['Cancelar', 'OK'], c.call);
      await page.answerDialog(...c.keys);
      assert.deepEqual(await answer(), { value: c.value }, `${c.call} with ${c.keys.join(' ')}`);
    }
  });
});
