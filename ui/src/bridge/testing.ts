// A fake host for Vitest: installs `window.__HOST__` with only the commands a test gives it, and can
// deliver host events to the page's listeners the way the real page script does.
import type { CommandArgs, CommandName, CommandResult } from './commands';
import type { HostConfig, HostGlobal } from './index';

type Handler<K extends CommandName> = (args: CommandArgs<K>) => CommandResult<K> | Promise<CommandResult<K>>;

export type FakeCommands = { [K in CommandName]?: Handler<K> };

/** Built-in service operations, keyed "Service.operation" (for example "Fs.readTextFile"). */
export type FakeServices = Record<string, (message: Record<string, unknown>) => unknown>;

export interface FakeHost {
  /** Every call the page made, in order: command name (or "Service.operation") and its arguments. */
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Delivers a host event as the page script does: newest listener first, matching by window label. */
  emit(event: string, payload: unknown, windowLabel?: string | null): void;
  /** Listeners currently registered, per event. */
  listenerCount(event: string): number;
  uninstall(): void;
}

export const TEST_CONFIG: HostConfig = {
  apiBase: 'http://127.0.0.1:8787',
  releaseBase: 'http://127.0.0.1:8787',
  fileHosts: ['http://127.0.0.1:8787'],
  panelHost: 'painel.teste.local',
  avatarUrl: 'http://127.0.0.1:8787/avatar',
  signInTitle: 'Ostrevan Launcher',
  wheelInSidebar: false,
};

/**
 * Installs a fake host. A command or operation the test did not give rejects the way the host does
 * ("command x not found"), so a test shows which host calls a screen makes.
 */
export function installFakeHost(
  commands: FakeCommands = {},
  options: { services?: FakeServices; config?: Partial<HostConfig>; label?: string } = {},
): FakeHost {
  const label = options.label ?? 'main';
  const callbacks = new Map<number, (value: unknown) => void>();
  const listeners = new Map<string, { id: number; windowLabel: string | null; handler: number }[]>();
  const calls: FakeHost['calls'] = [];
  let nextCallback = 1;
  let nextEvent = 1;

  const transformCallback = (fn: (value: unknown) => void, once: boolean): number => {
    const id = nextCallback++;
    callbacks.set(id, (value) => {
      if (once) callbacks.delete(id);
      fn(value);
    });
    return id;
  };

  const builtIn: FakeServices = {
    'Event.listen': (m) => {
      const id = nextEvent++;
      const list = listeners.get(m.event as string) ?? [];
      list.push({ id, windowLabel: (m.windowLabel as string | null) ?? null, handler: m.handler as number });
      listeners.set(m.event as string, list);
      return id;
    },
    'Event.unlisten': (m) => {
      removeListener(m.event as string, m.eventId as number);
      return null;
    },
    'Event.emit': (m) => {
      dispatchEvent(m.event as string, (m.windowLabel as string | undefined) ?? null, m.payload ?? null);
      return null;
    },
    ...options.services,
  };

  function removeListener(event: string, id: number) {
    listeners.set(event, (listeners.get(event) ?? []).filter((l) => l.id !== id));
  }

  function dispatchEvent(event: string, windowLabel: string | null, payload: unknown) {
    const list = [...(listeners.get(event) ?? [])].reverse();
    for (const l of list) {
      if (windowLabel !== null && l.windowLabel !== null && l.windowLabel !== windowLabel) continue;
      callbacks.get(l.handler)?.({ event, windowLabel, payload, id: l.id });
    }
  }

  async function invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    if (cmd === '__service') {
      const message = args.message as Record<string, unknown>;
      const key = `${args.service as string}.${message.cmd as string}`;
      calls.push({ cmd: key, args: message });
      const op = builtIn[key];
      if (!op) throw `unknown ${args.service as string} operation ${message.cmd as string}`;
      return op(message);
    }
    calls.push({ cmd, args });
    const handler = (commands as Record<string, ((a: unknown) => unknown) | undefined>)[cmd];
    if (!handler) throw `command ${cmd} not found`;
    // The host's errors arrive as plain strings; a test's thrown Error is passed on as its message.
    try {
      return await handler(args);
    } catch (e) {
      throw e instanceof Error ? e.message : e;
    }
  }

  const fake: HostGlobal = {
    invoke,
    transformCallback,
    metadata: { currentWindow: { label }, windows: [{ label }] },
    config: { ...TEST_CONFIG, ...options.config },
    addListener: (event, id, windowLabel, handler) => {
      const list = listeners.get(event) ?? [];
      list.push({ id, windowLabel, handler });
      listeners.set(event, list);
    },
    removeListener,
    dispatchEvent,
  };
  window.__HOST__ = fake;

  return {
    calls,
    emit: (event, payload, windowLabel = label) => dispatchEvent(event, windowLabel, payload),
    listenerCount: (event) => (listeners.get(event) ?? []).length,
    uninstall: () => {
      if (window.__HOST__ === fake) delete window.__HOST__;
    },
  };
}
