// HostPorts over the headless driver (build/tools/updater-bridge): the same commands, Http service and
// events the window would carry, as JSON lines over a pipe.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { createInterface } from 'node:readline';
import type { CommandArgs, CommandName, CommandResult } from '../../ui/src/bridge/commands';
import type { HostPorts, HttpRequest, HttpResponse } from '../../ui/src/update/ports';

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

export class BridgePorts implements HostPorts {
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly pending = new Map<number, Pending>();
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  private nextId = 1;
  private client: Promise<number> | null = null;

  constructor(bridgePath: string, projectDir: string) {
    this.child = spawn(bridgePath, [], { cwd: projectDir, stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stderr.resume();
    createInterface({ input: this.child.stdout }).on('line', (line) => this.onLine(line));
  }

  private onLine(line: string): void {
    const message = JSON.parse(line) as { kind: string; fn?: number; value?: unknown; event?: string; payload?: unknown };
    if (message.kind === 'settle') {
      const id = message.fn!;
      const pending = this.pending.get(id & ~1) ;
      if (!pending) return;
      this.pending.delete(id & ~1);
      if (id & 1) pending.reject(message.value);
      else pending.resolve(message.value);
    } else if (message.kind === 'event') {
      for (const handler of this.listeners.get(message.event!) ?? []) handler(message.payload);
    }
  }

  call(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const id = (this.nextId += 2) & ~1;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.child.stdin.write(`${JSON.stringify({ ...args, cmd, callback: id, error: id + 1 })}\n`);
    });
  }

  invoke<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
    // No game client runs here; the benchmark is about files, not the process check.
    if (cmd === 'check_game_process') return Promise.resolve(false as CommandResult<K>);
    return this.call(cmd, args as Record<string, unknown>) as Promise<CommandResult<K>>;
  }

  async httpRequest(request: HttpRequest): Promise<HttpResponse> {
    this.client ??= this.call('__service', { service: 'Http', message: { cmd: 'createClient' } }) as Promise<number>;
    const client = await this.client;
    return (await this.call('__service', {
      service: 'Http',
      message: { cmd: 'httpRequest', client, options: request },
    })) as HttpResponse;
  }

  listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler);
    this.listeners.set(event, set);
    return Promise.resolve(() => set.delete(handler));
  }

  token(): string | null {
    return 'bench-token';
  }

  close(): Promise<void> {
    return new Promise((resolve) => {
      this.child.on('exit', () => resolve());
      this.child.stdin.end();
    });
  }
}

/** The UI's code expects a window for its progress events; in node an EventTarget stands in. */
export function provideWindow(): void {
  const g = globalThis as unknown as { window?: EventTarget; CustomEvent?: unknown };
  g.window ??= new EventTarget();
}
