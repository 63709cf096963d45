import type { HostPorts } from './ports';

export function hostLog(ports: HostPorts, message: string): Promise<void> {
  return ports.invoke('log_message', { message }).then(
    () => undefined,
    () => undefined,
  );
}

/**
 * log_message runs as a host task, and tasks finish in no set order: lines are sent one at a time so the
 * host log keeps the order in which they were written here. Writers do not wait for their line; the
 * queue drains beside the work, so a slow log never holds up checks and downloads.
 */
export function withOrderedLog(ports: HostPorts): HostPorts {
  let tail: Promise<unknown> = Promise.resolve();
  return {
    invoke(cmd, args) {
      if (cmd !== 'log_message') return ports.invoke(cmd, args);
      tail = tail.then(() => ports.invoke(cmd, args)).catch(() => null);
      return Promise.resolve(null) as never;
    },
    httpRequest: (request) => ports.httpRequest(request),
    listen: (event, handler) => ports.listen(event, handler),
    token: () => ports.token(),
  };
}

/** How the host log writes an error: a UI error as "Error: {message}", a host error text as it stands. */
export function errorText(error: unknown): string {
  return String(error);
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
