// The UI's side of the command bridge. The host injects `window.__HOST__` before any UI script runs;
// everything here goes through it. Tests replace these functions with fakes (see ./testing.ts).
import type { CommandArgs, CommandName, CommandResult } from './commands';

export * from './commands';
export * from './events';

/** What the host's page script defines. */
export interface HostGlobal {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  transformCallback(fn: (value: unknown) => void, once: boolean): number;
  metadata: { currentWindow: { label: string }; windows: { label: string }[] };
  config: HostConfig;
}

/** Settings of ours as the running host has them. */
export interface HostConfig {
  apiBase: string;
  releaseBase: string;
  fileHosts: string[];
  panelHost: string;
  avatarUrl: string;
}

declare global {
  interface Window {
    __HOST__?: HostGlobal;
  }
}

export function host(): HostGlobal {
  const h = window.__HOST__;
  if (!h) throw new Error('host bridge unavailable');
  return h;
}

export function invoke<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
  return host().invoke(cmd, args as Record<string, unknown>) as Promise<CommandResult<K>>;
}
