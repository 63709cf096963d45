import { useEffect, useState } from 'react';
import { checkSession, INITIAL_SESSION, type SessionState } from './checkSession';

/** Runs the session check once per mount and yields its state. */
export function useSessionCheck(): SessionState {
  const [state, setState] = useState<SessionState>(INITIAL_SESSION);
  useEffect(() => {
    let mounted = true;
    void checkSession().then((result) => {
      if (mounted) setState(result);
    });
    return () => {
      mounted = false;
    };
  }, []);
  return state;
}
