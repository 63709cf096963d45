import { render, screen } from '@testing-library/react';
import { initialRunState, type RunState } from '@/update/runState';
import { StatusArea } from './StatusArea';

const NOW = 1_000_000;

function running(partial: Partial<RunState>): RunState {
  const base = initialRunState();
  return {
    ...base,
    localVersion: '1',
    serverVersion: '2',
    running: true,
    startTime: NOW - 10_000,
    speed: 2 * 1048576,
    progress: { ...base.progress, totalBytes: 40 * 1048576, totalBytesDownloaded: 20 * 1048576, totalFiles: 4, completedFiles: 1 },
    ...partial,
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('status area', () => {
  it.each<[string, Partial<RunState>, { time: string | null; status: string | null }]>([
    ['bytes flowing', {}, { time: 'Tempo Estimado: 10s • 2 MB/s', status: null }],
    ['paused: no time left', { downloadsPaused: true }, { time: 'Pausado', status: null }],
    [
      'the server out of reach, its next attempt 6 s away',
      { retryNotice: { text: 'Não foi possível conectar ao servidor de arquivos', at: NOW + 6000 } },
      { time: null, status: 'Não foi possível conectar ao servidor de arquivos • nova tentativa em 6s' },
    ],
    [
      'the attempt under way',
      { retryNotice: { text: 'Não foi possível conectar ao servidor de arquivos', at: NOW - 10 } },
      { time: null, status: 'Não foi possível conectar ao servidor de arquivos • tentando novamente...' },
    ],
  ])('%s', (_, partial, expected) => {
    render(<StatusArea state={running(partial)} onRetry={() => undefined} />);
    expect(screen.queryByText(/^Tempo Estimado|^Pausado$/)?.textContent ?? null).toBe(expected.time);
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(expected.status);
  });
});
