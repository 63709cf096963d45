import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { config } from '@/config';
import { signOut } from '@/session/signOut';
import { LocationProbe } from '@/test/render';
import { pageLoad } from './pageLoad';
import { avatarAddress, avatarInitial, UserMenu } from './UserMenu';

it('asks the avatar service for the encoded name', () => {
  expect(avatarAddress('Zé Maria')).toBe(`${config.avatarUrl}/api/?name=Z%C3%A9%20Maria&background=random`);
});

it('takes the address of the avatar service from the host when it injects one', () => {
  window.__HOST__ = { config: { avatarUrl: 'http://127.0.0.1:9/av/' } } as unknown as typeof window.__HOST__;
  try {
    expect(avatarAddress('a')).toBe('http://127.0.0.1:9/av/api/?name=a&background=random');
  } finally {
    delete window.__HOST__;
  }
});

it.each([
  ['ana', 'A'],
  ['élan', 'É'],
  ['', ''],
])('shows the initial of %j until the image loads', (name, initial) => {
  expect(avatarInitial(name)).toBe(initial);
});

it('offers the account entries and signs out through the page action', async () => {
  const onSignOut = vi.fn();
  render(
    <MemoryRouter initialEntries={['/']}>
      <UserMenu user={{ name: 'ana', email: 'ana@example.com' }} onSignOut={onSignOut} />
      <LocationProbe />
    </MemoryRouter>,
  );
  // jsdom loads no images, so the fallback letter stays.
  await userEvent.click(screen.getByRole('button', { name: /ana/ }));
  const items = screen.getAllByRole('menuitem');
  expect(items.map((i) => i.textContent)).toEqual(['ana@example.com', 'Alterar Senha', 'Gerenciar Sessões', 'Sair']);
  expect(items[0]).toHaveAttribute('data-disabled');
  expect(screen.getByText('Minha Conta')).toBeInTheDocument();
  await userEvent.click(screen.getByRole('menuitem', { name: 'Gerenciar Sessões' }));
  expect(screen.getByTestId('location')).toHaveTextContent('/account/sessions');
  await userEvent.click(screen.getByRole('button', { name: /ana/ }));
  await userEvent.click(screen.getByRole('menuitem', { name: 'Sair' }));
  expect(onSignOut).toHaveBeenCalledOnce();
});

it('signing out removes the token, keeps the user record and reloads', () => {
  localStorage.setItem('token', 't');
  localStorage.setItem('user', '{"name":"ana"}');
  signOut();
  expect(localStorage.getItem('token')).toBeNull();
  expect(localStorage.getItem('user')).toBe('{"name":"ana"}');
  expect(pageLoad.reload).toHaveBeenCalledOnce();
});
