import { act, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { getUpdater, installHost } from '@/update/host';
import { FakeHost, publish, recordVersion, seededBytes } from '@/update/testing/fakeHost';
import { config } from '@/config';
import { notify } from '@/notify/notify';
import HomeScreen from './HomeScreen';
import { openHomeEarly } from './homeOpening';
import { VERSION_WATCH_INTERVAL_MS } from './useHomeOpening';

let host: FakeHost;

beforeEach(() => {
  vi.useFakeTimers();
  host = new FakeHost();
  // The screen's manifest service asks the configured API base; the fake answers there.
  const fakeRequest = host.httpRequest.bind(host);
  host.httpRequest = (request) =>
    fakeRequest({ ...request, url: request.url.replace(config.apiBase, 'http://127.0.0.1:9/api') });
  host.accountsText = '[]';
  installHost(host);
  localStorage.setItem('token', 'token-1');
  localStorage.setItem('user', JSON.stringify({ name: 'Ana', email: 'ana@example.com' }));
});
afterEach(() => installHost(null));

async function open() {
  render(
    <MemoryRouter>
      <HomeScreen />
    </MemoryRouter>,
  );
  await act(async () => vi.advanceTimersByTimeAsync(0));
}

const tick = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));

// Whole-screen renders with Radix dialogs are slow on a busy machine.
describe('home screen', { timeout: 20000 }, () => {
  it('a fresh screen without a server shows the empty total line', async () => {
    host.manifestAnswer = () => Promise.reject('error sending request');
    await open();
    expect(screen.getByText('0 de 0 arquivos(0.0%)')).toBeInTheDocument();
    expect(screen.getByText('Arquivo atual: Aguardando download...')).toBeInTheDocument();
    expect(host.logs).toContain('Erro ao buscar manifesto: error sending request');
  });

  it('shows the run the document started at its start, without asking or running again', async () => {
    publish(host, '7', { 'a/b/c.pck': seededBytes(20, 1) });
    openHomeEarly();
    expect(host.callsOf('fetch_manifest')).toHaveLength(1);
    await open();
    await tick(0);
    expect(screen.getByText('Jogo atualizado!! v7')).toBeInTheDocument();
    expect(host.callsOf('fetch_manifest')).toHaveLength(1);
  });

  it('sends nothing early without a session the guard trusts at once', () => {
    localStorage.removeItem('user');
    openHomeEarly();
    expect(host.calls).toHaveLength(0);
  });

  it('brings the game up to date at opening, then plays with a 5-second lock', async () => {
    publish(host, '7', { 'a/b/c.pck': seededBytes(20, 1) });
    await open();
    await tick(0);
    expect(screen.getByText('Jogo atualizado!! v7')).toBeInTheDocument();
    expect(screen.getByText(/^1 de 1 arquivos/)).toBeInTheDocument();
    const play = screen.getByAltText('Jogar').closest('button')!;
    await act(async () => play.click());
    await act(async () => play.click());
    expect(host.callsOf('play_game')).toHaveLength(1);
    await tick(5000);
    await act(async () => play.click());
    expect(host.callsOf('play_game')).toHaveLength(2);
  });

  it('blocks the update while the game runs, reopens the dialog after OK, and updates once it closes', async () => {
    const manifest = publish(host, '2', { 'a.pck': seededBytes(20, 1) });
    recordVersion(host, { ...manifest, version: '1' });
    host.overrides.set('check_game_process', () => gameRuns);
    let gameRuns = true;
    await open();
    // The watch and the opening share the manifest request: the second waits 500 ms for it.
    await tick(500);
    expect(screen.getByText('v1 → v2')).toBeInTheDocument();
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Por favor, feche o jogo antes de iniciar a atualização.')).toBeInTheDocument();
    expect(host.callsOf('download_verified')).toHaveLength(0);
    expect(screen.getByRole('button', { name: 'Verificar Cliente', hidden: true })).toBeDisabled();

    await act(async () => within(dialog).getByRole('button', { name: 'OK' }).click());
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await tick(2000);
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    // The host tells the end of the game as it sees it.
    gameRuns = false;
    await act(async () => host.emit('game-running', false));
    await tick(0);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(host.callsOf('download_verified')).toHaveLength(1);
    expect(screen.getByText('Jogo atualizado!! v2')).toBeInTheDocument();
  });

  it('says why the server version is unknown, keeps asking, and updates once the server answers', async () => {
    host.manifestAnswer = () => Promise.reject('Erro na requisição: Connection refused');
    publish(host, '7', { 'a.pck': seededBytes(20, 1) });
    await open();
    await tick(0);
    expect(
      screen.getByText('Não foi possível verificar a versão do servidor (Erro na requisição: Connection refused) • nenhuma versão instalada'),
    ).toBeInTheDocument();
    expect(screen.queryByText(/Jogo atualizado/)).toBeNull();
    host.manifestAnswer = null;
    // The next cycle comes 2 s after the first ended, which waited up to 5 s for the opening's manifest
    // request to bring a manifest.
    await tick(7000);
    await tick(0);
    expect(screen.getByText('Jogo atualizado!! v7')).toBeInTheDocument();
    expect(host.read('a.pck')).toEqual(seededBytes(20, 1));
  });

  it('picks up a version published while the screen is open within the cache time', async () => {
    recordVersion(host, publish(host, '1', { 'a.pck': seededBytes(20, 1) }));
    host.write('a.pck', seededBytes(20, 1));
    await open();
    await tick(0);
    expect(screen.getByText('Jogo atualizado!! v1')).toBeInTheDocument();
    publish(host, '2', { 'a.pck': seededBytes(20, 2) });
    await tick(2000);
    expect(screen.getByText('Jogo atualizado!! v1')).toBeInTheDocument();
    // The cached manifest serves for 5 minutes (tested with the manifest service); let it run out.
    getUpdater().service.manifestCache.timestamp -= 300000;
    await tick(VERSION_WATCH_INTERVAL_MS);
    await tick(0);
    expect(screen.getByText('Jogo atualizado!! v2')).toBeInTheDocument();
    expect(host.read('a.pck')).toEqual(seededBytes(20, 2));
  });

  it('at rest, up to date, asks the host nothing until the game starts', async () => {
    recordVersion(host, publish(host, '1', { 'a.pck': seededBytes(20, 1) }));
    host.write('a.pck', seededBytes(20, 1));
    host.accountsText = JSON.stringify([{ login: 'l', password: 'p', name: 'Ana', artist: '' }]);
    await open();
    await tick(0);
    expect(screen.getByText('Jogo atualizado!! v1')).toBeInTheDocument();
    const calls = host.calls.length;
    await tick(VERSION_WATCH_INTERVAL_MS - 1000);
    expect(host.calls.slice(calls)).toEqual([]);
    await act(async () => host.emit('game-running', true));
    expect(host.callsOf('read_recorded_version').length).toBeGreaterThan(0);
    expect(host.calls.length).toBeGreaterThan(calls);
  });

  it('a game start that fails shows its error text', async () => {
    const shown = vi.spyOn(notify, 'error').mockImplementation(() => undefined);
    publish(host, '7', {});
    recordVersion(host, { version: '7', files: [] });
    host.overrides.set('play_game', () => {
      throw 'Executável do jogo não encontrado';
    });
    await open();
    await tick(0);
    await act(async () => screen.getByAltText('Jogar').closest('button')!.click());
    expect(shown).toHaveBeenCalledWith('Executável do jogo não encontrado');
    shown.mockRestore();
  });
});
