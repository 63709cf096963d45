import { ManifestService } from './manifestService';
import { initialRunState, sampleSpeed } from './runState';
import {
  API_BASE,
  FakeHost,
  PROJECT_DIR,
  publish,
  recordVersion,
  seededBytes,
  withChangedChunks,
} from './testing/fakeHost';
import { Updater } from './updater';
import type { Manifest } from './types';

function setup() {
  const host = new FakeHost();
  const updater = new Updater(host, new ManifestService(host, API_BASE));
  return { host, updater, state: () => updater.store.getState() };
}

function recordedVersion(host: FakeHost): string | undefined {
  const bytes = host.read(`${PROJECT_DIR}/.appconfig/version.json`);
  return bytes ? (JSON.parse(new TextDecoder().decode(bytes)) as { version: string }).version : undefined;
}

function manyFiles(count: number, size = 10): Record<string, Uint8Array> {
  const files: Record<string, Uint8Array> = {};
  for (let i = 0; i < count; i++) files[`data/f${String(i).padStart(3, '0')}.pck`] = seededBytes(size, i + 1);
  return files;
}

async function run(updater: Updater, start: (u: Updater) => Promise<void> = (u) => u.startUpdateRun()) {
  const done = start(updater);
  await vi.runAllTimersAsync();
  await done;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('update run', () => {
  it('brings a fresh folder to the server version and records it', async () => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '1', manyFiles(3));
    await run(updater);
    for (const file of manifest.files) expect(host.read(file.path)).toEqual(host.served.get(file.path));
    expect(recordedVersion(host)).toBe('1');
    expect(state()).toMatchObject({ running: false, localVersion: '1', serverVersion: '1', totalPercent: 100, errorText: null });
    expect(host.logs).toContain('Verificação completa: 3 arquivos precisam de download (30 B)');
    expect(host.logs).toContain('Iniciando lote 1/1 (3 arquivos)');
    expect(host.logs.at(-1)).toMatch(/^Atualização concluída em \d+\.\d\ds!$/);
  });

  it('patches a file with 3 of 10 chunks changed in the check phase and downloads one with 4', async () => {
    const { host, updater } = setup();
    const three = seededBytes(1000, 1);
    const four = seededBytes(1000, 2);
    const old = publish(host, '1', { 'p.pck': three, 'f.pck': four });
    recordVersion(host, old);
    host.write('p.pck', withChangedChunks(three, 100, [0, 5, 9]));
    host.write('f.pck', withChangedChunks(four, 100, [0, 1, 2, 3]));
    publish(host, '2', { 'p.pck': three, 'f.pck': four });
    host.write(`${PROJECT_DIR}/.appconfig/version.json`, new TextEncoder().encode('{"version":"1","files":{}}'));
    await run(updater);
    expect(host.read('p.pck')).toEqual(three);
    expect(host.read('f.pck')).toEqual(four);
    expect(host.rangeBytesServed()).toBe(300);
    expect(host.callsOf('download_file_streaming').map((a) => a.destinationPath)).toEqual(['f.pck']);
    expect(host.logs).toContain('Verificação completa: 1 arquivos precisam de download (1.27 KB)');
    expect(recordedVersion(host)).toBe('2');
  });

  it('12 of 50 files failing for good fails the run with the batch text in the error box', async () => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '1', manyFiles(50));
    for (const file of manifest.files.slice(0, 12)) host.served.delete(file.path);
    await run(updater);
    const text = 'Falha após 12 tentativas no lote 1: Error: Muitos arquivos falharam no download: 12 de 50';
    expect(state().errorText).toBe(text);
    expect(state().retryCounter).toBe(13);
    expect(state().running).toBe(false);
    expect(host.logs).toContain('Lote concluído: 38 sucesso, 12 falhas de 50 total');
    expect(host.logs.some((l) => l.startsWith(`Erro fatal na atualização após `) && l.endsWith(`s: Error: ${text}`))).toBe(true);
    expect(host.callsOf('download_file_streaming')).toHaveLength(38 + 12 * 10);
    expect(recordedVersion(host)).toBeUndefined();
  });

  it('a run that completes 95 % of its list records the server version', async () => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '1', manyFiles(20));
    host.served.delete(manifest.files[7]!.path);
    await run(updater);
    expect(recordedVersion(host)).toBe('1');
    expect(state()).toMatchObject({ localVersion: '1', serverVersion: '1', errorText: null, retryCounter: 1 });
    expect(host.logs).toContain(`Máximo de tentativas atingido para ${manifest.files[7]!.path}. Falha permanente.`);
  });

  it('waits 3000 x (n - 1) ms before attempt n', async () => {
    const { host, updater } = setup();
    publish(host, '1', { 'a.pck': seededBytes(10, 1) });
    const startedAt: number[] = [];
    host.overrides.set('download_file_streaming', () => {
      startedAt.push(Date.now());
      if (startedAt.length < 4) throw 'HTTP error: 503 Service Unavailable';
      host.write('a.pck', host.served.get('a.pck')!);
      return null;
    });
    await run(updater);
    expect(startedAt.slice(1).map((t, i) => t - startedAt[i]!)).toEqual([3000, 6000, 9000]);
    expect(host.logs).toContain('Tentativa 4/10 para a.pck');
    expect(host.logs).toContain('Erro no download de a.pck (tentativa 1/10): HTTP error: 503 Service Unavailable');
  });

  it('abandons a batch after 10 minutes and goes on', async () => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '1', manyFiles(10));
    const hanging = manifest.files[0]!.path;
    const real = host.overrides.get('download_file_streaming');
    expect(real).toBeUndefined();
    let startedAt = 0;
    host.overrides.set('download_file_streaming', (args) => {
      if (args.destinationPath === hanging) {
        startedAt = Date.now();
        return new Promise(() => undefined);
      }
      host.write(args.destinationPath as string, host.served.get(args.destinationPath as string)!);
      return null;
    });
    const done = updater.startUpdateRun();
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(599999 - (Date.now() - startedAt));
    expect(host.logs).not.toContain('Timeout no processamento do lote após 10 minutos');
    await vi.advanceTimersByTimeAsync(10);
    await done;
    expect(host.logs).toContain('Timeout no processamento do lote após 10 minutos');
    expect(host.logs).toContain('Lote 1/1 concluído. Progresso: 9/10 arquivos, 90 B/100 B');
    expect(recordedVersion(host)).toBe('1');
    expect(state().running).toBe(false);
  });

  it('with only empty files to fetch, the total bar follows the count and the empty downloads succeed', async () => {
    const { host, updater } = setup();
    publish(host, '1', { 'e1': new Uint8Array(), 'e2': new Uint8Array() });
    const percents: number[] = [];
    updater.store.subscribe(() => percents.push(updater.store.getState().totalPercent));
    await run(updater);
    expect(percents).toContain(50);
    expect(percents.every((p) => Number.isFinite(p))).toBe(true);
    expect(host.logs).toContain('Arquivo com tamanho zero no manifesto: e1. Tratando como caso especial.');
    expect(host.logs).toContain('Download finalizado: e1 (arquivo vazio conforme esperado)');
  });

  it('a non-empty entry that arrives empty fails the attempt', async () => {
    const { host, updater } = setup();
    publish(host, '1', { 'a.pck': seededBytes(10, 1) });
    host.overrides.set('download_file_streaming', (args) => {
      host.write(args.destinationPath as string, new Uint8Array());
      return null;
    });
    await run(updater);
    expect(host.logs).toContain('Erro no download de a.pck (tentativa 1/10): Error: Arquivo baixado com tamanho zero: a.pck');
  });

  it.each([
    ['the game runs (second answer)', [false, true], { gameRunning: true, blocked: false }],
    ['the game ran at the first answer with an update due', [true, false], { gameRunning: false, blocked: true }],
  ])('does not start when %s', async (_name, answers, expected) => {
    const { host, updater, state } = setup();
    publish(host, '1', manyFiles(1));
    host.gameProcess = [...answers, false];
    await run(updater);
    expect(state()).toMatchObject({ ...expected, running: false, startTime: 0 });
    expect(host.callsOf('download_file_streaming')).toHaveLength(0);
  });

  it('records the server version when it differs but no file needs updating', async () => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '2', manyFiles(2));
    for (const file of manifest.files) host.write(file.path, host.served.get(file.path)!);
    recordVersion(host, { ...manifest, version: '1' } as Manifest);
    await run(updater);
    expect(recordedVersion(host)).toBe('2');
    expect(state()).toMatchObject({ localVersion: '2', serverVersion: '2' });
    expect(host.callsOf('download_file_streaming')).toHaveLength(0);
  });

  it('a second start while a run is under way does nothing', async () => {
    const { host, updater } = setup();
    publish(host, '1', manyFiles(2));
    const first = updater.startUpdateRun();
    await updater.startUpdateRun();
    await vi.runAllTimersAsync();
    await first;
    expect(host.logs.filter((l) => l === '=== Iniciando processo de atualização ===')).toHaveLength(1);
  });
});

describe('verification', () => {
  it('full verification re-fetches a file with too many changed chunks and leaves a slightly changed one', async () => {
    const { host, updater, state } = setup();
    const a = seededBytes(1000, 1);
    const b = seededBytes(1000, 2);
    const manifest = publish(host, '1', { 'a.pck': a, 'b.pck': b, 'c.pck': seededBytes(5, 3) });
    recordVersion(host, manifest);
    host.write('a.pck', withChangedChunks(a, 100, [0, 1, 2, 3, 4]));
    host.write('b.pck', withChangedChunks(b, 100, [6]));
    await run(updater, (u) => u.startFullVerification());
    expect(host.read('a.pck')).toEqual(a);
    expect(host.read('c.pck')).toEqual(host.served.get('c.pck'));
    expect(host.read('b.pck')).not.toEqual(b);
    expect(host.callsOf('remove_file')).toEqual([{ path: 'a.pck' }]);
    expect(state().progress).toMatchObject({ completedFiles: 3, totalFiles: 3, totalBytes: 2005 });
    expect(state()).toMatchObject({ running: false, totalPercent: 100 });
    expect(host.logs.at(-1)).toMatch(/^Verificação completa finalizada em \d+\.\d\ds$/);
  });

  it('one-file verification downloads the selected file without checking it', async () => {
    const { host, updater } = setup();
    const manifest = publish(host, '1', manyFiles(2));
    await run(updater, (u) => u.verifyFile(manifest.files[1]!.path));
    expect(host.callsOf('download_file_streaming').map((a) => a.destinationPath)).toEqual([manifest.files[1]!.path]);
    expect(host.callsOf('hash_file_chunks')).toHaveLength(0);
    host.served.clear();
    await run(updater, (u) => u.verifyFile(manifest.files[1]!.path));
    expect(host.logs.at(-1)).toBe('Erro na verificação: HTTP error: 404 Not Found');
  });
});

describe('speed sampling', () => {
  const at = (bytes: number, speed: number, sample: { bytes: number; time: number }, running = true) => ({
    ...initialRunState(),
    running,
    speed,
    speedSample: sample,
    progress: { ...initialRunState().progress, totalBytesDownloaded: bytes },
  });

  it.each([
    ['first sample is only remembered', at(500, 0, { bytes: 0, time: 0 }), 1000, { speed: 0, speedSample: { bytes: 500, time: 1000 } }],
    ['within a second nothing changes', at(900, 0, { bytes: 500, time: 1000 }), 2000, { speed: 0, speedSample: { bytes: 500, time: 1000 } }],
    ['first speed taken as it is', at(2500, 0, { bytes: 500, time: 1000 }), 3000, { speed: 1000, speedSample: { bytes: 2500, time: 3000 } }],
    ['later speeds smoothed 0.7 / 0.3', at(6500, 1000, { bytes: 2500, time: 3000 }), 5000, { speed: 1300, speedSample: { bytes: 6500, time: 5000 } }],
    ['no growth keeps the speed, moves the sample', at(4500, 1300, { bytes: 4500, time: 4000 }), 6000, { speed: 1300, speedSample: { bytes: 4500, time: 6000 } }],
    ['not running resets', at(4500, 1300, { bytes: 4500, time: 4000 }, false), 6000, { speed: 0, speedSample: { bytes: 0, time: 0 } }],
  ])('%s', (_name, state, now, expected) => {
    const result = sampleSpeed(state, now);
    expect(result.speedSample).toEqual(expected.speedSample);
    expect(result.speed).toBeCloseTo(expected.speed);
  });
});
