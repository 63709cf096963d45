// The sign-in request: a direct call with explicit headers, none of the shared client's steps.
// Console lines name the address and the outcome; the password and the token never appear.
import { isObject, nonEmptyText, readBody } from '@/api/body';
import { config } from '@/config';
import { sessionStore } from '@/session/storage';

export const NO_ANSWER_TEXT = 'Não foi possível conectar ao servidor';
const FALLBACK_TEXT = 'Erro ao fazer login';

export interface SignInOptions {
  /** The launcher's own sign-in names the service's web panel; the publishing tool's does not. */
  sendPanelHost: boolean;
}

function failureText(body: unknown): string {
  if (typeof body === 'string') return body || FALLBACK_TEXT;
  if (isObject(body)) return nonEmptyText(body.error) ?? nonEmptyText(body.message) ?? FALLBACK_TEXT;
  return FALLBACK_TEXT;
}

/** Signs in and stores the session; fails with the text to show. */
export async function signIn(name: string, passwd: string, { sendPanelHost }: SignInOptions): Promise<void> {
  const address = config.apiBase + '/auth/login';
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (sendPanelHost) headers['x-frontend-host'] = config.panelHost;

  let status: number;
  let body: unknown;
  try {
    const res = await fetch(address, { method: 'POST', headers, body: JSON.stringify({ name, passwd }) });
    status = res.status;
    body = await readBody(res);
  } catch {
    console.warn(`[login] POST ${address}: no answer`);
    throw new Error(NO_ANSWER_TEXT);
  }

  if (status < 200 || status >= 300) {
    console.warn(`[login] POST ${address} -> ${status}`);
    throw new Error(failureText(body));
  }
  if (body === undefined || body === null) throw new Error('Resposta inválida do servidor');
  if (!isObject(body)) throw new Error('Formato de resposta inesperado');
  const token = nonEmptyText(body.token);
  if (!token) throw new Error('Token não encontrado na resposta');

  sessionStore.setToken(token);
  // Without a user record in the answer, an older stored one is kept.
  if (isObject(body.user)) sessionStore.setUser(body.user);
  console.info(`[login] POST ${address} -> ${status}, signed in`);
}
