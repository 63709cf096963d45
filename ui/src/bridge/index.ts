// The UI's side of the command bridge. The host injects `window.__HOST__` before any UI script runs;
// everything here goes through it. Tests install a fake host instead (see ./testing.ts).
import type { CommandArgs, CommandName, CommandResult } from './commands';
import type { HostEvent } from './events';

export * from './commands';
export * from './events';

/** What the host's page script defines. */
export interface HostGlobal {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  transformCallback(fn: (value: unknown) => void, once: boolean): number;
  metadata: { currentWindow: { label: string }; windows: { label: string }[] };
  config: HostConfig;
  addListener(event: string, id: number, windowLabel: string | null, handler: number): void;
  removeListener(event: string, id: number): void;
  dispatchEvent(event: string, windowLabel: string | null, payload: unknown): void;
}

/** Settings of ours as the running host has them. */
export interface HostConfig {
  apiBase: string;
  releaseBase: string;
  fileHosts: string[];
  panelHost: string;
  avatarUrl: string;
  /** The product name on the sign-in card. */
  signInTitle: string;
  /** The operator's choice: the sidebar leads to the prize wheel. */
  wheelInSidebar: boolean;
}

declare global {
  interface Window {
    __HOST__?: HostGlobal;
  }
}

/** The reserved command of the built-in services (src/bridge/protocol.h). */
export const SERVICE_COMMAND = '__service';

export function host(): HostGlobal {
  const h = window.__HOST__;
  if (!h) throw new Error('host bridge unavailable');
  return h;
}

export function invoke<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
  return host().invoke(cmd, args as Record<string, unknown>) as Promise<CommandResult<K>>;
}

function service<T>(name: 'Fs' | 'Path' | 'Http' | 'Event', message: Record<string, unknown>): Promise<T> {
  return host().invoke(SERVICE_COMMAND, { service: name, message }) as Promise<T>;
}

/** The label of the window this page is shown in ("main"). */
export function windowLabel(): string {
  return host().metadata.currentWindow.label;
}

// ---- events ----

export type UnlistenFn = () => void;

/**
 * Listens to a host event for this window (and to events sent to every window). Resolves once the host
 * has registered the listener; the function it gives removes it again.
 */
export async function listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> {
  const h = host();
  const handlerId = h.transformCallback((e) => handler(e as HostEvent<T>), false);
  let eventId: number;
  try {
    eventId = await service<number>('Event', { cmd: 'listen', event, windowLabel: windowLabel(), handler: handlerId });
  } catch (e) {
    dropCallback(handlerId);
    throw e;
  }
  let done = false;
  const stop = () => {
    if (done) return;
    done = true;
    live.delete(stop);
    dropCallback(handlerId);
    void unlisten(event, eventId).catch(() => {});
  };
  live.add(stop);
  if (!stopsAtPagehide) {
    stopsAtPagehide = true;
    window.addEventListener('pagehide', () => [...live].forEach((s) => s()));
  }
  return stop;
}

// Listeners not yet removed. A document that goes away (a full load of another path) removes them from
// the host's registry on its way out, so the host stops the work it does only for listeners (the game
// watch's process walk).
const live = new Set<UnlistenFn>();
let stopsAtPagehide = false;

/** Removes a listener by its event id, from the page at once and from the host's registry. */
export function unlisten(event: string, eventId: number): Promise<void> {
  host().removeListener(event, eventId);
  return service<null>('Event', { cmd: 'unlisten', event, eventId }).then(() => undefined);
}

/** Emits an event to every listener, the host's own included. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return service<null>('Event', { cmd: 'emit', event, payload }).then(() => undefined);
}

function dropCallback(id: number): void {
  delete (window as unknown as Record<string, unknown>)[`_${id}`];
}

// ---- built-in services ----

function bytesOf(contents: string | Uint8Array | number[]): number[] {
  if (typeof contents === 'string') return Array.from(new TextEncoder().encode(contents));
  return Array.from(contents);
}

export const fs = {
  readTextFile(path: string): Promise<string> {
    return service('Fs', { cmd: 'readTextFile', path, options: {} });
  },
  /** Creates or replaces the file; text is written as UTF-8. */
  writeFile(path: string, contents: string | Uint8Array | number[]): Promise<void> {
    return service<null>('Fs', { cmd: 'writeFile', path, contents: bytesOf(contents), options: {} }).then(() => undefined);
  },
  createDir(path: string, options: { recursive: boolean } = { recursive: true }): Promise<void> {
    return service<null>('Fs', { cmd: 'createDir', path, options }).then(() => undefined);
  },
};

export const path = {
  /** The parts joined with the platform's separator. */
  join(...paths: string[]): Promise<string> {
    return service('Path', { cmd: 'join', paths });
  },
};

export enum ResponseType {
  JSON = 1,
  Text = 2,
  Binary = 3,
}

export interface HttpOptions {
  method: string;
  url: string;
  headers?: Record<string, string>;
  responseType: ResponseType;
  /** Text, or bytes for a binary body. */
  body?: string | number[];
  /** Milliseconds. */
  timeout?: number;
}

export interface HttpResponse<T> {
  url: string;
  status: number;
  headers: Record<string, string>;
  rawHeaders: Record<string, string[]>;
  data: T;
}

export const http = {
  createClient(): Promise<number> {
    return service('Http', { cmd: 'createClient' });
  },
  /** Only addresses of the host's HTTP scope are reached; others are refused with an error. */
  request<T = unknown>(client: number, options: HttpOptions): Promise<HttpResponse<T>> {
    return service('Http', { cmd: 'httpRequest', client, options: { headers: {}, ...options } });
  },
  dropClient(client: number): Promise<void> {
    return service<null>('Http', { cmd: 'dropClient', client }).then(() => undefined);
  },
};
