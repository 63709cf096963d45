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

  it("sends a batch's first attempts in one host call, retries the failures alone, and moves the total bar on its bytes", async () => {
    const { host, updater } = setup();
    const manifest = publish(host, '1', manyFiles(4, 100));
    const flaky = manifest.files[2]!.path;
    host.faults.set(flaky, { status: 503, times: 1 });
    const percents: number[] = [];
    updater.store.subscribe(() => percents.push(updater.store.getState().totalPercent));
    host.overrides.set('download_files_verified', (args) => {
      // Half the batch's bytes have arrived when the host reports progress.
      const file = manifest.files[1]!.path;
      const batch = (args.files as Record<string, unknown>[])[0]!.destinationPath as string;
      updater.onDownloadProgress({ downloaded: 200, total: 400, percentage: 50, batch, file, fileDownloaded: 100, fileSize: 100 });
      return host.answer('download_files_verified', args);
    });
    await run(updater);
    expect(host.callsOf('download_files_verified')).toHaveLength(1);
    expect(host.callsOf('download_verified').map((a) => a.destinationPath)).toEqual([...manifest.files.map((f) => f.path), flaky]);
    expect(host.logs).toContain(`Erro no download de ${flaky} (tentativa 1/10): HTTP error: 503 Service Unavailable`);
    expect(host.logs).toContain(`Tentativa 2/10 para ${flaky}`);
    expect(percents).toContain(50);
    expect(recordedVersion(host)).toBe('1');
  });

  it('patches a file with 3 of 10 chunks changed in the check phase and downloads one with 4', async () => {
    const { host, updater } = setup();
    const three = seededBytes(1000, 1);
    const four = seededBytes(1000, 2);
    publish(host, '2', { 'p.pck': three, 'f.pck': four });
    host.write('p.pck', withChangedChunks(three, 100, [0, 5, 9]));
    host.write('f.pck', withChangedChunks(four, 100, [0, 1, 2, 3]));
    host.write(`${PROJECT_DIR}/.appconfig/version.json`, new TextEncoder().encode('{"version":"1","files":{}}'));
    await run(updater);
    expect(host.read('p.pck')).toEqual(three);
    expect(host.read('f.pck')).toEqual(four);
    expect(host.rangeBytesServed()).toBe(300);
    expect(host.callsOf('download_verified').map((a) => a.destinationPath)).toEqual(['f.pck']);
    expect(host.callsOf('check_files')).toHaveLength(1);
    expect(host.logs).toContain('Verificação completa: 1 arquivos precisam de download (1.27 KB)');
    expect(recordedVersion(host)).toBe('2');
    // The patched chunks count among the bytes fetched as among those to fetch: the totals add up.
    expect(updater.store.getState().progress).toMatchObject({ totalBytes: 1300, totalBytesDownloaded: 1300, completedFiles: 1, totalFiles: 1 });
  });

  it('counts the bytes a failed attempt kept in its part, names the file in flight, and tells when it tries again', async () => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '1', { 'small.pck': seededBytes(100, 1), 'big.pck': seededBytes(1000, 2) });
    const [small, big] = ['small.pck', 'big.pck'];
    const size = (path: string) => manifest.files.find((f) => f.path === path)!.size;
    // As the host reports: a batch call's figures ("batch": its first file) and one file's own.
    const report = (file: string, fileDownloaded: number, batch?: { key: string; downloaded: number }) =>
      updater.onDownloadProgress({ downloaded: batch?.downloaded ?? fileDownloaded, total: 0, percentage: 0, batch: batch?.key, file, fileDownloaded, fileSize: size(file) });
    const seen: { at: string; total: number; file: string; notice: string | null }[] = [];
    const look = (at: string) => {
      const s = state();
      seen.push({ at, total: s.progress.totalBytesDownloaded, file: s.currentFile, notice: s.retryNotice?.text ?? null });
    };
    host.overrides.set('download_files_verified', async (args) => {
      const files = args.files as Record<string, unknown>[];
      const key = files[0]!.destinationPath as string;
      report(big, 600, { key, downloaded: 600 });
      report(small, 100, { key, downloaded: 700 });
      look('first attempts');
      // The connection drops: big.pck keeps 600 bytes in its part, told before the answer; small.pck arrived.
      report(big, 600);
      return Promise.all(
        files.map(async (file) => {
          if (file.destinationPath === big) return 'Erro na requisição: conexão recusada';
          await host.answer('download_verified', { ...file, headers: args.headers, onProgress: true });
          return null;
        }),
      );
    });
    host.overrides.set('download_verified', (args) => {
      look('waiting for the retry');
      // The next attempt continues the part: first its kept bytes, then the rest.
      report(big, 600);
      look('retry starts');
      report(big, 1000);
      return host.answer('download_verified', args);
    });
    const done = updater.startUpdateRun();
    await vi.waitFor(() => expect(state().retryNotice).not.toBeNull());
    look('after the first attempts');
    expect(state().retryNotice!.at - Date.now()).toBeGreaterThan(2500);
    await vi.runAllTimersAsync();
    await done;
    const notice = 'Não foi possível conectar ao servidor de arquivos';
    expect(seen).toEqual([
      { at: 'first attempts', total: 700, file: big, notice: null },
      { at: 'after the first attempts', total: 700, file: big, notice },
      { at: 'waiting for the retry', total: 700, file: big, notice },
      { at: 'retry starts', total: 700, file: big, notice },
    ]);
    expect(state()).toMatchObject({ retryNotice: null, errorText: null, totalPercent: 100 });
    expect(state().progress).toMatchObject({ totalBytes: 1100, totalBytesDownloaded: 1100, completedFiles: 2, totalFiles: 2 });
  });

  it('drops from the total the part that a failure removed, and the row stays on the file it follows', async () => {
    const { host, updater, state } = setup();
    publish(host, '1', { 'a.pck': seededBytes(1000, 1), 'b.pck': seededBytes(1000, 2) });
    const totals: number[] = [];
    host.overrides.set('download_files_verified', (args) => {
      const key = (args.files as Record<string, unknown>[])[0]!.destinationPath as string;
      const report = (file: string, fileDownloaded: number, downloaded: number) =>
        updater.onDownloadProgress({ downloaded, total: 2000, percentage: 0, batch: key, file, fileDownloaded, fileSize: 1000 });
      report('a.pck', 400, 400);
      report('b.pck', 300, 700);
      // b reports while a, which the row follows, is still under way: the row stays on a.
      expect(state()).toMatchObject({ currentFile: 'a.pck', filePercent: 40 });
      totals.push(state().progress.totalBytesDownloaded);
      report('b.pck', 0, 400); // its bytes failed the hash and its part was removed
      totals.push(state().progress.totalBytesDownloaded);
      // The call's closing figure names no file: the row keeps showing the file, not the call's sum.
      updater.onDownloadProgress({ downloaded: 400, total: 2000, percentage: 20, batch: key });
      expect(state().progress).toMatchObject({ currentSize: 1000, downloadedBytes: 400 });
      return host.answer('download_files_verified', args);
    });
    await run(updater);
    expect(totals).toEqual([700, 400]);
  });

  // Each scenario starts from version 1 installed and recorded, with version 2 published: a.pck
  // changed in one chunk of ten (a patch), b.pck changed whole, c.pck new, and ten small files.
  type Scenario = [
    string,
    (host: FakeHost) => void,
    { record: string; error: string | null; fine: string[]; broken?: string[] },
  ];
  const v1 = { 'a.pck': seededBytes(1000, 1), 'b.pck': seededBytes(500, 2) };
  const v2 = { 'a.pck': withChangedChunks(v1['a.pck'], 100, [4]), 'b.pck': seededBytes(500, 3), 'c.pck': seededBytes(300, 4), ...manyFiles(10) };
  const all = Object.keys(v2);
  it.each<Scenario>([
    ['a good server', () => undefined, { record: '2', error: null, fine: all }],
    ['a chunk request answered 500: the file comes whole', (h) => h.faults.set('a.pck', { status: 500, rangesOnly: true }), { record: '2', error: null, fine: all }],
    ['chunk bytes that never match: the file comes whole', (h) => h.faults.set('a.pck', { wrongBytes: true, rangesOnly: true }), { record: '2', error: null, fine: all }],
    ['500 twice, then the file', (h) => h.faults.set('c.pck', { status: 500, times: 2 }), { record: '2', error: null, fine: all }],
    [
      'wrong bytes every time',
      (h) => h.faults.set('b.pck', { wrongBytes: true }),
      {
        record: '1',
        error: 'Não foi possível atualizar 1 arquivo de 12. Primeira falha: b.pck: o arquivo recebido não corresponde ao manifesto (SHA-256 diferente).',
        fine: all.filter((p) => p !== 'b.pck'),
        broken: ['b.pck'],
      },
    ],
    [
      'one file answered 500 forever',
      (h) => h.faults.set('data/f003.pck', { status: 500 }),
      {
        record: '1',
        error: 'Não foi possível atualizar 1 arquivo de 12. Primeira falha: data/f003.pck: o servidor de arquivos respondeu com o código 500.',
        fine: all.filter((p) => p !== 'data/f003.pck'),
      },
    ],
  ])('update from 1 to 2 with %s', async (_name, breakServer, expected) => {
    const { host, updater, state } = setup();
    recordVersion(host, publish(host, '1', v1, 100));
    for (const [path, bytes] of Object.entries(v1)) host.write(path, bytes);
    const v2Manifest = publish(host, '2', v2, 100);
    breakServer(host);
    await run(updater);
    expect(recordedVersion(host)).toBe(expected.record);
    expect(state().errorText).toBe(expected.error);
    for (const path of expected.fine) expect(host.read(path), path).toEqual(host.served.get(path));
    // A file that could not be fetched keeps what it was; nothing known to be wrong takes its place.
    for (const path of expected.broken ?? []) expect(host.read(path)).toEqual(v1[path as keyof typeof v1]);
    if (expected.error) {
      expect(state().localVersion).toBe('1');
      expect(host.logs.some((l) => l.startsWith('Erro fatal na atualização após '))).toBe(true);
      // "Tentar Novamente" once the server behaves brings everything in and records the version.
      host.faults.clear();
      await run(updater, (u) => u.startUpdateRun(true));
      expect(recordedVersion(host)).toBe('2');
      expect(state().errorText).toBeNull();
      for (const file of v2Manifest.files) expect(host.read(file.path)).toEqual(host.served.get(file.path));
    }
  });

  it('12 of 50 files failing for good fails the run, naming the count and the first reason', async () => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '1', manyFiles(50));
    for (const file of manifest.files.slice(0, 12)) host.served.delete(file.path);
    await run(updater);
    expect(state().errorText).toBe(
      'Não foi possível atualizar 12 arquivos de 50. Primeira falha: data/f000.pck: o servidor de arquivos respondeu com o código 404.',
    );
    expect(state().running).toBe(false);
    expect(host.logs).toContain('Lote concluído: 38 sucesso, 12 falhas de 50 total');
    expect(host.logs).toContain('Muitos arquivos falharam no download: 12 de 50');
    expect(recordedVersion(host)).toBeUndefined();
  });

  it('disk short: refused before the first byte, with the sizes in the error box', async () => {
    const { host, updater, state } = setup();
    publish(host, '1', manyFiles(3, 1000));
    host.freeSpace = 2500;
    await run(updater);
    expect(state().errorText).toBe(
      'Espaço em disco insuficiente: a atualização precisa de 2.93 KB e há 2.44 KB livres no disco da pasta do jogo.',
    );
    expect(host.callsOf('download_verified')).toHaveLength(0);
    expect(host.callsOf('patch_file')).toHaveLength(0);
    expect(recordedVersion(host)).toBeUndefined();
  });

  it('a write that finds the disk full stops the run at once, without retrying the files', async () => {
    const { host, updater, state } = setup();
    publish(host, '1', manyFiles(3));
    host.diskFull = true;
    await run(updater);
    expect(state().errorText).toBe(
      'Espaço em disco insuficiente para continuar a atualização. Libere espaço no disco da pasta do jogo e clique em Tentar Novamente.',
    );
    expect(host.callsOf('download_verified')).toHaveLength(3);
    expect(host.logs.some((l) => l.startsWith('Tentativa 2/10'))).toBe(false);
    expect(recordedVersion(host)).toBeUndefined();
  });

  const refused = 'Manifesto recusado: o manifesto não veio assinado';
  it.each([
    ['an invalid manifest', 'Manifesto inválido: tamanho inválido (-5) em data/f000.pck', null],
    ['a manifest the host refuses', refused, { status: 200, text: null, refused }],
  ])('%s shows the error box and nothing is written or recorded', async (_name, text, hostAnswer) => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '2', manyFiles(2));
    host.manifestAnswer = () =>
      Promise.resolve({ url: '', status: 200, headers: {}, data: JSON.stringify({ ...manifest, files: [{ ...manifest.files[0], size: -5 }] }) });
    if (hostAnswer) host.overrides.set('fetch_manifest', () => hostAnswer);
    await run(updater);
    expect(state().errorText).toBe(text);
    expect(state().serverVersionError).toBe(text);
    const writes = ['download_verified', 'patch_file', 'save_file', 'write_file_chunk', 'copy_file', 'remove_file'];
    expect(host.calls.filter((c) => writes.includes(c.cmd))).toEqual([]);
    expect(host.files.size).toBe(0);
  });

  it('waits 3000 x (n - 1) ms before attempt n', async () => {
    const { host, updater } = setup();
    publish(host, '1', { 'a.pck': seededBytes(10, 1) });
    const startedAt: number[] = [];
    host.overrides.set('download_verified', () => {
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

  it('does not count time spent paused against a batch, and keeps the pause with the host', async () => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '1', manyFiles(3));
    const hanging = manifest.files[0]!.path;
    host.overrides.set('download_verified', (args) => {
      if (args.destinationPath === hanging) return new Promise(() => undefined);
      host.write(args.destinationPath as string, host.served.get(args.destinationPath as string)!);
      return null;
    });
    const done = updater.startUpdateRun();
    await vi.advanceTimersByTimeAsync(60000);
    await updater.setDownloadsPaused(true);
    expect(host.downloadControls.paused).toBe(true);
    expect(state().downloadsPaused).toBe(true);
    await vi.advanceTimersByTimeAsync(300000);
    await updater.setDownloadsPaused(false);
    // Ten minutes of the batch's own time come five minutes of pause later.
    await vi.advanceTimersByTimeAsync(600000 - 60000 - 1000);
    expect(host.logs).not.toContain('Timeout no processamento do lote após 10 minutos');
    await vi.advanceTimersByTimeAsync(2000);
    await done;
    expect(host.logs).toContain('Timeout no processamento do lote após 10 minutos');
    expect(state().downloadsPaused).toBe(false);
  });

  it('abandons a batch after 10 minutes, and the run then fails without a record', async () => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '1', manyFiles(10));
    const hanging = manifest.files[0]!.path;
    let startedAt = 0;
    host.overrides.set('download_verified', (args) => {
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
    // The batch's first attempts are one host call, which has not answered: no file of it counts.
    expect(host.logs).toContain('Lote 1/1 concluído. Progresso: 0/10 arquivos, 0 B/100 B');
    expect(state().errorText).toBe(`Não foi possível atualizar 10 arquivos de 10. Primeira falha: ${hanging}: tempo limite do lote esgotado.`);
    expect(recordedVersion(host)).toBeUndefined();
    expect(state().running).toBe(false);
  });

  it('never cuts off a transfer that keeps moving, however long it takes, and stops one that stalls 10 minutes', async () => {
    const { host, updater, state } = setup();
    const manifest = publish(host, '1', manyFiles(2));
    const stalled = manifest.files[1]!.path;
    let stall = false;
    host.overrides.set('download_verified', async (args) => {
      const path = args.destinationPath as string;
      // Thirty minutes of a slow line, a progress event each minute; then one that stops moving.
      for (let minute = 1; minute <= 30; minute++) {
        await new Promise((resolve) => setTimeout(resolve, 60000));
        if (stall && path === stalled && minute > 12) return new Promise(() => undefined);
        updater.onDownloadProgress({ downloaded: minute, total: 30, percentage: (minute / 30) * 100 });
      }
      host.write(path, host.served.get(path)!);
      return null;
    });
    await run(updater);
    expect(host.logs).not.toContain('Timeout no processamento do lote após 10 minutos');
    expect(recordedVersion(host)).toBe('1');
    expect(state().errorText).toBeNull();

    stall = true;
    publish(host, '2', manyFiles(2, 20));
    const done = updater.startUpdateRun();
    // The batch moves while its other file does (30 minutes), and stalls 10 minutes after that.
    await vi.advanceTimersByTimeAsync(30 * 60000 + 600000 - 1000);
    expect(host.logs).not.toContain('Timeout no processamento do lote após 10 minutos');
    await vi.advanceTimersByTimeAsync(2000);
    await done;
    expect(host.logs).toContain('Timeout no processamento do lote após 10 minutos');
    expect(state().errorText).toMatch(/tempo limite do lote esgotado\.$/);
    expect(recordedVersion(host)).toBe('1');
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
    expect(recordedVersion(host)).toBe('1');
  });

  it.each([
    ['the game runs (second answer)', [false, true], { gameRunning: true, blocked: false }],
    ['the game ran at the first answer with an update due', [true, false], { gameRunning: false, blocked: true }],
  ])('does not start when %s, whether it asks or is handed the answers', async (_name, answers, expected) => {
    for (const handed of [false, true]) {
      const { host, updater, state } = setup();
      publish(host, '1', manyFiles(1));
      host.gameProcess = [...answers, false];
      await run(updater, (u) => u.startUpdateRun(false, handed ? u.askRunQuestions() : undefined));
      expect(state()).toMatchObject({ ...expected, running: false, startTime: 0 });
      expect(host.callsOf('check_game_process')).toHaveLength(2);
      expect(host.callsOf('download_files_verified')).toHaveLength(0);
    }
  });

  it("a run handed the opening's questions asks neither the game nor the server again", async () => {
    const { host, updater, state } = setup();
    publish(host, '1', manyFiles(2));
    await run(updater, (u) => u.startUpdateRun(false, u.askRunQuestions()));
    expect(state()).toMatchObject({ localVersion: '1', serverVersion: '1', errorText: null });
    expect(host.callsOf('check_game_process')).toHaveLength(2);
    expect(host.callsOf('fetch_manifest')).toHaveLength(1);
    expect(recordedVersion(host)).toBe('1');

    // Up to date now: the next start reads the version record once, and the check compares against it.
    const reads = host.callsOf('read_recorded_version').length;
    await run(updater);
    expect(host.callsOf('read_recorded_version')).toHaveLength(reads + 1);
    expect(host.logs.at(-1)).toMatch(/^Sistema verificado e atualizado em/);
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
  // Installed and recorded as the server has it, then damaged on disk.
  function installed() {
    const { host, updater, state } = setup();
    const files = {
      'a.pck': seededBytes(1000, 1),
      'b.pck': seededBytes(1000, 2),
      'c.pck': seededBytes(5, 3),
      'd.pck': seededBytes(1000, 4),
      'e.pck': seededBytes(40, 5),
    };
    const manifest = publish(host, '1', files, 100);
    manifest.files[4]!.chunks = []; // e.pck has no chunk list
    for (const [path, bytes] of Object.entries(files)) host.write(path, bytes);
    recordVersion(host, manifest);
    return { host, updater, state, files };
  }

  it('full verification repairs every file that differs in any way, and says so', async () => {
    const { host, updater, state, files } = installed();
    host.write('a.pck', withChangedChunks(files['a.pck'], 100, [0, 1, 2, 3, 4]));
    host.write('b.pck', withChangedChunks(files['b.pck'], 100, [6]));
    host.files.delete(`${PROJECT_DIR}/c.pck`);
    host.write('e.pck', seededBytes(40, 99));
    await run(updater, (u) => u.startFullVerification());
    for (const [path, bytes] of Object.entries(files)) expect(host.read(path), path).toEqual(bytes);
    // 1 chunk of 10 wrong is patched (its range only); the others come whole, with nothing removed first.
    expect(host.callsOf('patch_file').map((a) => a.path)).toEqual(['b.pck']);
    expect(host.callsOf('download_verified').map((a) => a.destinationPath).sort()).toEqual(['a.pck', 'c.pck', 'e.pck']);
    expect(host.callsOf('remove_file')).toEqual([]);
    expect(host.callsOf('check_files')).toHaveLength(1);
    expect(state().verificationOutcome).toEqual({ ok: true, text: '5 arquivos verificados, 4 reparados' });
    expect(state().progress).toMatchObject({ completedFiles: 5, totalFiles: 5 });
    expect(state()).toMatchObject({ running: false, totalPercent: 100, checkProgress: null });
    expect(host.logs.at(-1)).toMatch(/^Verificação completa finalizada em \d+\.\d\ds$/);
  });

  it('a full verification stopped during a repair ends after that file, and its status followed the file', async () => {
    const { host, updater, state, files } = installed();
    for (const path of ['a.pck', 'c.pck', 'e.pck']) host.files.delete(`${PROJECT_DIR}/${path}`);
    const seen: { file: string; percent: number; checking: number }[] = [];
    host.overrides.set('download_verified', (args) => {
      const path = args.destinationPath as string;
      const size = args.size as number;
      // Half the file is on disk: the dialog's bar follows it, not the finished chunk checks.
      updater.onDownloadProgress({ downloaded: size / 2, total: size, percentage: 50, file: path, fileDownloaded: size / 2, fileSize: size });
      const s = state();
      seen.push({ file: s.currentFile, percent: s.filePercent, checking: s.progress.verificationProgress.totalChunks });
      updater.stopVerification();
      return host.answer('download_verified', args);
    });
    await run(updater, (u) => u.startFullVerification());
    expect(host.callsOf('download_verified')).toHaveLength(1);
    expect(seen).toEqual([{ file: 'a.pck', percent: 50, checking: 0 }]);
    expect(state().verificationOutcome).toEqual({ ok: false, text: 'Verificação interrompida: 1 arquivos reparados' });
    expect(host.read('a.pck')).toEqual(files['a.pck']);
    expect(state().running).toBe(false);
  });

  it('a patch that fails falls back to a whole download; a file that cannot be repaired is reported', async () => {
    const { host, updater, state, files } = installed();
    host.write('b.pck', withChangedChunks(files['b.pck'], 100, [6]));
    host.write('d.pck', withChangedChunks(files['d.pck'], 100, [2]));
    host.faults.set('b.pck', { status: 500, rangesOnly: true });
    host.faults.set('d.pck', { status: 500 });
    await run(updater, (u) => u.startFullVerification());
    expect(host.read('b.pck')).toEqual(files['b.pck']);
    expect(host.read('d.pck')).toEqual(withChangedChunks(files['d.pck'], 100, [2]));
    expect(state().verificationOutcome).toEqual({
      ok: false,
      text: 'Não foi possível atualizar 1 arquivo de 5. Primeira falha: d.pck: o servidor de arquivos respondeu com o código 500.',
    });
  });

  it('one-file verification checks the selected file and repairs only what differs', async () => {
    const { host, updater, state, files } = installed();
    await run(updater, (u) => u.verifyFile('a.pck'));
    expect(host.callsOf('download_verified')).toHaveLength(0);
    expect(state().verificationOutcome).toEqual({ ok: true, text: '1 arquivos verificados, 0 reparados' });
    host.write('a.pck', withChangedChunks(files['a.pck'], 100, [9]));
    await run(updater, (u) => u.verifyFile('a.pck'));
    expect(host.read('a.pck')).toEqual(files['a.pck']);
    expect(state().verificationOutcome).toEqual({ ok: true, text: '1 arquivos verificados, 1 reparados' });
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
