import { Navigate, Outlet } from 'react-router-dom';
import { SessionContext } from '@/session/SessionContext';
import { useSessionCheck } from '@/session/useSessionCheck';

/**
 * Wraps every guarded route as one layout route, so moving between guarded pages keeps the guard
 * mounted and the session check does not run again.
 */
export function RouteGuard() {
  const session = useSessionCheck();
  if (session.isLoading) {
    return (
      <div className="flex min-h-screen w-full items-center justify-center bg-window text-white">Carregando...</div>
    );
  }
  if (!session.isAuthenticated) return <Navigate to="/login" replace />;
  return (
    <SessionContext.Provider value={session}>
      <Outlet />
    </SessionContext.Provider>
  );
}
