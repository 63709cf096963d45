import { useCallback, useEffect, useRef, useState } from 'react';
import { ACCOUNTS_CHANGED_EVENT } from '@/bridge';
import { hostPorts } from '@/update/host';
import type { AccountRecord } from './classes';

export const ACCOUNTS_ERROR_TEXT = 'Falha ao carregar as contas.';

/**
 * The host's account list, read when the panel appears and again whenever the host tells that the file
 * changed (its own watch, so a panel at rest asks the host nothing). A failed read shows the error until a
 * later read succeeds (the host answers an empty list while no account file exists).
 */
export function useAccountList() {
  const [accounts, setAccounts] = useState<AccountRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  // The text of the list shown: a read that finds the same text changes nothing.
  const shownText = useRef<string | null>(null);

  useEffect(() => {
    let alive = true;
    const read = async () => {
      try {
        const text = await hostPorts().invoke('load_from_file', {});
        if (text === shownText.current) return;
        const parsed: unknown = JSON.parse(text);
        if (!Array.isArray(parsed)) throw new Error('not a list');
        if (alive) {
          shownText.current = text;
          setAccounts(parsed as AccountRecord[]);
          setError(null);
        }
      } catch {
        shownText.current = null;
        if (alive) setError(ACCOUNTS_ERROR_TEXT);
      } finally {
        if (alive) setLoading(false);
      }
    };
    let unlisten: (() => void) | null = null;
    // Listening first, then reading: a change between the two is read, never missed.
    void hostPorts()
      .listen(ACCOUNTS_CHANGED_EVENT, () => void read())
      .then((stop) => (alive ? (unlisten = stop) : stop()))
      .catch(() => null)
      .then(() => {
        if (alive) void read();
      });
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);

  const replace = useCallback(async (next: AccountRecord[]) => {
    try {
      await hostPorts().invoke('update_accounts', { accounts: JSON.stringify(next) });
      shownText.current = null;
      setAccounts(next);
    } catch {
      // The stored list stays as it was; the next read shows it.
    }
  }, []);

  return { accounts, loading, error, replace };
}
