// The window and the assets it serves.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { DrivenHost, Run, x11 } from '../lib/launcher.js';
import { HomeScreen } from '../pages/home.js';

describe('window and assets', () => {
  let run;
  let host;
  let home;

  before(async () => {
    run = new Run();
    host = await DrivenHost.start(run);
    home = new HomeScreen(host);
    await home.open();
  });

  after(async () => {
    await host?.stop();
    run?.dispose();
  });

  test('the index document answers "/" and every route path', async () => {
    // Without a session the UI's route guard may already have moved on to "/login"; either way the
    // index document answered the route.
    assert.match(await home.url(), /^app:\/\/localhost\/(login)?$/);
    assert.ok(await home.isIndexDocument());
    // Without a session the first screen is the sign-in; home.png is the update scenario's home screen.
    await home.saveScreenshot('window-sign-in.png');

    await home.goto('/donation-order/17');
    assert.match(await home.url(), /^app:\/\/localhost\/(donation-order\/17|login)$/);
    assert.ok(await home.isIndexDocument());
    const index = await home.fetchText('/index.html');
    const route = await home.fetchText('/donation-order/17');
    assert.equal(route.status, 200);
    assert.match(route.type, /^text\/html/);
    assert.equal(route.text, index.text);
    await home.open();
  });

  test('a missing asset falls back to the path with ".html", then to the index document', async () => {
    const index = await home.fetchText('/index.html');
    const viaHtml = await home.fetchText('/index');
    assert.equal(viaHtml.text, index.text);
    assert.match(host.diagnostics(), /Asset `\/index` not found; fallback to \/index\.html/);

    const missing = await home.fetchText('/assets/missing-file.js');
    assert.equal(missing.status, 200);
    assert.equal(missing.text, index.text);
  });

  test('the window is 1024 x 576 and cannot be resized', async () => {
    const rect = await home.rect();
    assert.deepEqual([rect.width, rect.height], [1024, 576]);
    // The window manager is told that the minimum and maximum sizes both equal the inner size, so the
    // border cannot be dragged. (WebDriver's own window-rect command bypasses the window manager.)
    const hints = await x11('geometry');
    assert.deepEqual(hints, { width: 1024, height: 576, minWidth: 1024, minHeight: 576, maxWidth: 1024, maxHeight: 576 });
  });
});
