import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { config } from '@/config';
import { notify } from '@/notify/notify';
import { pageLoad } from '@/shell/pageLoad';
import { renderRoutes, storeSession } from '@/test/render';
import { apiUrl, server } from '@/test/server';

const ana = { name: 'Ana', email: 'ana@example.com' };

function loginAnswers(respond: () => Response) {
  const seen: { headers: Headers; body: unknown }[] = [];
  server.use(
    http.post(apiUrl('/auth/login'), async ({ request }) => {
      seen.push({ headers: request.headers, body: await request.json() });
      return respond();
    }),
  );
  return seen;
}

async function submit(name = ' ana ', password = 'segredo') {
  if (name) await userEvent.type(screen.getByPlaceholderText('Nome de usuário'), name);
  if (password) await userEvent.type(screen.getByPlaceholderText('Senha'), password);
  await userEvent.click(screen.getByRole('button', { name: 'Entrar' }));
}

beforeEach(() => {
  vi.spyOn(notify, 'error');
  vi.spyOn(notify, 'success');
});

it('names the product the launcher was built for, "Ostrevan Launcher" unless the operator names another', () => {
  const { unmount } = renderRoutes(['/login']);
  expect(screen.getByRole('heading', { name: 'Ostrevan Launcher' })).toBeInTheDocument();
  unmount();
  vi.spyOn(config, 'signInTitle', 'get').mockReturnValue('Minha Loja');
  renderRoutes(['/login']);
  expect(screen.getByRole('heading', { name: 'Minha Loja' })).toBeInTheDocument();
});

describe.each([
  { path: '/login', subtitle: 'Entre com sua conta para jogar', panelHost: true, forgot: true, target: '/' },
  { path: '/web-login', subtitle: 'Entre para gerar manifesto', panelHost: false, forgot: false, target: '/web-manifest' },
])('at $path', ({ path, subtitle, panelHost, forgot, target }) => {
  it('shows its own subtitle and link', () => {
    renderRoutes([path]);
    expect(screen.getByText(subtitle)).toBeInTheDocument();
    expect(screen.queryByText('Esqueceu sua senha?') !== null).toBe(forgot);
  });

  it('signs in with the fields as typed, stores the session and loads the next page', async () => {
    storeSession({ token: 'older', user: { name: 'old' } });
    const seen = loginAnswers(() => HttpResponse.json({ token: 'new-token', user: ana }));
    renderRoutes([path]);
    await submit();
    expect(seen[0]!.body).toEqual({ name: ' ana ', passwd: 'segredo' });
    expect(seen[0]!.headers.get('content-type')).toBe('application/json');
    expect(seen[0]!.headers.get('x-frontend-host')).toBe(panelHost ? config.panelHost : null);
    expect(localStorage.getItem('token')).toBe('new-token');
    expect(JSON.parse(localStorage.getItem('user')!)).toEqual(ana);
    expect(notify.success).toHaveBeenCalledExactlyOnceWith('Login realizado com sucesso!');
    expect(pageLoad.load).toHaveBeenCalledExactlyOnceWith(target);
    const lines = [...vi.mocked(console.info).mock.calls, ...vi.mocked(console.warn).mock.calls].flat().join('\n');
    expect(lines).toContain('/auth/login');
    expect(lines).not.toMatch(/segredo|new-token/);
  });
});

it('keeps an older user record when the answer has none', async () => {
  storeSession({ user: ana });
  loginAnswers(() => HttpResponse.json({ token: 'tok' }));
  renderRoutes(['/login']);
  await submit();
  expect(localStorage.getItem('token')).toBe('tok');
  expect(JSON.parse(localStorage.getItem('user')!)).toEqual(ana);
});

it.each([
  { name: '2xx without a body', respond: () => new HttpResponse(null, { status: 200 }), text: 'Resposta inválida do servidor' },
  { name: '2xx JSON null', respond: () => HttpResponse.json(null), text: 'Resposta inválida do servidor' },
  { name: '2xx plain text', respond: () => HttpResponse.text('ok'), text: 'Formato de resposta inesperado' },
  { name: '2xx with user, no token', respond: () => HttpResponse.json({ user: ana }), text: 'Token não encontrado na resposta' },
  { name: '2xx with an empty token', respond: () => HttpResponse.json({ token: '' }), text: 'Token não encontrado na resposta' },
  {
    name: '2xx success false with a message',
    respond: () => HttpResponse.json({ success: false, message: 'Conta bloqueada' }),
    text: 'Token não encontrado na resposta',
  },
  { name: '401 with error', respond: () => HttpResponse.json({ error: 'Senha incorreta' }, { status: 401 }), text: 'Senha incorreta' },
  {
    name: '401 with message only',
    respond: () => HttpResponse.json({ error: '', message: 'Usuário não encontrado' }, { status: 401 }),
    text: 'Usuário não encontrado',
  },
  { name: '500 plain text', respond: () => HttpResponse.text('Manutenção', { status: 500 }), text: 'Manutenção' },
  { name: '500 empty object', respond: () => HttpResponse.json({}, { status: 500 }), text: 'Erro ao fazer login' },
  { name: '500 without a body', respond: () => new HttpResponse(null, { status: 500 }), text: 'Erro ao fazer login' },
  { name: 'an unreachable service', respond: () => HttpResponse.error(), text: 'Não foi possível conectar ao servidor' },
])('$name: "$text" in the line and a toast, nothing stored, fields kept', async ({ respond, text }) => {
  storeSession({ token: 'older', user: ana });
  loginAnswers(respond);
  renderRoutes(['/login']);
  await submit();
  expect(await screen.findByRole('alert')).toHaveTextContent(text);
  expect(notify.error).toHaveBeenCalledExactlyOnceWith(text);
  expect(localStorage.getItem('token')).toBe('older');
  expect(JSON.parse(localStorage.getItem('user')!)).toEqual(ana);
  expect(screen.getByPlaceholderText('Nome de usuário')).toHaveValue(' ana ');
  expect(screen.getByRole('button', { name: 'Entrar' })).toBeEnabled();
  expect(pageLoad.load).not.toHaveBeenCalled();
});

it('sends empty fields as they are, once, and is busy meanwhile', async () => {
  let release: () => void = () => undefined;
  const seen = loginAnswers(() => HttpResponse.json({ token: 't' }));
  server.use(
    http.post(apiUrl('/auth/login'), async ({ request }) => {
      seen.push({ headers: request.headers, body: await request.json() });
      await new Promise<void>((resolve) => (release = resolve));
      return HttpResponse.json({ token: 't' });
    }),
  );
  renderRoutes(['/login']);
  await userEvent.click(screen.getByRole('button', { name: 'Entrar' }));
  const busy = await screen.findByRole('button', { name: 'Entrando...' });
  expect(busy).toBeDisabled();
  await userEvent.type(screen.getByPlaceholderText('Senha'), '{Enter}');
  release();
  await screen.findByRole('button', { name: 'Entrar' });
  expect(seen).toEqual([{ headers: expect.any(Headers), body: { name: '', passwd: '' } }]);
});

it('shows the decoded `message` query parameter before any input', () => {
  renderRoutes(['/login?message=Sess%C3%A3o%20encerrada']);
  expect(screen.getByRole('alert')).toHaveTextContent('Sessão encerrada');
});

it('the forgotten-password link changes nothing', async () => {
  renderRoutes(['/login']);
  await userEvent.click(screen.getByText('Esqueceu sua senha?'));
  expect(screen.getByTestId('location')).toHaveTextContent('/login');
  expect(screen.queryByRole('alert')).toBeNull();
});
