import { withOrderedLog } from './hostLog';
import type { HostPorts } from './ports';

// A host whose calls are answered only when the test says so, recording what it was sent.
function slowHost(refuse: (messages: string[]) => boolean) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const pending: (() => void)[] = [];
  const ports: HostPorts = {
    invoke: ((cmd: string, args: Record<string, unknown>) => {
      calls.push({ cmd, args });
      return new Promise((resolve, reject) =>
        pending.push(() => (cmd === 'log_messages' && refuse(args.messages as string[]) ? reject(new Error('refused')) : resolve(null))),
      );
    }) as HostPorts['invoke'],
    listen: () => Promise.resolve(() => undefined),
    token: () => null,
  };
  const answerAll = async () => {
    while (pending.length > 0) {
      pending.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    }
  };
  return { ports, calls, answerAll };
}

describe('withOrderedLog', () => {
  it('sends lines written during a call together afterwards, in order', async () => {
    const host = slowHost(() => false);
    const ports = withOrderedLog(host.ports);
    for (const message of ['1', '2', '3', '4']) await ports.invoke('log_message', { message });
    await host.answerAll();
    expect(host.calls.map((c) => c.args.messages)).toEqual([['1'], ['2', '3', '4']]);
  });

  it('sends a burst of lines in bounded batches, all of them in order', async () => {
    const host = slowHost(() => false);
    const ports = withOrderedLog(host.ports);
    const lines = Array.from({ length: 4500 }, (_, i) => String(i));
    for (const message of lines) await ports.invoke('log_message', { message });
    await host.answerAll();
    const batches = host.calls.map((c) => c.args.messages as string[]);
    expect(batches.map((b) => b.length)).toEqual([1, 2000, 2000, 499]);
    expect(batches.flat()).toEqual(lines);
  });

  it('sends a refused batch line by line, losing only what the host refuses', async () => {
    const host = slowHost((messages) => messages.length > 1);
    const ports = withOrderedLog(host.ports);
    for (const message of ['a', 'b', 'c']) await ports.invoke('log_message', { message });
    await host.answerAll();
    expect(host.calls.map((c) => [c.cmd, c.args.messages ?? c.args.message])).toEqual([
      ['log_messages', ['a']],
      ['log_messages', ['b', 'c']],
      ['log_message', 'b'],
      ['log_message', 'c'],
    ]);
  });

  it('passes other commands straight through', async () => {
    const host = slowHost(() => false);
    const ports = withOrderedLog(host.ports);
    const answer = ports.invoke('get_project_dir', {});
    await host.answerAll();
    await expect(answer).resolves.toBeNull();
    expect(host.calls).toEqual([{ cmd: 'get_project_dir', args: {} }]);
  });
});
