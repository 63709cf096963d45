import type { HostPorts } from './ports';

// log_message runs as a host task, and tasks finish in no set order; sending one line at a time keeps
// the host log in the order the lines were written here.
const tails = new WeakMap<HostPorts, Promise<void>>();

export function hostLog(ports: HostPorts, message: string): Promise<void> {
  const previous = tails.get(ports) ?? Promise.resolve();
  const next = previous.then(() =>
    ports.invoke('log_message', { message }).then(
      () => undefined,
      () => undefined,
    ),
  );
  tails.set(ports, next);
  return next;
}

/** How the host log writes an error: a UI error as "Error: {message}", a host error text as it stands. */
export function errorText(error: unknown): string {
  return String(error);
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
