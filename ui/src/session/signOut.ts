import { pageLoad } from '@/shell/pageLoad';
import { sessionStore } from './storage';

/** The user menu's "Sair": the token goes, the user record stays for the next sign-in. */
export function signOut() {
  sessionStore.removeToken();
  pageLoad.reload();
}
