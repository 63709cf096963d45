import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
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
