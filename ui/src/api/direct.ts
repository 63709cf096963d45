// Direct calls with the bearer token for the store, wheel and publishing screens. Deliberately none
// of the shared client's steps: no toast, no session-expiry handling; the caller reads the status and
// the body itself, and a 401 here leaves the token in place.
import { config } from '@/config';
import { sessionStore } from '@/session/storage';

export interface DirectCallInit {
  method?: 'GET' | 'POST' | 'PUT' | 'DELETE';
  /** Sent as JSON text with `Content-Type: application/json`. */
  body?: unknown;
  signal?: AbortSignal;
  /** Extra headers; the bearer header is always this module's. */
  headers?: Record<string, string>;
}

export function directCall(path: string, init: DirectCallInit = {}): Promise<Response> {
  const headers: Record<string, string> = { ...init.headers, Authorization: `Bearer ${sessionStore.token() ?? ''}` };
  const request: RequestInit = { method: init.method ?? 'GET', headers, signal: init.signal };
  if (init.body !== undefined) {
    headers['Content-Type'] = 'application/json';
    request.body = JSON.stringify(init.body);
  }
  console.info(`[api] ${request.method} ${path} (direct)`);
  return fetch(config.apiBase + path, request);
}
