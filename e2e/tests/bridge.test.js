// The command bridge as the page uses it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { DrivenHost, Run, waitFor } from '../lib/launcher.js';
import { HomeScreen } from '../pages/home.js';

describe('command bridge in the page', () => {
  let run;
  let host;
  let page;

  before(async () => {
    run = new Run();
    host = await DrivenHost.start(run);
    page = await new HomeScreen(host).open();
  });

  after(async () => {
    await host?.stop();
    run?.dispose();
  });

  test('the page script defines the host global before the UI runs', async () => {
    const h = await page.hostGlobal();
    assert.deepEqual(h.keys, ['addListener', 'config', 'dispatchEvent', 'invoke', 'metadata', 'removeListener', 'transformCallback']);
    assert.deepEqual(h.metadata, { currentWindow: { label: 'main' }, windows: [{ label: 'main' }] });
    assert.deepEqual(Object.keys(h.config).sort(), ['apiBase', 'avatarUrl', 'fileHosts', 'panelHost', 'releaseBase', 'signInTitle', 'wheelInSidebar']);
  });

  test("invoke('log_message') writes the host log", async () => {
    const r = await page.invoke('log_message', { message: 'Verificação concluída' });
    assert.deepEqual(r, { ok: true, value: null });
    await waitFor(() => /^\[\d+\] Verificação concluída$/m.test(run.hostLog()), { what: 'the log line' });
  });

  test('an unknown command rejects with "command x not found"', async () => {
    assert.deepEqual(await page.invoke('x'), { ok: false, error: 'command x not found' });
    assert.deepEqual(await page.invoke('Log_Message', { message: 'a' }), { ok: false, error: 'command Log_Message not found' });
  });

  test('a message with a wrong invoke key is dropped and never settled', async () => {
    const r = await page.postWithKey('not-the-key', 'log_message', { message: 'intruso' }, 800);
    assert.deepEqual(r, { settled: false });
    assert.doesNotMatch(run.hostLog(), /intruso/);
    assert.match(host.diagnostics(), /invoke key dropped/);
  });

  test('a host event reaches the listener with {event, windowLabel, payload, id}', async () => {
    const id = await page.listen('download-progress');
    assert.equal(typeof id, 'number');
    const payload = { downloaded: 512, total: 1024, percentage: 50 };
    const r = await page.service('Event', { cmd: 'emit', event: 'download-progress', windowLabel: 'main', payload });
    assert.deepEqual(r, { ok: true, value: null });
    const heard = await waitFor(async () => (await page.heard('download-progress'))[0], { what: 'the event' });
    assert.deepEqual(heard, { event: 'download-progress', windowLabel: 'main', payload, id });
  });

  test('built-in file services work from the page', async () => {
    const bytes = [...new TextEncoder().encode('{"version":"1.0.0"}')];
    assert.deepEqual(await page.service('Fs', { cmd: 'createDir', path: 'cfg/sub', options: { recursive: true } }), { ok: true, value: null });
    assert.deepEqual(await page.service('Fs', { cmd: 'writeFile', path: 'cfg/sub/v.json', contents: bytes, options: {} }), {
      ok: true,
      value: null,
    });
    const joined = await page.service('Path', { cmd: 'join', paths: [run.project, 'cfg', 'sub', 'v.json'] });
    const text = await page.service('Fs', { cmd: 'readTextFile', path: joined.value, options: {} });
    assert.deepEqual(text, { ok: true, value: '{"version":"1.0.0"}' });
  });
});
