import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { notify } from '@/notify/notify';
import { sessionStore } from '@/session/storage';
import { fakeService, type FakeRoute } from '@/test/fakeService';
import RoulettePage from './RoulettePage';

const COLORS = { common: '#9ca3af', epic: '#a335ee', legendary: '#ffa500' };
const PRIZES = [5, 1, 3, 2, 8, 7, 4, 6].map((id) => ({ id, name: `Prêmio ${id}`, rarity: id === 3 ? 'EPIC' : 'common', type: 'CASH', value: id * 100 }));

function pendingAnswer(totalCash: number) {
  return {
    body: {
      success: true,
      data: { items: [{ id: 1, prizeName: 'Espada', count: 2, createdAt: '2026-01-02T10:00:00Z' }], totalCash, summary: { cash: totalCash ? 1 : 0, items: 1, total: 2 } },
    },
  };
}

function service(overrides: Record<string, FakeRoute> = {}) {
  return fakeService({
    'GET /api/wheel/details': { body: { success: true, data: { prizes: PRIZES, colors: COLORS } } },
    'GET /api/wheel/spins': { body: { success: true, data: { spins: 2 } } },
    'GET /api/wheel/pending-items': pendingAnswer(0),
    ...overrides,
  });
}

async function elapse(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

let toastSuccess: ReturnType<typeof vi.spyOn>;
let toastError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  sessionStore.setToken('token-1');
  toastSuccess = vi.spyOn(notify, 'success').mockImplementation(() => undefined);
  toastError = vi.spyOn(notify, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  sessionStore.clear();
});

async function renderPage() {
  render(
    <MemoryRouter>
      <RoulettePage />
    </MemoryRouter>,
  );
  await elapse(0);
}

const disc = () => screen.getByTestId('wheel-disc');

describe('spinning', () => {
  test('a win on id 3 turns the wheel 2092.5 degrees, then reloads and congratulates', async () => {
    const api = service({ 'POST /api/wheel/spin': { body: { success: true, prize: { id: 3, name: 'Prêmio 3' } } } });
    await renderPage();
    expect(screen.getAllByText('Prêmio 1')[0]).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Girar Roleta' }));
    await elapse(0);
    expect(disc().style.transform).toBe('rotate(2092.5deg)');
    expect(disc().style.transition).toBe('transform 4s cubic-bezier(0.17, 0.67, 0.12, 0.99)');
    expect(screen.getByRole('button', { name: 'Girando...' })).toBeDisabled();
    expect(api.to('POST', '/api/wheel/spin')[0]?.body).toEqual({});

    await elapse(4100);
    expect(toastSuccess).not.toHaveBeenCalled();
    await elapse(100);
    expect(toastSuccess).toHaveBeenCalledWith('Parabéns! Você ganhou Prêmio 3!');
    expect(api.to('GET', '/api/wheel/pending-items')).toHaveLength(2);
    expect(api.to('GET', '/api/wheel/spins')).toHaveLength(2);
    expect(screen.getByRole('button', { name: 'Girar Roleta' })).toBeEnabled();
  });

  test("the prize's own message replaces the congratulation", async () => {
    service({ 'POST /api/wheel/spin': { body: { success: true, prize: { id: 8, name: 'Prêmio 8', message: 'Você ganhou 800 de cash!' } } } });
    await renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Girar Roleta' }));
    await elapse(4200);
    expect(toastSuccess).toHaveBeenCalledWith('Você ganhou 800 de cash!');
  });

  test.each([
    ['a prize on no sector', { body: { success: true, prize: { id: 99, name: 'Fantasma' } } }, 'Prêmio não encontrado na roleta'],
    ['a refused spin', { status: 400, body: { success: false, error: 'Sem giros disponíveis' } }, 'Sem giros disponíveis'],
  ])('%s leaves the wheel where it was', async (_, reply, text) => {
    service({ 'POST /api/wheel/spin': reply });
    await renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Girar Roleta' }));
    await elapse(0);
    expect(toastError).toHaveBeenCalledWith(text);
    expect(disc().style.transform).toBe('');
    expect(screen.getByRole('button', { name: 'Girar Roleta' })).toBeEnabled();
  });

  test('no spins left: the button says so and does nothing', async () => {
    service({ 'GET /api/wheel/spins': { body: { success: true, data: { spins: 0 } } } });
    await renderPage();
    expect(screen.getByRole('button', { name: 'Sem Giros Disponíveis' })).toBeDisabled();
  });
});

describe('wheel data', () => {
  test('duplicate prize ids fail the whole wheel', async () => {
    service({ 'GET /api/wheel/details': { body: { success: true, data: { prizes: [...PRIZES, PRIZES[0]], colors: COLORS } } } });
    await renderPage();
    expect(screen.getByText('IDs duplicados encontrados nos prêmios')).toBeInTheDocument();
    expect(screen.getByText('Erro ao carregar detalhes')).toBeInTheDocument();
    expect(toastError).toHaveBeenCalledWith('Erro ao carregar detalhes da roleta');
    expect(screen.queryByTestId('wheel-disc')).not.toBeInTheDocument();
  });

  test('an upper-case rarity is shown and filled as its lower-case self', async () => {
    service();
    await renderPage();
    const label = screen.getByText('Épico');
    expect(label).toHaveStyle({ color: '#c084fc' });
    expect(disc().querySelectorAll('path')[2]).toHaveAttribute('fill', COLORS.epic);
  });
});

test('pending cash is collected once and the panel reloads', async () => {
  let collected = false;
  const api = service({
    'GET /api/wheel/pending-items': () => pendingAnswer(collected ? 0 : 1500),
    'POST /api/wheel/collect-cash': () => {
      collected = true;
      return { body: { success: true } };
    },
  });
  await renderPage();
  expect(screen.getByText('x2')).toBeInTheDocument();
  const collect = screen.getByRole('button', { name: `Coletar 1.500 Cash` });
  fireEvent.click(collect);
  await elapse(0);
  expect(toastSuccess).toHaveBeenCalledWith('Cash coletado com sucesso!');
  expect(api.to('POST', '/api/wheel/collect-cash')).toHaveLength(1);
  expect(api.to('GET', '/api/wheel/pending-items')[0]?.headers).toMatchObject({ Accept: 'application/json', 'Content-Type': 'application/json' });
  expect(screen.queryByRole('button', { name: /^Coletar/ })).not.toBeInTheDocument();
  expect(screen.getAllByText('0')).toHaveLength(2);
});
