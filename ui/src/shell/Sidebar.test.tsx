import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { config } from '@/config';
import { LocationProbe } from '@/test/render';
import { Sidebar } from './Sidebar';

const LABELS = ['Jogar', 'Alterar Senha', 'Gerenciar Sessões', 'Donatar', 'Meus Pedidos'];

function renderSidebar(path: string, updateInProgress: boolean) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Sidebar updateInProgress={updateInProgress} />
      <LocationProbe />
    </MemoryRouter>,
  );
  return within(screen.getByRole('navigation'));
}

it('lists the five entries in order', () => {
  const nav = renderSidebar('/', false);
  expect(nav.getAllByRole('button').map((b) => b.textContent)).toEqual(LABELS);
});

it('while an update runs, only "Jogar" works', async () => {
  const nav = renderSidebar('/donate', true);
  for (const label of LABELS.slice(1)) {
    const entry = nav.getByRole('button', { name: label });
    expect(entry).toHaveAttribute('aria-disabled', 'true');
    await userEvent.click(entry);
    expect(screen.getByTestId('location')).toHaveTextContent('/donate');
  }
  await userEvent.click(nav.getByRole('button', { name: 'Jogar' }));
  expect(screen.getByTestId('location')).toHaveTextContent(/^\/$/);
});

it('without an update every entry navigates', async () => {
  const nav = renderSidebar('/', false);
  await userEvent.click(nav.getByRole('button', { name: 'Meus Pedidos' }));
  expect(screen.getByTestId('location')).toHaveTextContent('/donation-orders');
});

it.each([
  ['/account/sessions', 'Gerenciar Sessões'],
  ['/donation-order/17', null],
])('at %s highlights %s', (path, label) => {
  const nav = renderSidebar(path, false);
  const highlighted = nav.getAllByRole('button').filter((b) => b.className.includes('bg-secondary'));
  expect(highlighted.map((b) => b.textContent)).toEqual(label ? [label] : []);
});

describe('with the wheel in the sidebar (the operator\'s wheelInSidebar)', () => {
  beforeEach(() => {
    vi.spyOn(config, 'wheelInSidebar', 'get').mockReturnValue(true);
  });

  it('adds "Roleta" last, leading to the wheel and highlighted there', async () => {
    const nav = renderSidebar('/roulette', false);
    expect(nav.getAllByRole('button').map((b) => b.textContent)).toEqual([...LABELS, 'Roleta']);
    expect(nav.getByRole('button', { name: 'Roleta' })).toHaveClass('bg-secondary');
    await userEvent.click(nav.getByRole('button', { name: 'Jogar' }));
    await userEvent.click(nav.getByRole('button', { name: 'Roleta' }));
    expect(screen.getByTestId('location')).toHaveTextContent('/roulette');
  });

  it('is inert during an update, as the store entries are', () => {
    const nav = renderSidebar('/', true);
    expect(nav.getByRole('button', { name: 'Roleta' })).toHaveAttribute('aria-disabled', 'true');
  });
});
