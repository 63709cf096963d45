// The host's built-in Http and Event services, reached through the reserved service command.
import { host } from '@/bridge';
import type { HttpRequest, HttpResponse } from './ports';

const SERVICE_COMMAND = '__service';

function callService<T>(service: string, message: Record<string, unknown>): Promise<T> {
  return host().invoke(SERVICE_COMMAND, { service, message }) as Promise<T>;
}

let client: Promise<number> | null = null;

export async function realHttpRequest(request: HttpRequest): Promise<HttpResponse> {
  client ??= callService<number>('Http', { cmd: 'createClient' });
  const id = await client;
  return callService<HttpResponse>('Http', { cmd: 'httpRequest', client: id, options: request });
}

/** Listens to a host event for this window; resolves to the function that stops listening. */
export async function realListen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  const h = host();
  const callback = h.transformCallback((value) => handler((value as { payload: unknown }).payload), false);
  const eventId = await callService<number>('Event', {
    cmd: 'listen',
    event,
    windowLabel: h.metadata.currentWindow.label,
    handler: callback,
  });
  return () => {
    void callService('Event', { cmd: 'unlisten', event, eventId });
  };
}
