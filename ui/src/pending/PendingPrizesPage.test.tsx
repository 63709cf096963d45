import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { notify } from '@/notify/notify';
import { sessionStore } from '@/session/storage';
import { fakeService, type FakeRoute } from '@/test/fakeService';
import PendingPrizesPage from './PendingPrizesPage';

const ITEMS = ['Espada', 'Escudo', 'Elmo'].map((prizeName, id) => ({ id, prizeName, createdAt: '2026-01-02T10:00:00Z' }));

function answer(totalCash: number) {
  return { body: { success: true, data: { items: ITEMS, totalCash, summary: { cash: 2, items: 3, total: 5 } } } };
}

function renderPage(routes: Record<string, FakeRoute>) {
  const api = fakeService(routes);
  render(
    <MemoryRouter>
      <PendingPrizesPage />
    </MemoryRouter>,
  );
  return api;
}

beforeEach(() => sessionStore.setToken('token-1'));

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  sessionStore.clear();
});

test('no pending cash: no button, and the items are counted', async () => {
  renderPage({ 'GET /api/wheel/pending-items': answer(0) });
  expect(await screen.findByText('Nenhum cash pendente para coletar')).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: /Coletar/ })).not.toBeInTheDocument();
  expect(screen.getByRole('heading', { name: /^Itens Pendentes/ })).toHaveTextContent(/^Itens Pendentes \(3\)$/);
});

test('a collection refused in a 2xx answer shows its error and keeps the figures', async () => {
  const error = vi.spyOn(notify, 'error').mockImplementation(() => undefined);
  renderPage({
    'GET /api/wheel/pending-items': answer(2500),
    'POST /api/wheel/collect-cash': { body: { success: false, error: 'Cash já coletado' } },
  });
  await userEvent.click(await screen.findByRole('button', { name: `Coletar 2.500 Cash` }));
  expect(error).toHaveBeenCalledWith('Cash já coletado');
  expect(screen.getByText('2.500')).toBeInTheDocument();
});

test('a failed load leaves only the title and its text', async () => {
  vi.spyOn(notify, 'error').mockImplementation(() => undefined);
  renderPage({ 'GET /api/wheel/pending-items': { status: 500, body: { error: 'Serviço indisponível' } } });
  expect(await screen.findByText('Serviço indisponível')).toBeInTheDocument();
  expect(screen.getByRole('heading', { name: 'Prêmios Pendentes' })).toBeInTheDocument();
  expect(screen.queryByText('Cash Pendente')).not.toBeInTheDocument();
});

test('without a stored token nothing is asked', async () => {
  sessionStore.clear();
  vi.spyOn(notify, 'error').mockImplementation(() => undefined);
  const api = renderPage({});
  expect(await screen.findByText('Token não encontrado')).toBeInTheDocument();
  expect(api.requests).toHaveLength(0);
});
