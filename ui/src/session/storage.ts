// The session's two items in the web view's persistent per-origin store.
const TOKEN_KEY = 'token';
const USER_KEY = 'user';

/** The service's user record; the UI reads `name` and `email`, the stored copy keeps every field. */
export interface UserRecord {
  name?: string;
  email?: string;
  [field: string]: unknown;
}

export const sessionStore = {
  token(): string | null {
    return localStorage.getItem(TOKEN_KEY);
  },
  setToken(token: string) {
    localStorage.setItem(TOKEN_KEY, token);
  },
  removeToken() {
    localStorage.removeItem(TOKEN_KEY);
  },
  /** The stored user record text, unparsed. */
  userText(): string | null {
    return localStorage.getItem(USER_KEY);
  },
  setUser(user: unknown) {
    localStorage.setItem(USER_KEY, JSON.stringify(user));
  },
  clear() {
    localStorage.removeItem(TOKEN_KEY);
    localStorage.removeItem(USER_KEY);
  },
};
