import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { notify } from '@/notify/notify';
import { renderRoutes, storeSession } from '@/test/render';
import { apiUrl, server } from '@/test/server';

const ana = { name: 'Ana', email: 'ana@example.com' };

function changeAnswers(respond: () => Response) {
  const bodies: unknown[] = [];
  server.use(
    http.post(apiUrl('/auth/change-password'), async ({ request }) => {
      bodies.push(await request.json());
      return respond();
    }),
  );
  return bodies;
}

async function fill(current: string, next: string, confirmation: string) {
  await userEvent.type(await screen.findByPlaceholderText('Senha atual'), current);
  await userEvent.type(screen.getByPlaceholderText('Nova senha'), next);
  await userEvent.type(screen.getByPlaceholderText('Confirmar nova senha'), confirmation);
  await userEvent.click(submitButton());
}

const submitButton = () =>
  screen.getAllByRole('button', { name: /^Alter/ }).find((b) => b.getAttribute('type') === 'submit')!;

beforeEach(() => {
  storeSession({ token: 't', user: { name: 'stored' } });
  server.use(http.get(apiUrl('/auth/profile'), () => HttpResponse.json({ success: true, user: ana })));
  vi.spyOn(notify, 'error');
  vi.spyOn(notify, 'success');
});

it('fills the user menu from the profile and stores it', async () => {
  renderRoutes(['/change-password']);
  expect(await screen.findByText('Ana')).toBeInTheDocument();
  expect(JSON.parse(localStorage.getItem('user')!)).toEqual(ana);
  expect(screen.getByRole('tab', { name: 'Game' })).toHaveAttribute('aria-selected', 'true');
  expect(screen.getByRole('tab', { name: 'Painel' })).toBeDisabled();
});

it('refuses different passwords without a request or a toast', async () => {
  const bodies = changeAnswers(() => HttpResponse.json({ success: true }));
  renderRoutes(['/change-password']);
  await fill('velha', 'nova1', 'nova2');
  expect(screen.getByRole('alert')).toHaveTextContent('As senhas não coincidem');
  expect(bodies).toEqual([]);
  expect(notify.error).not.toHaveBeenCalled();
});

it('changes the password and empties the fields', async () => {
  const bodies = changeAnswers(() => HttpResponse.json({ success: true }));
  renderRoutes(['/change-password']);
  await fill('velha', 'nova', 'nova');
  await waitFor(() => expect(notify.success).toHaveBeenCalledExactlyOnceWith('Senha alterada com sucesso!'));
  expect(bodies).toEqual([{ oldPassword: 'velha', newPassword: 'nova' }]);
  for (const field of ['Senha atual', 'Nova senha', 'Confirmar nova senha'])
    expect(screen.getByPlaceholderText(field)).toHaveValue('');
  expect(screen.queryByRole('alert')).toBeNull();
});

it.each([
  { name: 'an answer without success, with error', respond: () => HttpResponse.json({ error: 'Senha fraca' }), toasts: ['Senha fraca'] },
  { name: 'an answer without success or error', respond: () => HttpResponse.json({}), toasts: ['Falha ao alterar senha'] },
  {
    name: 'success false',
    respond: () => HttpResponse.json({ success: false, message: 'Senha atual incorreta' }),
    toasts: ['Senha atual incorreta', 'Senha atual incorreta'],
  },
  {
    name: '400 with message',
    respond: () => HttpResponse.json({ message: 'Inválida' }, { status: 400 }),
    toasts: ['Inválida', 'Inválida'],
  },
  {
    name: '401 with error',
    respond: () => HttpResponse.json({ error: 'Token revogado' }, { status: 401 }),
    toasts: ['Sessão expirada. Por favor, faça login novamente.', 'Token revogado'],
  },
  {
    name: '403 with neither',
    respond: () => HttpResponse.json({ code: 'X' }, { status: 403 }),
    toasts: ['Sessão expirada. Por favor, faça login novamente.', 'Erro de comunicação com o servidor'],
  },
  { name: '500 without a body', respond: () => new HttpResponse(null, { status: 500 }), toasts: ['Erro ao alterar senha'] },
])('$name: the line and the toasts read $toasts', async ({ respond, toasts }) => {
  changeAnswers(respond);
  renderRoutes(['/change-password']);
  await fill('velha', 'nova', 'nova');
  expect(await screen.findByRole('alert')).toHaveTextContent(toasts.at(-1)!);
  expect(vi.mocked(notify.error).mock.calls).toEqual(toasts.map((t) => [t]));
  expect(screen.getByPlaceholderText('Nova senha')).toHaveValue('nova');
  expect(submitButton()).toBeEnabled();
});

it('"Configurações" opens the game settings dialog', async () => {
  renderRoutes(['/change-password']);
  await userEvent.click(await screen.findByRole('button', { name: 'Configurações' }));
  expect(await screen.findByRole('dialog')).toHaveTextContent('Configurações do Jogo');
});
