import { createContext, useContext } from 'react';
import type { SessionState } from './checkSession';

export const SessionContext = createContext<SessionState | null>(null);

/** The session the route guard admitted; null outside guarded pages. */
export function useSession(): SessionState | null {
  return useContext(SessionContext);
}
