// The window shows the UI and nothing else: other web addresses open in the default browser, other
// schemes nowhere; reload, zoom and history keys do nothing; WebKit's menu only in text fields.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { DrivenHost, Run, sleep, waitFor, x11 } from '../lib/launcher.js';
import { LoginScreen } from '../pages/login.js';

// A default browser for the run's desktop: a desktop entry for http and https whose program writes each
// address it is given to a file.
function fakeDefaultBrowser(run) {
  const config = mkdtempSync(join(tmpdir(), 'updater-e2e-config-'));
  const opened = join(config, 'opened.txt');
  const program = join(config, 'browser.sh');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  mkdirSync(join(run.profile, 'applications'), { recursive: true });
  writeFileSync(
    join(run.profile, 'applications', 'e2e-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=e2e browser\nExec=${program} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=e2e-browser.desktop\nx-scheme-handler/https=e2e-browser.desktop\n',
  );
  run.extraEnv.XDG_CONFIG_HOME = config;
  return { opened: () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []), dir: config };
}

describe('the web view shows the UI only', () => {
  let run;
  let host;
  let page;
  let browser;

  before(async () => {
    run = new Run();
    browser = fakeDefaultBrowser(run);
    host = await DrivenHost.start(run);
    page = new LoginScreen(host);
    await page.open();
  });

  after(async () => {
    await host?.stop();
    run?.dispose();
    rmSync(browser.dir, { recursive: true, force: true });
  });

  const mark = () => page.session.execute(`window.__sameDocument = true;`);
  const sameDocument = () => page.session.execute(`return window.__sameDocument === true && location.href;`);

  test('the main frame stays on the UI: web addresses go to the default browser, others nowhere', async () => {
    // WebKit itself never lets a page open file: or data: documents in the frame; about:blank reaches the
    // launcher's rule.
    const cases = [
      { url: 'http://127.0.0.1:8787/auth/login', browser: true },
      { url: 'https://pay.example.com/checkout?id=3', browser: true },
      { url: 'about:blank', browser: false, refusedByRule: true },
      { url: 'file:///etc/hostname', browser: false },
      { url: 'data:text/html,<p>away</p>', browser: false },
    ];
    for (const c of cases) {
      await mark();
      // Outside WebDriver's own script, as a page's script or link would do it.
      await page.session.execute(`setTimeout(() => (location.href = arguments[0]), 0);`, c.url);
      if (c.browser) {
        await waitFor(() => browser.opened().includes(c.url), { what: `the default browser to get ${c.url}` });
      } else if (c.refusedByRule) {
        await waitFor(() => host.diagnostics().includes(`navigation refused: ${c.url}`), { what: `${c.url} refused` });
      } else {
        await sleep(500);
      }
      assert.equal(await sameDocument(), 'app://localhost/login', c.url);
    }
    assert.deepEqual(browser.opened(), cases.filter((c) => c.browser).map((c) => c.url));
  });

  test('reload, zoom and history keys do nothing', async () => {
    await page.session.execute(`history.pushState(null, '', '/login?step=2');`);
    // Real key presses through X11, as a player's keyboard gives them (WebKitGTK 2.50 itself binds none
    // of these, but a later engine or a GTK key theme may).
    const keys = ['F5', 'Control_L+r', 'Control_L+Shift_L+r', 'XF86Reload', 'Control_L+plus', 'Control_L+equal',
      'Control_L+minus', 'Control_L+0', 'Control_L+KP_Add', 'XF86ZoomIn', 'Alt_L+Left', 'Alt_L+Right', 'XF86Back'];
    await x11('click', '20', '20', '1');
    await mark();
    const width = await page.session.execute(`return window.innerWidth;`);
    await x11('keys', ...keys);
    await sleep(500);
    assert.equal(await sameDocument(), 'app://localhost/login?step=2');
    assert.equal(await page.session.execute(`return window.innerWidth;`), width);
  });

  test("WebKit's menu opens only in text fields", async () => {
    assert.equal(await x11('popups'), 0);
    // A real click of the right button: WebDriver's simulated one opens no menu at all.
    await x11('click', '20', '20', '3');
    await sleep(500);
    assert.equal(await x11('popups'), 0, 'no menu over the background');

    const field = await page.session.execute(
      `const r = document.querySelector('input[placeholder="Nome de usuário"]').getBoundingClientRect();
       return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
    );
    await x11('click', String(field.x), String(field.y), '3');
    await waitFor(async () => (await x11('popups')) > 0, { what: 'the text field menu' });
    await x11('keys', 'Escape');
    await waitFor(async () => (await x11('popups')) === 0, { what: 'the menu to close' });
  });
});
