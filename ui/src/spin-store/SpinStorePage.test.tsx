import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { notify } from '@/notify/notify';
import { pageLoad } from '@/shell/pageLoad';
import { fakeService } from '@/test/fakeService';
import SpinStorePage from './SpinStorePage';

vi.setConfig({ testTimeout: 30000 });
const user = userEvent.setup({ delay: null });

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

test('a spin package is bought at its price as received, without coupons', async () => {
  vi.spyOn(notify, 'success').mockImplementation(() => undefined);
  const load = vi.spyOn(pageLoad, 'load').mockImplementation(() => undefined);
  const api = fakeService({
    'GET /api/wheel/packages': {
      body: { success: true, data: [{ id: 4, name: 'Pacote Sorte', spins: 10, bonus: 0, price: 1990, priceFormatted: '19,90' }] },
    },
    'GET /api/gateways': { body: { success: true, data: [{ id: 'pix', name: 'Pix', icon: '/img/payment/pix.webp', status: 'active' }] } },
    'POST /api/donations/create': { body: { success: true, orderId: 9 } },
  });
  render(
    <MemoryRouter>
      <SpinStorePage />
    </MemoryRouter>,
  );
  await user.click(await screen.findByText('Pacote Sorte'));
  expect(screen.queryByText(/Bônus/)).not.toBeInTheDocument();
  expect(screen.getAllByText('R$ 19,90')).toHaveLength(2);
  await user.click(screen.getByRole('button', { name: 'Pix' }));
  await user.type(screen.getByLabelText('Nome'), 'João');
  await user.type(screen.getByLabelText('Sobrenome'), 'Souza');
  await user.type(screen.getByLabelText('CPF'), '111.444.777-35');
  await user.click(screen.getByRole('button', { name: 'Finalizar Compra' }));
  expect(api.to('POST', '/api/donations/create')[0]?.rawBody).toBe(
    JSON.stringify({
      packageId: 4,
      isSpin: true,
      paymentMethod: 'pix',
      coupons: [],
      cpf: '11144477735',
      finalPrice: 1990,
      finalCashAmount: 0,
      baseAmount: 0,
      bonusAmount: 0,
      firstName: 'João',
      lastName: 'Souza',
    }),
  );
  expect(load).toHaveBeenCalledWith('/donation-order/9');
});
