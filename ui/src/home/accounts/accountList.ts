// Edits and removals rewrite the whole list, keyed by `login` (every account with that login).
import type { AccountRecord } from './classes';

export interface AccountFields {
  login: string;
  password: string;
  name: string;
  artist: string;
}

export function editAccounts(list: AccountRecord[], keyLogin: string, fields: AccountFields): AccountRecord[] {
  return list.map((account) => (account.login === keyLogin ? { ...account, ...fields } : account));
}

export function removeAccounts(list: AccountRecord[], login: string): AccountRecord[] {
  return list.filter((account) => account.login !== login);
}

/** The first ceil(n / 2) accounts make the first row, the rest the second. */
export function splitRows<T>(list: T[]): [T[], T[]] {
  const first = Math.ceil(list.length / 2);
  return [list.slice(0, first), list.slice(first)];
}
