// Start-up, the persistent profile and how the process ends.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { DrivenHost, PlainHost, Run, waitFor, x11 } from '../lib/launcher.js';
import { HomeScreen } from '../pages/home.js';

test('local storage survives a restart', async () => {
  const run = new Run();
  try {
    let host = await DrivenHost.start(run);
    let page = await new HomeScreen(host).open();
    await page.localStorageSet('token', 'abc.def');
    // Give the storage process its write-behind interval before the driver ends the host.
    await new Promise((r) => setTimeout(r, 1500));
    await host.stop();

    host = await DrivenHost.start(run);
    page = await new HomeScreen(host).open();
    assert.equal(await page.localStorageGet('token'), 'abc.def');
    await host.stop();
  } finally {
    run.dispose();
  }
});

test('a close request ends the process at once with status 0; the previous log is gone', async () => {
  const run = new Run();
  mkdirSync(join(run.project, '.appconfig'));
  writeFileSync(join(run.project, '.appconfig', 'updater.log'), '[1] linha antiga\n');
  const host = new PlainHost(run);
  try {
    await waitFor(() => x11('geometry'), { timeout: 60000, what: 'the window' });
    await waitFor(() => run.hostLog() === '', { what: 'the set-up hook' });
    // A request sent while the window is still being set up can go unanswered by the toolkit, so it is
    // repeated a few times; the process must still end with status 0 on one of them.
    let end = 'still running';
    for (let attempt = 0; attempt < 5 && end === 'still running'; attempt += 1) {
      await x11('close');
      end = await Promise.race([host.exited, new Promise((r) => setTimeout(() => r('still running'), 3000))]);
    }
    assert.deepEqual(end, { code: 0, signal: null });
  } finally {
    host.kill();
    run.dispose();
  }
});

test('a shell that cannot start reports "erro ao executar aplicação" and fails', async () => {
  const run = new Run();
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const host = new PlainHost(run, env);
  try {
    const end = await host.exited;
    assert.notEqual(end.code, 0);
    assert.match(host.output.text, /^erro ao executar aplicação: .+/m);
  } finally {
    run.dispose();
  }
});
