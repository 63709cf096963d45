import { afterEach, describe, expect, test, vi } from 'vitest';

import { emit, fs, invoke, listen, path, windowLabel } from './index';
import { installFakeHost, type FakeHost } from './testing';

let host: FakeHost | undefined;
afterEach(() => host?.uninstall());

describe('bridge library over a fake host', () => {
  test('commands resolve with the result and reject with the host error text', async () => {
    host = installFakeHost({ check_file_exists: ({ path: p }) => p === 'a.txt' });
    await expect(invoke('check_file_exists', { path: 'a.txt' })).resolves.toBe(true);
    await expect(invoke('log_message', { message: 'x' })).rejects.toBe('command log_message not found');
    expect(host.calls.map((c) => c.cmd)).toEqual(['check_file_exists', 'log_message']);
  });

  test('listen hears events for its window until unlistened', async () => {
    host = installFakeHost();
    const heard = vi.fn();
    const stop = await listen('download-progress', heard);
    host.emit('download-progress', { downloaded: 1, total: 2, percentage: 50 });
    host.emit('download-progress', { downloaded: 2, total: 2, percentage: 100 }, 'other');
    expect(heard).toHaveBeenCalledTimes(1);
    expect(heard.mock.calls[0]?.[0]).toMatchObject({ event: 'download-progress', windowLabel: 'main', id: 1 });
    stop();
    await Promise.resolve();
    expect(host.listenerCount('download-progress')).toBe(0);
    expect(windowLabel()).toBe('main');
  });

  test('a document going away removes its listeners from the host', async () => {
    host = installFakeHost();
    const stopped = await listen('game-running', vi.fn());
    await listen('accounts-changed', vi.fn());
    stopped();
    window.dispatchEvent(new Event('pagehide'));
    await Promise.resolve();
    expect(host.listenerCount('game-running')).toBe(0);
    expect(host.listenerCount('accounts-changed')).toBe(0);
    // Once each: the listener already removed is not removed again.
    expect(host.calls.map((c) => c.cmd)).toEqual(['Event.listen', 'Event.listen', 'Event.unlisten', 'Event.unlisten']);
  });

  test('emit without a label reaches every listener; services send their messages', async () => {
    host = installFakeHost({}, { services: { 'Fs.writeFile': () => null, 'Path.join': (m) => (m.paths as string[]).join('/') } });
    const heard = vi.fn();
    await listen('updater://check-update', heard);
    await emit('updater://check-update');
    expect(heard).toHaveBeenCalledWith(expect.objectContaining({ windowLabel: null, payload: null }));

    await fs.writeFile('v.json', 'ã');
    expect(host.calls.at(-1)).toEqual({ cmd: 'Fs.writeFile', args: { cmd: 'writeFile', path: 'v.json', contents: [195, 163], options: {} } });
    await expect(path.join('a', 'b')).resolves.toBe('a/b');
  });
});
