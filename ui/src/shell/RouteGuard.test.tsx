import { act, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { useNavigate } from 'react-router-dom';
import { render } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { AppRoutes } from '@/routes';
import { LocationProbe, renderRoutes, storeSession } from '@/test/render';
import { apiUrl, server } from '@/test/server';

const ana = { name: 'Ana', email: 'ana@example.com' };
const location = () => screen.getByTestId('location').textContent;

let goBack: () => void = () => undefined;
function BackProbe() {
  const navigate = useNavigate();
  goBack = () => void navigate(-1);
  return null;
}

it('sends a visitor without a token to /login, replacing the guarded entry', async () => {
  render(
    <MemoryRouter initialEntries={['/web-login', '/account/sessions']} initialIndex={1}>
      <AppRoutes />
      <LocationProbe />
      <BackProbe />
    </MemoryRouter>,
  );
  expect(await screen.findByPlaceholderText('Nome de usuário')).toBeInTheDocument();
  expect(location()).toBe('/login');
  act(() => goBack());
  expect(location()).toBe('/web-login');
});

it('shows "Carregando..." while the service is asked', async () => {
  storeSession({ token: 't' });
  let release: () => void = () => undefined;
  server.use(
    http.get(apiUrl('/auth/profile'), async () => {
      await new Promise<void>((resolve) => (release = resolve));
      return HttpResponse.json({ success: true, user: ana });
    }),
  );
  renderRoutes(['/']);
  expect(await screen.findByText('Carregando...')).toBeInTheDocument();
  release();
  expect(await screen.findByRole('heading', { name: 'Contas Cadastradas - Auto Login' })).toBeInTheDocument();
});

it('opens signed-in pages from the stored session with no network', async () => {
  storeSession({ token: 't', user: ana });
  renderRoutes(['/']);
  expect(await screen.findByRole('heading', { name: 'Contas Cadastradas - Auto Login' })).toBeInTheDocument();
  expect(screen.getByText('Ana')).toBeInTheDocument();
});

it('lands on /login when the service is unreachable, keeping the token', async () => {
  storeSession({ token: 't' });
  server.use(http.get(apiUrl('/auth/profile'), () => HttpResponse.error()));
  renderRoutes(['/']);
  expect(await screen.findByPlaceholderText('Senha')).toBeInTheDocument();
  expect(localStorage.getItem('token')).toBe('t');
});

it('checks the session once while moving between guarded pages', async () => {
  storeSession({ token: 't' });
  let profileCalls = 0;
  server.use(
    http.get(apiUrl('/auth/profile'), () => {
      profileCalls++;
      return HttpResponse.json({ success: true, user: ana });
    }),
  );
  // The home screen dims "Donatar" while its versions differ, so the walk starts on another page.
  renderRoutes(['/donation-orders']);
  await userEvent.click(within(await screen.findByRole('navigation')).getByRole('button', { name: 'Donatar' }));
  expect(location()).toBe('/donate');
  await userEvent.click(within(screen.getByRole('navigation')).getByRole('button', { name: 'Jogar' }));
  expect(location()).toBe('/');
  expect(profileCalls).toBe(1);
});

it('keeps /login reachable while signed in', async () => {
  storeSession({ token: 't', user: ana });
  renderRoutes(['/login']);
  expect(await screen.findByRole('button', { name: 'Entrar' })).toBeInTheDocument();
});

it.each(['/nowhere', '/donation-order/', '/login/extra'])('renders nothing at %s', (path) => {
  storeSession({ token: 't', user: ana });
  const { container } = renderRoutes([path]);
  expect(container.textContent).toBe(path);
});
