import { act, screen, within, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { notify } from '@/notify/notify';
import { renderRoutes, storeSession } from '@/test/render';
import { apiUrl, server } from '@/test/server';
import type { SessionRecord } from './SessionsPage';

const current: SessionRecord = {
  id: 1,
  deviceName: 'Windows Desktop',
  location: 'São Paulo, BR',
  lastActive: new Date().toISOString(),
  createdAt: new Date(2026, 0, 2, 8, 5).toISOString(),
  isCurrent: true,
};
const phone: SessionRecord = { ...current, id: 'a/b', deviceName: 'Android Tablet', isCurrent: false };

const listAnswer = (sessions: SessionRecord[], total = sessions.length) =>
  HttpResponse.json({ success: true, data: { sessions, totalActiveSessions: total } });

function sessionsAnswer(...answers: (() => Response)[]) {
  let calls = 0;
  server.use(
    http.get(apiUrl('/auth/sessions'), () => {
      const respond = answers[Math.min(calls, answers.length - 1)]!;
      calls++;
      return respond();
    }),
  );
  return () => calls;
}

beforeEach(() => {
  storeSession({ token: 't', user: { name: 'Ana' } });
  vi.spyOn(notify, 'error');
  vi.spyOn(notify, 'success');
});

it.each([
  [0, 'Você está conectado em 0 dispositivos.'],
  [1, 'Você está conectado em 1 dispositivo.'],
  [2, 'Você está conectado em 2 dispositivos.'],
])('a count of %d reads "%s"', async (total, text) => {
  sessionsAnswer(() => listAnswer([current], total));
  renderRoutes(['/account/sessions']);
  expect(await screen.findByText(text)).toBeInTheDocument();
});

it('with only the current session offers nothing to end', async () => {
  sessionsAnswer(() => listAnswer([current]));
  renderRoutes(['/account/sessions']);
  const card = await screen.findByRole('listitem', { name: 'Windows Desktop' });
  expect(within(card).getByText('Sessão Atual')).toBeInTheDocument();
  expect(within(card).queryByRole('button', { name: 'Encerrar' })).toBeNull();
  expect(screen.getByRole('button', { name: 'Encerrar sessões em outros dispositivos' })).toBeDisabled();
  expect(within(card).getByText('02 de janeiro de 2026 às 08:05')).toBeInTheDocument();
  expect(card.querySelector('[data-device="desktop"]')).not.toBeNull();
});

it('ends another session and loads the list again', async () => {
  const calls = sessionsAnswer(() => listAnswer([current, phone]), () => listAnswer([current]));
  let deleted = '';
  server.use(
    http.delete(apiUrl('/auth/sessions/:id'), ({ params }) => {
      deleted = String(params.id);
      return HttpResponse.json({ success: true });
    }),
  );
  renderRoutes(['/account/sessions']);
  const card = await screen.findByRole('listitem', { name: 'Android Tablet' });
  expect(card.querySelector('[data-device="phone"]')).not.toBeNull();
  await userEvent.click(within(card).getByRole('button', { name: 'Encerrar' }));
  expect(deleted).toBe('a/b');
  expect(notify.success).toHaveBeenCalledExactlyOnceWith('Sessão encerrada com sucesso');
  await waitFor(() => expect(screen.queryByRole('listitem', { name: 'Android Tablet' })).toBeNull());
  expect(calls()).toBe(2);
});

it.each([
  { answer: () => HttpResponse.json({ success: true }), toasts: ['success', 'Todas as outras sessões foram encerradas'] },
  { answer: () => HttpResponse.json({ done: true }), toasts: ['error', 'Falha ao encerrar outras sessões'] },
  { answer: () => new HttpResponse(null, { status: 500 }), toasts: ['error', 'A requisição falhou com o status 500'] },
])('ending all other sessions answers with the $toasts.0 toast "$toasts.1"', async ({ answer, toasts }) => {
  sessionsAnswer(() => listAnswer([current, phone]));
  server.use(http.delete(apiUrl('/auth/sessions'), answer));
  renderRoutes(['/account/sessions']);
  await userEvent.click(await screen.findByRole('button', { name: 'Encerrar sessões em outros dispositivos' }));
  const [kind, text] = toasts as ['success' | 'error', string];
  await waitFor(() => expect(notify[kind]).toHaveBeenCalledWith(text));
});

it('a list answer with success false shows the message in two toasts and the red box, which outlives a good refresh', async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  sessionsAnswer(() => HttpResponse.json({ success: false, message: 'Indisponível' }), () => listAnswer([current]));
  renderRoutes(['/account/sessions']);
  expect(await screen.findByRole('alert')).toHaveTextContent('Indisponível');
  expect(vi.mocked(notify.error).mock.calls).toEqual([['Indisponível'], ['Indisponível']]);
  await act(() => vi.advanceTimersByTimeAsync(30_000));
  expect(await screen.findByRole('listitem', { name: 'Windows Desktop' })).toBeInTheDocument();
  expect(screen.getByRole('alert')).toHaveTextContent('Indisponível');
});

it('an answer without success shows "Falha ao carregar sessões" with no toast', async () => {
  sessionsAnswer(() => HttpResponse.json({ data: {} }));
  renderRoutes(['/account/sessions']);
  expect(await screen.findByRole('alert')).toHaveTextContent('Falha ao carregar sessões');
  expect(notify.error).not.toHaveBeenCalled();
});

it('refreshes every 30 s, showing the loading line, and stops when the page is left', async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  let release: () => void = () => undefined;
  let calls = 0;
  server.use(
    http.get(apiUrl('/auth/sessions'), async () => {
      calls++;
      if (calls === 2) await new Promise<void>((resolve) => (release = resolve));
      return listAnswer([current]);
    }),
  );
  renderRoutes(['/account/sessions']);
  await screen.findByRole('listitem', { name: 'Windows Desktop' });
  await act(() => vi.advanceTimersByTimeAsync(29_000));
  expect(calls).toBe(1);
  await act(() => vi.advanceTimersByTimeAsync(1_000));
  expect(calls).toBe(2);
  expect(screen.getByText('Carregando sessões...')).toBeInTheDocument();
  release();
  await screen.findByRole('listitem', { name: 'Windows Desktop' });

  await userEvent.click(screen.getByRole('button', { name: 'Voltar' }));
  expect(screen.getByTestId('location')).toHaveTextContent(/^\/$/);
  await act(() => vi.advanceTimersByTimeAsync(90_000));
  expect(calls).toBe(2);
});

it('a 401 on the list runs the session expiry as well as the page toast', async () => {
  sessionsAnswer(() => HttpResponse.json({ code: 'SESSION_TERMINATED' }, { status: 401 }));
  renderRoutes(['/account/sessions']);
  expect(await screen.findByRole('alert')).toHaveTextContent('A requisição falhou com o status 401');
  expect(vi.mocked(notify.error).mock.calls).toEqual([
    ['Sua sessão foi encerrada pelo administrador. Por favor, faça login novamente.'],
    ['A requisição falhou com o status 401'],
  ]);
  expect(localStorage.getItem('token')).toBeNull();
});
