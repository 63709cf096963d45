import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { notify } from '@/notify/notify';
import { fakeService, type FakeReply } from '@/test/fakeService';
import OrderPage from './OrderPage';

const ORDER_PATH = '/api/donations/order/17';

function order(fields: Record<string, unknown>) {
  return {
    data: {
      id: 17,
      status: 'pending',
      package: { icon: '/img/chest/basic.png', name: 'Pacote Básico', description: '1.000 de cash' },
      baseAmount: 1000,
      bonusAmount: 200,
      finalCashAmount: 1200,
      finalPrice: 1999,
      ...fields,
    },
  };
}

/** Answers the order requests in turn; the last answer repeats. */
function replies(...statuses: string[]) {
  let n = 0;
  return (): FakeReply => ({ body: order({ status: statuses[Math.min(n++, statuses.length - 1)] }) });
}

async function elapse(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function renderOrderPage() {
  render(
    <MemoryRouter initialEntries={['/donation-order/17']}>
      <Routes>
        <Route path="/donation-order/:orderId" element={<OrderPage />} />
        <Route path="/donate" element={<p>loja</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

let toasts: { success: ReturnType<typeof vi.spyOn>; error: ReturnType<typeof vi.spyOn>; info: ReturnType<typeof vi.spyOn> };

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  toasts = {
    success: vi.spyOn(notify, 'success').mockImplementation(() => undefined),
    error: vi.spyOn(notify, 'error').mockImplementation(() => undefined),
    info: vi.spyOn(notify, 'info').mockImplementation(() => undefined),
  };
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('watching an order', () => {
  test('an order already completed at opening shows no toast and is not asked for again', async () => {
    const service = fakeService({ [`GET ${ORDER_PATH}`]: replies('completed') });
    renderOrderPage();
    expect(screen.getByText('Carregando pedido...')).toBeInTheDocument();
    await elapse(5000);
    expect(screen.getByText('Concluído')).toBeInTheDocument();
    expect(service.to('GET', ORDER_PATH)).toHaveLength(1);
    expect(toasts.success).not.toHaveBeenCalled();
    expect(screen.queryByText('Pagamento')).not.toBeInTheDocument();
  });

  test.each([
    ['completed', 'success', 'Pagamento aprovado com sucesso!', 'Concluído'],
    ['failed', 'error', 'Pagamento falhou', 'Falhou'],
    ['cancelled', 'info', 'Pedido cancelado', 'Cancelado'],
  ] as const)('pending then %s: one toast, then polling stops', async (final, kind, text, chip) => {
    const service = fakeService({ [`GET ${ORDER_PATH}`]: replies('pending', 'pending', final) });
    renderOrderPage();
    await elapse(0);
    expect(screen.getByText('Pendente')).toBeInTheDocument();
    expect(toasts[kind]).not.toHaveBeenCalled();
    await elapse(1000);
    expect(service.to('GET', ORDER_PATH)).toHaveLength(2);
    await elapse(1000);
    expect(screen.getByText(chip)).toBeInTheDocument();
    await elapse(5000);
    expect(service.to('GET', ORDER_PATH)).toHaveLength(3);
    expect(toasts[kind]).toHaveBeenCalledTimes(1);
    expect(toasts[kind]).toHaveBeenCalledWith(text);
  });

  test('an unknown status shows as "Pendente" without a payment box and is still polled', async () => {
    const service = fakeService({ [`GET ${ORDER_PATH}`]: replies('awaiting_review') });
    renderOrderPage();
    await elapse(0);
    expect(screen.getByText('Pendente')).toBeInTheDocument();
    expect(screen.queryByText('Pagamento')).not.toBeInTheDocument();
    await elapse(3000);
    expect(service.to('GET', ORDER_PATH)).toHaveLength(4);
  });

  test('a failing request ends on the donation page with its text', async () => {
    let n = 0;
    fakeService({ [`GET ${ORDER_PATH}`]: () => (n++ === 0 ? { body: order({}) } : { status: 500, body: {} }) });
    renderOrderPage();
    await elapse(1000);
    expect(toasts.error).toHaveBeenCalledWith('Pedido não encontrado');
    expect(screen.getByText('loja')).toBeInTheDocument();
  });

  test('an answer without data is "Dados do pedido inválidos"', async () => {
    fakeService({ [`GET ${ORDER_PATH}`]: { body: { success: true } } });
    renderOrderPage();
    await elapse(0);
    expect(toasts.error).toHaveBeenCalledWith('Dados do pedido inválidos');
    expect(screen.getByText('loja')).toBeInTheDocument();
  });
});

describe('paying a pending order', () => {
  test('a Pix order shows its QR code and copies the code', async () => {
    fakeService({ [`GET ${ORDER_PATH}`]: { body: order({ qrCode: 'img', qrCodeText: '00020126PIX' }) } });
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    renderOrderPage();
    await elapse(0);
    const svg = screen.getByTestId('pix-qr').querySelector('svg');
    expect(svg).toHaveAttribute('width', '180');
    expect(svg).toHaveAttribute('height', '180');
    vi.useRealTimers();
    await userEvent.click(screen.getByRole('button', { name: 'Copiar código PIX' }));
    expect(writeText).toHaveBeenCalledWith('00020126PIX');
    expect(toasts.success).toHaveBeenCalledWith('Código PIX copiado!');
  });

  test('a QR code without its text shows no copy button', async () => {
    fakeService({ [`GET ${ORDER_PATH}`]: { body: order({ qrCode: '00020126PIX' }) } });
    renderOrderPage();
    await elapse(0);
    expect(screen.getByTestId('pix-qr').querySelector('svg')).not.toBeNull();
    expect(screen.queryByRole('button', { name: 'Copiar código PIX' })).not.toBeInTheDocument();
  });

  test('without a QR code the payment page opens in a new window', async () => {
    fakeService({ [`GET ${ORDER_PATH}`]: { body: order({ paymentUrl: 'https://pay.example/17' }) } });
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    renderOrderPage();
    await elapse(0);
    expect(screen.getByText('Você será redirecionado para a página de pagamento')).toBeInTheDocument();
    vi.useRealTimers();
    await userEvent.click(screen.getByRole('button', { name: 'Ir para pagamento' }));
    expect(open).toHaveBeenCalledWith('https://pay.example/17', '_blank');
  });

  test('coupon chips: a second coupon alone has no suffix', async () => {
    fakeService({
      [`GET ${ORDER_PATH}`]: { body: order({ status: 'completed', coupon: null, secondCoupon: { name: 'MENOS10', type: 'discount', discount: 1000 } }) },
    });
    renderOrderPage();
    await elapse(0);
    expect(screen.getByText('Cupons Aplicados')).toBeInTheDocument();
    expect(screen.getByText('MENOS10').textContent).toBe('MENOS10');
  });

  test('a spin order shows the spins it grants, not cash figures of 0', async () => {
    fakeService({
      [`GET ${ORDER_PATH}`]: { body: order({ status: 'completed', isSpin: true, spins: 6, baseAmount: 0, bonusAmount: 0, finalCashAmount: 0 }) },
    });
    renderOrderPage();
    await elapse(0);
    expect(screen.getByText('6 Giros')).toBeInTheDocument();
    expect(screen.queryByText('Cash Base:')).not.toBeInTheDocument();
    expect(screen.queryByText('Total Cash:')).not.toBeInTheDocument();
  });
});
