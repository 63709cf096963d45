import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { notify } from '@/notify/notify';
import { fakeService, type FakeRequest } from '@/test/fakeService';
import OrdersPage from './OrdersPage';

const LIST = '/api/donations/orders';

function pageAnswer(request: FakeRequest, totalPages: number) {
  const page = Number(new URL(request.path, 'http://x').searchParams.get('page'));
  return {
    body: {
      success: true,
      data: [{ id: page * 100, status: 'completed', package: { name: `Pacote ${page}` }, finalPrice: 1999, finalCashAmount: 1200, createdAt: '2026-01-02T10:00:00Z' }],
      pagination: { totalPages, currentPage: page },
    },
  };
}

function renderOrders() {
  render(
    <MemoryRouter initialEntries={['/donation-orders']}>
      <Routes>
        <Route path="/donation-orders" element={<OrdersPage />} />
        <Route path="/donation-order/:orderId" element={<p>pedido aberto</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

test('pagination buttons follow the current page and load the page asked for', async () => {
  const service = fakeService({ [`GET ${LIST}`]: (request) => pageAnswer(request, 3) });
  renderOrders();
  expect(await screen.findByText('Pacote 1')).toBeInTheDocument();
  const nav = () => within(screen.getByRole('navigation', { name: 'Paginação' }));
  expect(nav().getByRole('button', { name: 'Anterior' })).toBeDisabled();
  expect(nav().getByRole('button', { name: 'Próxima' })).toBeEnabled();
  expect(nav().getByRole('button', { name: '1' })).toHaveAttribute('aria-current', 'page');

  await userEvent.click(nav().getByRole('button', { name: '3' }));
  expect(await screen.findByText('Pacote 3')).toBeInTheDocument();
  expect(nav().getByRole('button', { name: 'Próxima' })).toBeDisabled();
  expect(nav().getByRole('button', { name: 'Anterior' })).toBeEnabled();

  await userEvent.click(nav().getByRole('button', { name: 'Anterior' }));
  expect(await screen.findByText('Pacote 2')).toBeInTheDocument();
  expect(service.to('GET', LIST).map((r) => r.path)).toEqual([
    `${LIST}?page=1&limit=10`,
    `${LIST}?page=3&limit=10`,
    `${LIST}?page=2&limit=10`,
  ]);
  expect(screen.getByText('R$ 19.99')).toBeInTheDocument();
});

test('a card opens its order page', async () => {
  fakeService({ [`GET ${LIST}`]: (request) => pageAnswer(request, 1) });
  renderOrders();
  await userEvent.click(await screen.findByText('Pacote 1'));
  expect(await screen.findByText('pedido aberto')).toBeInTheDocument();
});

test('a refused list shows its text in place of the list and the fixed toast', async () => {
  fakeService({ [`GET ${LIST}`]: { body: { success: false } } });
  const error = vi.spyOn(notify, 'error').mockImplementation(() => undefined);
  renderOrders();
  expect(await screen.findByText('Falha ao carregar pedidos')).toBeInTheDocument();
  expect(error).toHaveBeenCalledWith('Erro ao carregar pedidos');
  expect(screen.queryByRole('navigation', { name: 'Paginação' })).not.toBeInTheDocument();
});
