// Whether a user is signed in, as the route guard asks it. A stored user record is trusted without
// asking the service, so a signed-in player can open the launcher with no network at all.
import { isObject, readBody } from '@/api/body';
import { isSessionCode } from '@/api/sessionExpiry';
import { config } from '@/config';
import { sessionStore, type UserRecord } from './storage';

export interface SessionState {
  isAuthenticated: boolean;
  isLoading: boolean;
  user: UserRecord | null;
}

export const INITIAL_SESSION: SessionState = { isAuthenticated: false, isLoading: true, user: null };
const SIGNED_OUT: SessionState = { isAuthenticated: false, isLoading: false, user: null };

function storedUser(): UserRecord | null {
  const text = sessionStore.userText();
  if (text === null) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    // Only an object is a user record; other JSON counts as unparseable.
    return isObject(parsed) ? (parsed as UserRecord) : null;
  } catch {
    return null;
  }
}

/** The session a token with a stored user record makes, which the check accepts without asking; or null. */
export function trustedStoredSession(): SessionState | null {
  if (sessionStore.token() === null) return null;
  const user = storedUser();
  return user ? { isAuthenticated: true, isLoading: false, user } : null;
}

export async function checkSession(): Promise<SessionState> {
  const token = sessionStore.token();
  if (token === null) return SIGNED_OUT;

  const trusted = trustedStoredSession();
  if (trusted) return trusted;

  let status: number;
  let body: unknown;
  try {
    const res = await fetch(config.apiBase + '/auth/profile', {
      method: 'GET',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    });
    status = res.status;
    body = await readBody(res);
  } catch {
    // The service could not be reached: the token may still be good, so it stays.
    console.warn('[session] GET /auth/profile: no answer');
    return SIGNED_OUT;
  }
  console.info(`[session] GET /auth/profile -> ${status}`);

  if (status >= 200 && status < 300) {
    if (isObject(body) && body.success === true && isObject(body.user)) {
      sessionStore.setUser(body.user);
      return { isAuthenticated: true, isLoading: false, user: body.user as UserRecord };
    }
    sessionStore.clear();
    return SIGNED_OUT;
  }
  if (status === 401 || status === 403 || (isObject(body) && isSessionCode(body.code))) {
    sessionStore.clear();
  }
  return SIGNED_OUT;
}
