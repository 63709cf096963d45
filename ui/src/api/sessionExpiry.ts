import { notify } from '@/notify/notify';
import { sessionStore } from '@/session/storage';
import { pageLoad } from '@/shell/pageLoad';
import { isObject, nonEmptyText } from './body';

const DEFAULT_TEXT = 'Sessão expirada. Por favor, faça login novamente.';

const TEXT_BY_CODE = new Map<string, string>([
  ['TOKEN_EXPIRED', 'Sua sessão expirou. Por favor, faça login novamente.'],
  ['TOKEN_VERSION_MISMATCH', 'Sua sessão foi encerrada em outro dispositivo. Por favor, faça login novamente.'],
  ['SESSION_TERMINATED', 'Sua sessão foi encerrada pelo administrador. Por favor, faça login novamente.'],
  ['INVALID_TOKEN', 'Credenciais inválidas. Por favor, faça login novamente.'],
]);

/** The authentication-failure codes the service sends with a rejected token. */
export function isSessionCode(code: unknown): boolean {
  return typeof code === 'string' && TEXT_BY_CODE.has(code);
}

/** Text shown when the service rejects the session: the code's text, overridden by a `message`. */
export function sessionExpiryText(body: unknown): string {
  if (!isObject(body)) return DEFAULT_TEXT;
  const byCode = typeof body.code === 'string' ? TEXT_BY_CODE.get(body.code) : undefined;
  return nonEmptyText(body.message) ?? byCode ?? DEFAULT_TEXT;
}

export const LOGIN_RELOAD_DELAY_MS = 1000;

/**
 * The service no longer accepts our token. Every call that meets this runs it on its own (one toast
 * and one scheduled load each); the load gives the toast time to be read.
 */
export function handleSessionExpiry(body: unknown) {
  const text = sessionExpiryText(body);
  sessionStore.clear();
  notify.error(text);
  setTimeout(() => pageLoad.load('/login'), LOGIN_RELOAD_DELAY_MS);
}
