// What the update client needs from the host, as one object so tests can hand in a fake host.
import type { CommandArgs, CommandName, CommandResult } from '@/bridge';

export interface HostPorts {
  invoke<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandResult<K>>;
  /** Listens to a host event; resolves to the function that stops listening. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  /** The stored session token, read afresh for every request. */
  token(): string | null;
}
