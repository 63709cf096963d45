import type { HostPorts } from './ports';

export function hostLog(ports: HostPorts, message: string): Promise<void> {
  return ports.invoke('log_message', { message }).then(
    () => undefined,
    () => undefined,
  );
}

/** Most lines one log_messages call carries. */
const LOG_BATCH_LINES = 2000;

/**
 * log_message runs as a host task, and tasks finish in no set order: lines go to the host one call at a
 * time so the host log keeps the order in which they were written here. Lines written while a call is
 * under way wait for it and then leave together in one log_messages call, so a run that writes thousands
 * of lines costs few calls. Writers do not wait for their line; the queue drains beside the work, so a
 * slow log never holds up checks and downloads.
 */
export function withOrderedLog(ports: HostPorts): HostPorts {
  let waiting: string[] = [];
  let sending = false;
  const send = async (): Promise<void> => {
    sending = true;
    while (waiting.length > 0) {
      // A check of 50,000 files writes 100,000 lines at once: they leave a bounded batch at a time, so
      // neither side holds one message of them all.
      const messages = waiting.length > LOG_BATCH_LINES ? waiting.splice(0, LOG_BATCH_LINES) : waiting;
      if (messages === waiting) waiting = [];
      try {
        await ports.invoke('log_messages', { messages });
      } catch {
        // A batch the host refuses as a whole (one bad line) loses only the lines refused one by one.
        for (const message of messages) await ports.invoke('log_message', { message }).catch(() => null);
      }
    }
    sending = false;
  };
  return {
    invoke(cmd, args) {
      if (cmd !== 'log_message') return ports.invoke(cmd, args);
      waiting.push((args as { message: string }).message);
      if (!sending) void send();
      return Promise.resolve(null) as never;
    },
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
