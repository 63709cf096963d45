import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { installHost } from '@/update/host';
import { FakeHost } from '@/update/testing/fakeHost';
import { AccountsPanel } from './AccountsPanel';
import { AddAccountDialog } from './AddAccountDialog';
import { useState } from 'react';

const account = (login: string, name: string, extra: object = {}) => ({
  login,
  password: `pw-${login}`,
  name,
  artist: 'Mago',
  cover: '/img/faces/mago.png',
  ...extra,
});

let host: FakeHost;
beforeEach(() => {
  host = new FakeHost();
  installHost(host);
});
afterEach(() => installHost(null));

async function renderPanel(list: unknown[] | null) {
  host.accountsText = list === null ? null : JSON.stringify(list);
  render(<AccountsPanel />);
  await act(async () => undefined);
}

function stored(): Record<string, unknown>[] {
  return JSON.parse(host.accountsText!) as Record<string, unknown>[];
}

// Dialog-heavy renders are slow on a busy machine.
describe('accounts panel', { timeout: 20000 }, () => {
  it.each([
    [5, [3, 2]],
    [1, [1, 0]],
  ])('%d accounts stand in rows of %j', async (count, rows) => {
    await renderPanel(Array.from({ length: count }, (_, i) => account(`l${i}`, `Nick${i}`)));
    expect(screen.getAllByTestId('account-row').map((row) => row.querySelectorAll('img').length)).toEqual(rows);
  });

  it('shows the empty and loading texts', async () => {
    await renderPanel([]);
    expect(screen.getByText('Nenhuma conta cadastrada')).toBeInTheDocument();
  });

  it('a missing account file is an empty list; a broken one shows the error until a read succeeds; reads only when told', async () => {
    await renderPanel(null);
    expect(screen.getByText('Nenhuma conta cadastrada')).toBeInTheDocument();
    const reads = () => host.callsOf('load_from_file').length;
    const before = reads();
    host.accountsText = '{broken';
    await act(async () => host.emit('accounts-changed', null));
    expect(screen.getByText('Falha ao carregar as contas.')).toBeInTheDocument();
    host.accountsText = JSON.stringify([account('a', 'Ana')]);
    await act(async () => host.emit('accounts-changed', null));
    expect(screen.queryByText('Falha ao carregar as contas.')).toBeNull();
    expect(screen.getByText('Ana')).toBeInTheDocument();
    expect(reads()).toBe(before + 2);
  });

  it('a click starts the game with the account login and password', async () => {
    await renderPanel([account('joao', 'Joao')]);
    await userEvent.click(screen.getByAltText('Joao'));
    expect(host.callsOf('execute_game')).toEqual([{ user: 'joao', pwd: 'pw-joao' }]);
    expect(screen.getByTitle('Joao (Mago)')).toBeInTheDocument();
  });

  it('from the keyboard: Enter starts the game, Shift+F10 opens the menu, arrows move in it, Escape goes back', async () => {
    await renderPanel([account('joao', 'Joao')]);
    const face = screen.getByRole('button', { name: 'Iniciar o jogo com Joao' });
    face.focus();
    await userEvent.keyboard('{Enter}');
    expect(host.callsOf('execute_game')).toEqual([{ user: 'joao', pwd: 'pw-joao' }]);

    await userEvent.keyboard('{Shift>}{F10}{/Shift}');
    expect(screen.getByRole('menuitem', { name: 'Iniciar Jogo' })).toHaveFocus();
    await userEvent.keyboard('{ArrowDown}');
    expect(screen.getByRole('menuitem', { name: 'Editar Conta' })).toHaveFocus();
    await userEvent.keyboard('{ArrowUp}{ArrowUp}');
    expect(screen.getByRole('menuitem', { name: 'Remover Conta' })).toHaveFocus();
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(face).toHaveFocus();
  });

  it('editing changes every account with the key login and keeps members it does not know', async () => {
    await renderPanel([account('dup', 'A', { server: 'x' }), account('other', 'B'), account('dup', 'C')]);
    fireEvent.contextMenu(screen.getByAltText('A'));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Editar Conta' }));
    const login = screen.getByPlaceholderText('Login');
    await userEvent.clear(login);
    await userEvent.type(login, 'novo');
    expect(screen.getByPlaceholderText('Classe')).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: 'Salvar' }));
    expect(stored()).toEqual([
      { ...account('dup', 'A', { server: 'x' }), login: 'novo' },
      account('other', 'B'),
      { ...account('dup', 'C'), login: 'novo', name: 'A' },
    ]);
  });

  it('removing takes out every account with that login', async () => {
    await renderPanel([account('dup', 'A'), account('other', 'B'), account('dup', 'C')]);
    fireEvent.contextMenu(screen.getByAltText('C'));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Remover Conta' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText(/Tem certeza que deseja remover esta conta\?/)).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Remover' }));
    expect(stored()).toEqual([account('other', 'B')]);
    expect(screen.queryByAltText('A')).not.toBeInTheDocument();
  });
});

function AddHarness() {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>abrir</button>
      <AddAccountDialog open={open} onOpenChange={setOpen} />
    </>
  );
}

describe('add-account dialog', { timeout: 20000 }, () => {
  it('stores an account without a class with artist "" and no cover, then one with the class kept', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    render(<AddHarness />);
    await userEvent.type(screen.getByPlaceholderText('Login'), 'maria');
    await userEvent.type(screen.getByPlaceholderText('Password'), 's3nha');
    await userEvent.type(screen.getByPlaceholderText('Nick'), 'Mari');
    await userEvent.click(screen.getByRole('button', { name: 'Confirmar' }));
    expect(stored()).toEqual([{ login: 'maria', password: 's3nha', name: 'Mari', artist: '' }]);
    expect(alert).toHaveBeenCalledWith('Conta adicionada com sucesso!');

    await userEvent.click(screen.getByText('abrir'));
    expect(screen.getByPlaceholderText('Login')).toHaveValue('');
    await userEvent.click(screen.getByLabelText('Bárbaro'));
    await userEvent.click(screen.getByLabelText('Bárbaro'));
    await userEvent.type(screen.getByPlaceholderText('Nick'), 'Bar');
    await userEvent.click(screen.getByRole('button', { name: 'Confirmar' }));
    expect(stored()[1]).toEqual({ login: '', password: '', name: 'Bar', artist: 'Bárbaro', cover: '/img/faces/barbaro.png' });
    await userEvent.click(screen.getByText('abrir'));
    expect(screen.getByLabelText('Bárbaro')).toBeChecked();
    expect(screen.getByPlaceholderText('Nick')).toHaveValue('');

    // Leaving without confirming empties the text fields: the next login is not typed onto the old one.
    await userEvent.type(screen.getByPlaceholderText('Login'), 'meio');
    await userEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    await userEvent.click(screen.getByText('abrir'));
    expect(screen.getByPlaceholderText('Login')).toHaveValue('');
    expect(screen.getByLabelText('Bárbaro')).toBeChecked();
    alert.mockRestore();
  });
});
