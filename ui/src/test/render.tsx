import { render } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { AppRoutes } from '@/routes';

export function storeSession({ token, user }: { token?: string; user?: unknown }) {
  if (token !== undefined) localStorage.setItem('token', token);
  if (user !== undefined) localStorage.setItem('user', typeof user === 'string' ? user : JSON.stringify(user));
}

/** Shows the router's current path so tests can see where the UI went. */
export function LocationProbe() {
  const location = useLocation();
  return <output data-testid="location">{location.pathname + location.search}</output>;
}

/** The whole route table at `entries` (the last one current). */
export function renderRoutes(entries: string[]) {
  return render(
    <MemoryRouter initialEntries={entries} initialIndex={entries.length - 1}>
      <AppRoutes />
      <LocationProbe />
    </MemoryRouter>,
  );
}
