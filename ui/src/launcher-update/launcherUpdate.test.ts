import { beforeEach, describe, expect, it, vi } from 'vitest';
import { UPDATE_AVAILABLE_EVENT, UPDATE_CHECK_EVENT, UPDATE_STATUS_EVENT } from '@/bridge/events';
import { runLauncherUpdateCheck } from './launcherUpdate';

type Handler = (e: { event: string; windowLabel: string | null; payload: unknown; id: number }) => void;

const host = vi.hoisted(() => ({
  listeners: new Map<string, Handler[]>(),
  answer: [] as [string, unknown][],
  logs: [] as string[],
  startUpdate: vi.fn(),
}));

vi.mock('@/bridge', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge')>()),
  listen: vi.fn(async (event: string, handler: Handler) => {
    host.listeners.set(event, [...(host.listeners.get(event) ?? []), handler]);
    return () => host.listeners.set(event, (host.listeners.get(event) ?? []).filter((h) => h !== handler));
  }),
  emit: vi.fn(async (event: string) => {
    if (event !== UPDATE_CHECK_EVENT) return;
    // The host answers after the request, as its own events.
    for (const [name, payload] of host.answer) {
      for (const h of host.listeners.get(name) ?? []) h({ event: name, windowLabel: null, payload, id: 1 });
    }
  }),
  invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => {
    if (cmd === 'log_message') host.logs.push(args.message as string);
    if (cmd === 'start_update') return host.startUpdate(args);
    return null;
  }),
}));

beforeEach(() => {
  host.listeners.clear();
  host.logs = [];
  host.startUpdate.mockReset();
});

describe('launcher self-update check', () => {
  it('logs two entries for an up-to-date launcher, skipping statuses that decide nothing', async () => {
    host.answer = [
      [UPDATE_STATUS_EVENT, { status: 'PENDING', error: null }],
      [UPDATE_STATUS_EVENT, { status: 'UPTODATE', error: null }],
    ];
    await runLauncherUpdateCheck();
    expect(host.logs).toEqual([
      '=== Iniciando verificação de atualizações ===',
      'Resposta do checkUpdate: {\n  "shouldUpdate": false\n}',
    ]);
    expect(host.startUpdate).not.toHaveBeenCalled();
    // Nothing stays subscribed once the answer is known.
    expect([...host.listeners.values()].flat()).toHaveLength(0);
  });

  it("hands this platform's release address, as the host announced it, and the version to start_update", async () => {
    const url = 'https://files.example/releases/windows-x86_64/updater.exe';
    const manifest = { version: '0.6.1', date: '2026-12-01T00:00:00Z', body: '', url };
    host.answer = [[UPDATE_AVAILABLE_EVENT, manifest]];
    await runLauncherUpdateCheck();
    expect(host.logs).toEqual([
      '=== Iniciando verificação de atualizações ===',
      `Resposta do checkUpdate: ${JSON.stringify({ manifest, shouldUpdate: true }, null, 2)}`,
      'Nova versão disponível: 0.6.1',
      `URL de download: ${url}`,
    ]);
    expect(host.startUpdate).toHaveBeenCalledWith({ url, version: '0.6.1' });
  });

  it.each([
    ['the check fails', [[UPDATE_STATUS_EVENT, { status: 'ERROR', error: 'HTTP 500' }]], null, 'HTTP 500'],
    ['start_update fails', [[UPDATE_AVAILABLE_EVENT, { version: '1.0.0', date: null, body: '', url: 'http://x/u' }]], 'Erro ao iniciar atualizador', 'Erro ao iniciar atualizador'],
    ['the announcement names no address', [[UPDATE_AVAILABLE_EVENT, { version: '1.0.0', date: null, body: '' }]], null,
      'a versão anunciada não informa o endereço do arquivo para este sistema'],
  ] as const)('logs the error when %s', async (_name, answer, startError, logged) => {
    host.answer = answer.map(([e, p]) => [e, p]);
    if (startError) host.startUpdate.mockRejectedValue(startError);
    await runLauncherUpdateCheck();
    expect(host.logs.at(-1)).toBe(`Erro na atualização: ${logged}`);
    if (!startError) expect(host.startUpdate).not.toHaveBeenCalled();
  });
});
