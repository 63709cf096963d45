// A stand-in for the game service in page tests: `fetch` answers from a table of routes and every
// request is recorded, body included, so a test can check what the page sent.
import { vi } from 'vitest';
import { config } from '@/config';

export interface FakeRequest {
  method: string;
  /** Path and query, without the API base address. */
  path: string;
  headers: Record<string, string>;
  body: unknown;
  /** The body exactly as sent, to check member order. */
  rawBody: string | undefined;
}

export interface FakeReply {
  status?: number;
  body?: unknown;
  /** A body sent as is instead of JSON. */
  text?: string;
}

export type FakeRoute = FakeReply | ((request: FakeRequest) => FakeReply | Promise<FakeReply>);

export function fakeService(routes: Record<string, FakeRoute>) {
  const requests: FakeRequest[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    const path = url.startsWith(config.apiBase) ? url.slice(config.apiBase.length) : url;
    const method = (init?.method ?? 'GET').toUpperCase();
    const rawBody = typeof init?.body === 'string' ? init.body : undefined;
    const request: FakeRequest = {
      method,
      path,
      headers: { ...(init?.headers as Record<string, string> | undefined) },
      body: rawBody === undefined ? undefined : JSON.parse(rawBody),
      rawBody,
    };
    requests.push(request);
    const route = routes[`${method} ${path}`] ?? routes[`${method} ${path.split('?')[0]}`];
    if (route === undefined) return new Response(JSON.stringify({ message: `no route ${method} ${path}` }), { status: 404 });
    const reply = typeof route === 'function' ? await route(request) : route;
    return new Response(reply.text ?? JSON.stringify(reply.body ?? {}), { status: reply.status ?? 200 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    requests,
    to(method: string, path: string) {
      return requests.filter((r) => r.method === method && r.path.split('?')[0] === path);
    },
  };
}

