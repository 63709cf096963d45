import { useCallback, useEffect, useRef, useState } from 'react';
import { hostPorts } from '@/update/host';
import type { AccountRecord } from './classes';

export const ACCOUNT_READ_INTERVAL_MS = 1000;
export const ACCOUNTS_ERROR_TEXT = 'Falha ao carregar as contas.';

/**
 * The host's account list, read when the panel appears and every second after. A failed read shows the
 * error until a later read succeeds (the host answers an empty list while no account file exists).
 */
export function useAccountList() {
  const [accounts, setAccounts] = useState<AccountRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  // The text of the list shown: a read that finds the same text changes nothing, so the panel does not
  // render every second while the list stays as it is.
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
    void read();
    const timer = setInterval(() => void read(), ACCOUNT_READ_INTERVAL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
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
