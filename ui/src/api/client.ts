// The shared API client for the signed-in screens' "/auth/" calls: bearer token, one toast per
// failure, and the session-expiry handling on 401/403. Console lines name method, path and status
// only: never a body, a password or a token.
import { config } from '@/config';
import { notify } from '@/notify/notify';
import { sessionStore } from '@/session/storage';
import { isEmptyBody, isObject, nonEmptyText, readBody } from './body';
import { handleSessionExpiry } from './sessionExpiry';

export interface ApiAnswer<T = unknown> {
  status: number;
  body: T;
}

/**
 * A failed call. `response` is set when the failure is the HTTP answer itself (401/403, or a
 * failure status without a body); the other failures carry only the text already shown.
 */
export class ApiError extends Error {
  readonly response?: ApiAnswer;

  constructor(message: string, response?: ApiAnswer) {
    super(message);
    this.name = 'ApiError';
    this.response = response;
  }
}

export const NO_ANSWER_TEXT = 'Não foi possível conectar ao servidor. Verifique sua conexão de internet.';
export const PREPARE_FAILED_TEXT = 'Erro ao preparar a requisição.';

type Method = 'GET' | 'POST' | 'DELETE';

/** The service's old field names for credentials; renamed on the way out. */
function renameCredentials(body: unknown): unknown {
  if (!isObject(body)) return body;
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(body)) {
    if (key === 'username') out.name = value;
    else if (key === 'password') out.passwd = value;
    else out[key] = value;
  }
  return out;
}

function prepare(method: Method, path: string, body: unknown): Request {
  const headers = new Headers({ 'Content-Type': 'application/json' });
  const token = sessionStore.token();
  if (token !== null) headers.set('Authorization', `Bearer ${token}`);
  const init: RequestInit = { method, headers };
  if (method === 'POST' && body !== undefined) init.body = JSON.stringify(renameCredentials(body));
  return new Request(config.apiBase + path, init);
}

export function httpFailureText(status: number): string {
  return `A requisição falhou com o status ${status}`;
}

async function request<T>(method: Method, path: string, body?: unknown): Promise<ApiAnswer<T>> {
  let req: Request;
  try {
    req = prepare(method, path, body);
  } catch {
    console.warn(`[api] ${method} ${path}: request could not be prepared`);
    notify.error(PREPARE_FAILED_TEXT);
    throw new ApiError(PREPARE_FAILED_TEXT);
  }

  console.info(`[api] ${method} ${path}`);
  let status: number;
  let answer: unknown;
  try {
    const res = await fetch(req);
    status = res.status;
    answer = await readBody(res);
  } catch {
    console.warn(`[api] ${method} ${path}: no answer`);
    notify.error(NO_ANSWER_TEXT);
    throw new ApiError(NO_ANSWER_TEXT);
  }
  console.info(`[api] ${method} ${path} -> ${status}`);

  if (status >= 200 && status < 300) {
    if (isObject(answer) && (answer.error === true || answer.success === false)) {
      const text = nonEmptyText(answer.message) ?? 'Erro na operação';
      notify.error(text);
      throw new ApiError(text);
    }
    return { status, body: answer as T };
  }
  if (status === 401 || status === 403) {
    handleSessionExpiry(answer);
    throw new ApiError(httpFailureText(status), { status, body: answer });
  }
  if (isEmptyBody(answer)) {
    throw new ApiError(httpFailureText(status), { status, body: answer });
  }
  const text =
    (isObject(answer) ? nonEmptyText(answer.message) : undefined) ??
    (typeof answer === 'string' ? answer : undefined) ??
    'Erro no servidor';
  notify.error(text);
  throw new ApiError(text);
}

export const api = {
  get<T = unknown>(path: string) {
    return request<T>('GET', path);
  },
  post<T = unknown>(path: string, body?: unknown) {
    return request<T>('POST', path, body);
  },
  delete<T = unknown>(path: string) {
    return request<T>('DELETE', path);
  },
};
