import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { notify } from '@/notify/notify';
import { pageLoad } from '@/shell/pageLoad';
import { fakeService, type FakeRequest } from '@/test/fakeService';
import DonatePage from './DonatePage';

vi.setConfig({ testTimeout: 30000 });
const user = userEvent.setup({ delay: null });

const PACKAGES = [
  { id: 1, name: 'Pacote Básico', description: 'Para começar', icon: '/img/chest/basic.png', cash: 1000, bonus: 100, price: 1999 },
  { id: 2, name: 'Pacote Premium', description: 'O melhor', icon: '/img/chest/premium.png', cash: 5000, bonus: 0, price: 10000 },
];
const GATEWAYS = [
  { id: 7, name: 'Pix', icon: '/img/payment/pix.webp', status: 'active' },
  { id: 8, name: 'PicPay', icon: '/img/payment/picpay.png', status: 'inactive' },
];
const COUPONS: Record<string, object> = {
  NATAL10: { id: 31, name: 'NATAL10', type: 'bonus', bonus: 1000, status: true, initDate: '2020-01-01T00:00:00Z', endDate: '2099-01-01T00:00:00Z' },
  MENOS10: { id: 32, name: 'MENOS10', type: 'discount', discount: 1000, status: true },
  VELHO: { id: 33, name: 'VELHO', type: 'discount', discount: 5000, status: true, endDate: '2020-01-01T00:00:00Z' },
};

function service(overrides: Record<string, object> = {}) {
  return fakeService({
    'GET /api/packages': { body: { success: true, data: PACKAGES } },
    'GET /api/gateways': { body: { success: true, data: GATEWAYS } },
    'POST /api/cupom/validate': (request: FakeRequest) => {
      const cupom = COUPONS[(request.body as { cupomName: string }).cupomName];
      return cupom ? { body: { success: true, data: { cupom } } } : { status: 404, body: { message: 'Cupom não encontrado' } };
    },
    'POST /api/donations/create': { status: 201, body: { success: true, orderId: 55, paymentUrl: 'https://pay.example' } },
    ...overrides,
  });
}

let toastSuccess: ReturnType<typeof vi.spyOn>;
let toastError: ReturnType<typeof vi.spyOn>;
let load: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  toastSuccess = vi.spyOn(notify, 'success').mockImplementation(() => undefined);
  toastError = vi.spyOn(notify, 'error').mockImplementation(() => undefined);
  load = vi.spyOn(pageLoad, 'load').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function renderPage() {
  render(
    <MemoryRouter>
      <DonatePage />
    </MemoryRouter>,
  );
}

async function applyCoupon(code: string) {
  await user.type(screen.getByLabelText('Código do cupom'), code);
  await user.click(screen.getByRole('button', { name: 'Aplicar' }));
  await waitFor(() => expect(screen.queryByText('Validando...')).not.toBeInTheDocument());
}

test('buying a package with a coupon sends the computed order and loads its page', async () => {
  const api = service();
  renderPage();
  await user.click(await screen.findByText('Pacote Básico'));
  expect(screen.getByRole('button', { name: 'Pix' })).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'PicPay' })).not.toBeInTheDocument();

  await user.click(screen.getByRole('button', { name: 'Pix' }));
  await user.type(screen.getByLabelText('Nome'), '  Maria ');
  await user.type(screen.getByLabelText('Sobrenome'), 'Silva');
  await user.type(screen.getByLabelText('CPF'), '529982247251234');
  expect(screen.getByLabelText('CPF')).toHaveValue('529.982.247-25');

  await applyCoupon('natal10');
  expect(api.to('POST', '/api/cupom/validate')[0]?.body).toEqual({ cupomName: 'NATAL10', packageId: 1 });
  expect(toastSuccess).toHaveBeenCalledWith('Cupom aplicado com sucesso!');
  expect(screen.getByLabelText('Código do cupom')).toHaveValue('');
  expect(screen.getByText('+10% Bônus')).toBeInTheDocument();
  expect(screen.getByText('(+200 Bônus)')).toBeInTheDocument();
  expect(screen.getAllByText('R$ 19.99').length).toBeGreaterThan(0);

  await user.click(screen.getByRole('button', { name: 'Finalizar Compra' }));
  const [create] = api.to('POST', '/api/donations/create');
  expect(create?.rawBody).toBe(
    JSON.stringify({
      packageId: 1,
      isSpin: false,
      paymentMethod: '7',
      coupons: ['NATAL10'],
      cpf: '52998224725',
      finalPrice: 1999,
      finalCashAmount: 1200,
      baseAmount: 1000,
      bonusAmount: 200,
      firstName: 'Maria',
      lastName: 'Silva',
    }),
  );
  expect(load).toHaveBeenCalledWith('/donation-order/55');
  expect(toastSuccess).toHaveBeenCalledWith('Pedido criado com sucesso!');
});

test('coupons: same code in another case is refused without asking, expired ones are refused, two is the limit', async () => {
  const api = service();
  renderPage();
  await user.click(await screen.findByText('Pacote Premium'));
  await applyCoupon('MENOS10');
  await applyCoupon('menos10');
  expect(toastError).toHaveBeenCalledWith('Este cupom já foi aplicado');
  expect(api.to('POST', '/api/cupom/validate')).toHaveLength(1);
  await user.clear(screen.getByLabelText('Código do cupom'));

  await applyCoupon('VELHO');
  expect(toastError).toHaveBeenCalledWith('Este cupom já expirou');
  await user.clear(screen.getByLabelText('Código do cupom'));

  await applyCoupon('NADA');
  expect(toastError).toHaveBeenCalledWith('Cupom não encontrado');
  await user.clear(screen.getByLabelText('Código do cupom'));

  await applyCoupon('NATAL10');
  expect(screen.getByLabelText('Código do cupom')).toBeDisabled();
  expect(screen.getByRole('button', { name: 'Aplicar' })).toBeDisabled();
  // 10000 less 10 %; the bonus coupon adds 10 % of 5000 cash.
  expect(screen.getByText('R$ 90.00')).toBeInTheDocument();
  expect(screen.getByText('(+500 Bônus)')).toBeInTheDocument();
});

test('another package drops the coupons and the gateway but keeps the buyer', async () => {
  service();
  renderPage();
  await user.click(await screen.findByText('Pacote Premium'));
  await user.click(screen.getByRole('button', { name: 'Pix' }));
  await user.type(screen.getByLabelText('Nome'), 'Maria');
  await applyCoupon('MENOS10');
  expect(screen.getByText('MENOS10')).toBeInTheDocument();

  await user.click(screen.getByText('Pacote Básico'));
  expect(screen.queryByText('MENOS10')).not.toBeInTheDocument();
  expect(screen.getByRole('button', { name: 'Pix' })).toHaveAttribute('aria-pressed', 'false');
  expect(screen.getByLabelText('Nome')).toHaveValue('Maria');
});

test('"Finalizar Compra" waits for every field and a valid CPF, and says what is missing', async () => {
  service();
  renderPage();
  await user.click(await screen.findByText('Pacote Básico'));
  const finish = () => screen.getByRole('button', { name: 'Finalizar Compra' });
  const why = () => screen.queryByRole('status')?.textContent ?? null;
  expect(why()).toBe('Escolha o método de pagamento');
  await user.click(screen.getByRole('button', { name: 'Pix' }));
  expect(why()).toBe('Informe o nome');
  await user.type(screen.getByLabelText('Nome'), 'Maria');
  expect(why()).toBe('Informe o sobrenome');
  await user.type(screen.getByLabelText('Sobrenome'), 'Silva');
  expect(why()).toBe('Informe o CPF');
  await user.type(screen.getByLabelText('CPF'), '11111111111');
  expect(finish()).toBeDisabled();
  expect(why()).toBe('CPF inválido');
  await user.clear(screen.getByLabelText('CPF'));
  await user.type(screen.getByLabelText('CPF'), '52998224725');
  expect(finish()).toBeEnabled();
  expect(why()).toBeNull();
});

test("the last order's buyer is offered again, from this computer's storage only", async () => {
  service();
  renderPage();
  await user.click(await screen.findByText('Pacote Básico'));
  await user.click(screen.getByRole('button', { name: 'Pix' }));
  await user.type(screen.getByLabelText('Nome'), ' Maria ');
  await user.type(screen.getByLabelText('Sobrenome'), 'Silva');
  await user.type(screen.getByLabelText('CPF'), '52998224725');
  await user.click(screen.getByRole('button', { name: 'Finalizar Compra' }));
  expect(load).toHaveBeenCalled();
  cleanup();

  renderPage();
  await user.click(await screen.findByText('Pacote Básico'));
  expect(screen.getByLabelText('Nome')).toHaveValue('Maria');
  expect(screen.getByLabelText('Sobrenome')).toHaveValue('Silva');
  expect(screen.getByLabelText('CPF')).toHaveValue('529.982.247-25');
});

test('a refused order keeps everything and says why', async () => {
  service({ 'POST /api/donations/create': { status: 400, body: { message: 'Preço divergente' } } });
  renderPage();
  await user.click(await screen.findByText('Pacote Básico'));
  await user.click(screen.getByRole('button', { name: 'Pix' }));
  await user.type(screen.getByLabelText('Nome'), 'Maria');
  await user.type(screen.getByLabelText('Sobrenome'), 'Silva');
  await user.type(screen.getByLabelText('CPF'), '52998224725');
  await user.click(screen.getByRole('button', { name: 'Finalizar Compra' }));
  expect(toastError).toHaveBeenCalledWith('Preço divergente');
  expect(load).not.toHaveBeenCalled();
  expect(screen.getByLabelText('CPF')).toHaveValue('529.982.247-25');
});

test('one of the two lists failing shows "Falha ao carregar dados" and no packages', async () => {
  service({ 'GET /api/gateways': { status: 500, body: {} } });
  renderPage();
  expect(await screen.findByText('Falha ao carregar dados')).toBeInTheDocument();
  expect(screen.queryByText('Pacote Básico')).not.toBeInTheDocument();
});
