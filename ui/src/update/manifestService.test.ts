import { ManifestService } from './manifestService';
import {
  API_BASE,
  FakeHost,
  type HttpResponse,
  PROJECT_DIR,
  publish,
  recordVersion,
  seededBytes,
  withChangedChunks,
} from './testing/fakeHost';
import { sha256Hex } from './hashing';
import type { Manifest } from './types';

function setup() {
  const host = new FakeHost();
  const service = new ManifestService(host, API_BASE);
  return { host, service };
}

const CHUNK = 100;
const tenChunks = seededBytes(10 * CHUNK, 7);

describe('checkUpdates', () => {
  it('examines no file when the versions are equal, even with files missing', async () => {
    const { host, service } = setup();
    const manifest = publish(host, '2.0', { 'a.pck': tenChunks });
    recordVersion(host, manifest);
    const result = await service.checkUpdates();
    expect(result).toEqual({ needsUpdate: false, filesToUpdate: [], currentVersion: '2.0', serverVersion: '2.0' });
    expect(host.callsOf('check_files_exist')).toHaveLength(0);
    expect(host.logs).toContain('Arquivos para atualizar: ');
  });

  it.each([
    ['every file present and recorded', { present: ['a', 'b'], recorded: ['a', 'b'] }, []],
    ['one missing on disk', { present: ['a'], recorded: ['a', 'b'] }, ['b']],
    ['one without a record', { present: ['a', 'b'], recorded: ['a'] }, ['b']],
    ['no record at all', { present: ['a', 'b'], recorded: null }, ['a', 'b']],
  ])('versions differ, %s', async (_name, { present, recorded }, expected) => {
    const { host, service } = setup();
    const manifest = publish(host, '2.0', { a: seededBytes(10, 1), b: seededBytes(10, 2) });
    for (const path of present) host.write(path, host.served.get(path)!);
    if (recorded) recordVersion(host, { version: '1.0', files: manifest.files.filter((f) => recorded.includes(f.path)) });
    const result = await service.checkUpdates();
    expect(result.filesToUpdate).toEqual(expected);
    expect(result.needsUpdate).toBe(expected.length > 0);
    expect(host.callsOf('check_files_exist')).toHaveLength(1);
    if (expected.length === 0) {
      expect(host.logs).toContain('Detectada nova versão mas nenhum arquivo precisa ser atualizado');
    } else {
      expect(host.logs).toContain(`Arquivos para atualizar: ${expected.join(', ')}`);
    }
    if (!recorded) {
      expect(host.logs).toContain(`Verificando a - Existe: true, Hash local: undefined, Hash remoto: ${manifest.files[0]!.hash}`);
    }
  });

  it('refuses a second call while one is under way', async () => {
    const { host, service } = setup();
    publish(host, '2.0', { a: seededBytes(10, 1) });
    const first = service.checkUpdates();
    const second = await service.checkUpdates();
    expect(second).toEqual({ needsUpdate: false, filesToUpdate: [], currentVersion: '0.0.0', serverVersion: '0.0.0' });
    expect((await first).filesToUpdate).toEqual(['a']);
    expect(host.logs).toContain('Verificação já em andamento, ignorando chamada duplicada');
  });
});

describe('checkFileNeedsUpdate', () => {
  it.each([
    ['nothing changed', [], false, 0],
    ['3 of 10 chunks changed is a patch', [1, 4, 9], false, 3],
    ['4 of 10 chunks changed is a full download', [0, 1, 2, 3], true, 0],
  ])('%s', async (_name, changed, full, patched) => {
    const { host, service } = setup();
    const manifest = publish(host, '2.0', { 'a.pck': tenChunks }, CHUNK);
    host.write('a.pck', withChangedChunks(tenChunks, CHUNK, changed));
    const result = await service.checkFileNeedsUpdate(manifest.files[0]!);
    expect(result.needsFullUpdate).toBe(full);
    expect(result.modifiedChunks.map((c) => c.offset)).toEqual(full ? [] : changed.slice(0, patched).map((i) => i * CHUNK));
    if (full) expect(host.logs).toContain('Muitos chunks modificados (4/10), baixando completo');
  });

  it('counts every chunk at or past the end of a short file as modified, with the read errors', async () => {
    const { host, service } = setup();
    const manifest = publish(host, '2.0', { 'a.pck': tenChunks }, CHUNK);
    host.write('a.pck', tenChunks.slice(0, 850));
    const result = await service.checkFileNeedsUpdate(manifest.files[0]!);
    expect(result).toEqual({ needsFullUpdate: false, modifiedChunks: manifest.files[0]!.chunks.slice(8) });
    expect(host.logs).toContain('Erro ao verificar chunk 9: Invalid offset 900 for file size 850');
    expect(host.logs.some((l) => l.startsWith('Chunk 8 modificado (offset=800)\nHash local: '))).toBe(true);
  });

  it('downloads a file whole when it is longer than the manifest says, even with every chunk intact', async () => {
    const { host, service } = setup();
    const manifest = publish(host, '2.0', { 'a.pck': tenChunks }, CHUNK);
    host.write('a.pck', Uint8Array.from([...tenChunks, 1, 2, 3]));
    expect(await service.checkFileNeedsUpdate(manifest.files[0]!)).toEqual({ needsFullUpdate: true, modifiedChunks: [] });
    expect(host.logs).toContain('Arquivo maior que o esperado (1003 de 1000 bytes), baixando completo');
  });

  it('publishes chunk progress and passes a broken entry on with its log line', async () => {
    const { host, service } = setup();
    const manifest = publish(host, '2.0', { 'a.pck': tenChunks }, CHUNK);
    host.write('a.pck', tenChunks);
    const seen: number[] = [];
    const listener = (e: Event) => seen.push((e as CustomEvent).detail.verificationProgress.currentChunk);
    window.addEventListener('updater-progress', listener);
    await service.checkFileNeedsUpdate(manifest.files[0]!);
    window.removeEventListener('updater-progress', listener);
    expect(seen).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);

    const empty = { ...manifest.files[0]!, path: 'e', size: 0, chunks: [] };
    host.write('e', new Uint8Array());
    expect(await service.checkFileNeedsUpdate(empty)).toEqual({ needsFullUpdate: false, modifiedChunks: [] });

    const broken = { ...manifest.files[0]!, chunks: undefined as never };
    await expect(service.checkFileNeedsUpdate(broken)).rejects.toThrow();
    expect(host.logs.some((l) => l.startsWith('Erro ao verificar arquivo: TypeError'))).toBe(true);
  });

  it('publishes progress from the host while a large group of chunks is hashed', async () => {
    const { host, service } = setup();
    const MiB = 1024 * 1024;
    const chunks = Array.from({ length: 20 }, (_, i) => ({ offset: i * MiB, size: MiB, hash: `h${i}`, url: 'u' }));
    const file = { path: 'big.pck', hash: 'h', size: 20 * MiB, downloadUrl: 'u', chunks };
    host.overrides.set('hash_file_chunks', (args) => {
      const asked = args.chunks as [number, number][];
      // The host reports every 100 ms of work; here after each chunk.
      asked.forEach(([offset], i) => host.emit('hash-progress', { path: 'big.pck', done: offset + MiB, total: asked.length * MiB, i }));
      return asked.map(([offset]) => `h${offset / MiB}`);
    });
    const seen: number[] = [];
    const listener = (e: Event) => seen.push((e as CustomEvent).detail.verificationProgress.currentChunk);
    window.addEventListener('updater-progress', listener);
    expect(await service.checkFileNeedsUpdate(file)).toEqual({ needsFullUpdate: false, modifiedChunks: [] });
    window.removeEventListener('updater-progress', listener);
    // 20 from the host's reports during the call, then one per chunk as the digests are compared.
    const oneToTwenty = Array.from({ length: 20 }, (_, i) => i + 1);
    expect(seen).toEqual([...oneToTwenty, ...oneToTwenty]);
  });
});

describe('updateFileChunks', () => {
  it('patches the changed chunks in one host call, fetching only those, and logs each step', async () => {
    const { host, service } = setup();
    const manifest = publish(host, '2.0', { 'dir/a.pck': tenChunks }, CHUNK);
    host.write('dir/a.pck', withChangedChunks(tenChunks, CHUNK, [2, 5]));
    const file = manifest.files[0]!;
    const { modifiedChunks } = await service.checkFileNeedsUpdate(file);
    await service.updateFileChunks(file, modifiedChunks);
    expect(sha256Hex(host.read('dir/a.pck')!)).toBe(file.hash);
    expect(host.rangeBytesServed()).toBe(2 * CHUNK);
    expect(host.requests.map((r) => r.headers.Range)).toEqual(['bytes=200-299', 'bytes=500-599']);
    expect(host.callsOf('patch_file')).toHaveLength(1);
    expect(host.callsOf('patch_file')[0]!.headers).toEqual({ Authorization: 'Bearer token-1' });
    expect(host.logs.filter((l) => l.startsWith('Atualizando chunk: '))).toEqual([
      `Atualizando chunk: offset=200, size=100, hash=${file.chunks[2]!.hash}`,
      `Atualizando chunk: offset=500, size=100, hash=${file.chunks[5]!.hash}`,
    ]);
    expect(host.logs).toContain(`Hash do chunk baixado: ${file.chunks[5]!.hash}`);
    expect(host.logs).toContain(`Hash final do arquivo: ${file.hash}\nHash esperado: ${file.hash}`);
  });

  it.each([
    ['a chunk with the wrong bytes', (host: FakeHost) => host.served.set('a.pck', seededBytes(1000, 99)), 'Hash do chunk não corresponde ao esperado'],
    ['a chunk the server does not have', (host: FakeHost) => host.served.delete('a.pck'), 'HTTP error! status: 404'],
  ])('leaves the installed file untouched on %s', async (_name, breakServer, text) => {
    const { host, service } = setup();
    const manifest = publish(host, '2.0', { 'a.pck': tenChunks }, CHUNK);
    const local = withChangedChunks(tenChunks, CHUNK, [3]);
    host.write('a.pck', local);
    breakServer(host);
    const file = manifest.files[0]!;
    await expect(service.updateFileChunks(file, [file.chunks[3]!])).rejects.toThrow(text);
    expect(host.read('a.pck')).toEqual(local);
    expect(host.logs.some((l) => l.startsWith(`Erro ao atualizar a.pck: Error: ${text}`))).toBe(true);
  });
});

describe('downloadFileInChunks', () => {
  it('joins a download of the same path under way: one host download, both callers get its outcome', async () => {
    const { host, service } = setup();
    const manifest = publish(host, '2.0', { 'a.pck': tenChunks });
    const file = manifest.files[0]!;
    const done: number[] = [];
    const results = await Promise.all([
      service.downloadFileInChunks(file, (p) => done.push(p)),
      service.downloadFileInChunks(file, (p) => done.push(p)),
    ]);
    expect(results).toEqual(['a.pck', 'a.pck']);
    expect(host.callsOf('download_verified')).toEqual([
      {
        url: file.downloadUrl,
        destinationPath: 'a.pck',
        headers: { Authorization: 'Bearer token-1' },
        size: file.size,
        hash: file.hash,
        onProgress: true,
      },
    ]);
    expect(done).toEqual([100]);
    expect(host.logs).toContain('Download já em andamento para a.pck, aguardando...');
    expect(service.activeDownloads.size).toBe(0);

    host.served.delete('a.pck');
    await expect(service.downloadFileInChunks(file)).rejects.toBe('HTTP error: 404 Not Found');
    expect(host.logs).toContain('Erro no download de a.pck: HTTP error: 404 Not Found');
  });
});

describe('getManifest', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // A service whose first manifest request is under way, held until answered: `answers[i]` answers request i.
  async function requestUnderWay() {
    const { host, service } = setup();
    publish(host, '2.0', {});
    const answers: ((r: HttpResponse) => void)[] = [];
    host.manifestAnswer = () => new Promise((resolve) => answers.push(resolve));
    void service.getManifest();
    await vi.advanceTimersByTimeAsync(0);
    const answer = (i: number) =>
      answers[i]!({ url: '', status: 200, headers: {}, data: JSON.stringify({ version: '3.0', files: [] }) });
    return { host, service, answers, answer };
  }

  it('a second call while the first is under way waits 10 x 500 ms, then asks on its own', async () => {
    const { host, service, answers, answer } = await requestUnderWay();
    const second = service.getManifest();
    await vi.advanceTimersByTimeAsync(4999);
    expect(answers).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(answers).toHaveLength(2);
    answer(1);
    expect((await second).version).toBe('3.0');
    expect(host.logs.filter((l) => l.startsWith('Já existe uma solicitação'))).toHaveLength(1);
  });

  it('a second call while the first is under way gets its manifest as soon as the request ends', async () => {
    const { service, answers, answer } = await requestUnderWay();
    let got: Manifest | undefined;
    void service.getManifest().then((m) => (got = m));
    await vi.advanceTimersByTimeAsync(0);
    answer(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(got?.version).toBe('3.0');
    expect(answers).toHaveLength(1);
  });

  it('serves from the cache for 300000 ms from the start of the request', async () => {
    const { host, service } = setup();
    publish(host, '2.0', { a: seededBytes(4, 1) });
    await service.getManifest();
    await vi.advanceTimersByTimeAsync(299999);
    await service.getManifest();
    expect(host.requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await service.getManifest();
    expect(host.requests).toHaveLength(2);
    expect(host.logs).toContain('Usando manifesto em cache (TTL: 5 minutos)');
    expect(host.logs).toContain('Manifesto recebido: versão 2.0, 1 arquivos');
    expect(host.requests[0]!.headers).toEqual({ Authorization: 'Bearer token-1', 'Content-Type': 'application/json' });
  });

  it('after the cache expires, an unchanged manifest is revalidated by its tag and counts as the cached one', async () => {
    const { host, service } = setup();
    publish(host, '2.0', { a: seededBytes(4, 1) });
    const first = await service.getManifest();
    await vi.advanceTimersByTimeAsync(300000);
    const mark = host.logs.length;
    const again = await service.getManifest();
    expect(again).toBe(first);
    expect(host.logs.slice(mark)).toEqual([`Solicitando manifesto do servidor: ${API_BASE}/manifest`, 'Usando manifesto em cache (TTL: 5 minutos)']);
    // The host holds that manifest still, so its files did not cross the bridge again.
    expect(host.callsOf('manifest_files')).toHaveLength(1);
    // ...and the 304 serves for another 5 minutes.
    await vi.advanceTimersByTimeAsync(299999);
    await service.getManifest();
    expect(host.callsOf('fetch_manifest')).toHaveLength(2);

    // A new publication comes whole, and a new page with the host's copy only gets that copy.
    publish(host, '3.0', { a: seededBytes(5, 1) });
    await vi.advanceTimersByTimeAsync(1);
    expect((await service.getManifest()).version).toBe('3.0');
    expect(host.logs).toContain('Manifesto recebido: versão 3.0, 1 arquivos');
    const fresh = new ManifestService(host, API_BASE);
    const mark2 = host.logs.length;
    expect((await fresh.getManifest()).version).toBe('3.0');
    expect(host.logs.slice(mark2)).toContain('Usando manifesto em cache (TTL: 5 minutos)');
  });

  it('holds only the version until a run needs the files, which come in pages; a copy the host let go is asked for again', async () => {
    const { host, service } = setup();
    const files = Object.fromEntries(Array.from({ length: 12001 }, (_, i) => [`f${i}`, seededBytes(1, i)]));
    const manifest = publish(host, '2.0', files);
    expect(await service.getServerVersion()).toBe('2.0');
    expect(host.callsOf('manifest_files')).toHaveLength(0);
    const held = await service.getManifest();
    expect(held.files.map((f) => f.path)).toEqual(manifest.files.map((f) => f.path));
    expect(host.callsOf('manifest_files').map((a) => a.start)).toEqual([0, 5000, 10000]);
    expect(await service.getManifest()).toBe(held);

    service.releaseManifest();
    host.heldManifests.clear();
    const requests = host.requests.length;
    expect((await service.getManifest()).files).toHaveLength(12001);
    expect(host.requests).toHaveLength(requests + 1);
  });

  it.each([
    ['a host failure', () => Promise.reject('error sending request'), 'error sending request'],
    ['a 404 answer', () => Promise.resolve({ url: '', status: 404, headers: {}, data: '' }), 'HTTP error! status: 404'],
  ])('fails on %s with "Erro ao buscar manifesto: ..." and caches nothing', async (_name, answer, message) => {
    const { host, service } = setup();
    host.manifestAnswer = answer;
    await expect(service.getManifest()).rejects.toThrow(`Erro ao buscar manifesto: ${message}`);
    expect(host.logs).toContain(`Erro ao buscar manifesto: ${message}`);
    await vi.advanceTimersByTimeAsync(2000);
    await expect(service.getManifest()).rejects.toThrow();
    expect(host.requests).toHaveLength(2);
  });

  it('asks again for a manifest it could not have after a growing wait, up to a minute, and at once when told to', async () => {
    const { host, service } = setup();
    publish(host, '2.0', {});
    host.manifestAnswer = () => Promise.resolve({ url: '', status: 503, headers: {}, data: '' });
    const askedAt: number[] = [];
    const start = Date.now();
    const request = host.httpRequest.bind(host);
    host.httpRequest = (r) => {
      askedAt.push((Date.now() - start) / 1000);
      return request(r);
    };
    // The home screen's watch: every 2 s, for 4 minutes; each call in the wait fails as the last did.
    for (let t = 0; t < 240; t += 2) {
      await expect(service.getManifest()).rejects.toThrow('Erro ao buscar manifesto: HTTP error! status: 503');
      await vi.advanceTimersByTimeAsync(2000);
    }
    expect(askedAt).toEqual([0, 2, 6, 14, 30, 62, 122, 182]);
    expect(host.logs.filter((l) => l.startsWith('Erro ao buscar manifesto'))).toHaveLength(askedAt.length);

    service.retryNow();
    await expect(service.getManifest()).rejects.toThrow();
    expect(askedAt).toHaveLength(9);
    // Once the server answers again, the next failure starts with the short wait.
    host.manifestAnswer = null;
    await vi.advanceTimersByTimeAsync(60000);
    expect((await service.getManifest()).version).toBe('2.0');
  });
});

describe('manifest check', () => {
  const good = () => {
    const host = new FakeHost();
    return publish(host, '2.0', { 'a.pck': seededBytes(250, 1), 'b.pck': seededBytes(0, 2) }, CHUNK);
  };
  type Breaker = (m: { files: Record<string, unknown>[] }) => void;
  const file = (m: { files: Record<string, unknown>[] }) => m.files[0]!;
  const chunks = (m: { files: Record<string, unknown>[] }) => file(m).chunks as Record<string, unknown>[];
  it.each<[string, Breaker, string]>([
    ['a negative size', (m) => (file(m).size = -1), 'tamanho inválido (-1) em a.pck'],
    ['a fractional size', (m) => (file(m).size = 1.5), 'tamanho inválido (1.5) em a.pck'],
    ['a size of 10^18', (m) => (file(m).size = 1e18), 'tamanho inválido (1000000000000000000) em a.pck'],
    ['a size given as text', (m) => (file(m).size = '250'), 'tamanho inválido ("250") em a.pck'],
    ['a hash that is not 64 hex digits', (m) => (file(m).hash = 'abc'), 'hash inválido em a.pck'],
    ['an upper-case hash', (m) => (file(m).hash = (file(m).hash as string).toUpperCase()), 'hash inválido em a.pck'],
    ['chunks that stop short of the size', (m) => chunks(m).pop(), 'lista de chunks não corresponde ao tamanho em a.pck'],
    ['a chunk that overlaps the next', (m) => (chunks(m)[1]!.size = 101), 'lista de chunks não corresponde ao tamanho em a.pck'],
    ['an empty chunk', (m) => (chunks(m)[1]!.size = 0), 'lista de chunks não corresponde ao tamanho em a.pck'],
    ['a gap between chunks', (m) => (chunks(m)[1]!.offset = 101), 'lista de chunks não corresponde ao tamanho em a.pck'],
    ['a bad chunk hash', (m) => (chunks(m)[2]!.hash = 'x'.repeat(64)), 'hash de chunk inválido em a.pck'],
    ['a line break in a path', (m) => (file(m).path = 'a.pck\n[x] forged'), 'caractere de controle no caminho "a.pck\\n[x] forged"'],
    ['no chunk list', (m) => delete file(m).chunks, 'lista de chunks ausente em a.pck'],
  ])('refuses %s before anything is written', async (_name, breakIt, reason) => {
    const { host, service } = setup();
    const manifest = JSON.parse(JSON.stringify(good())) as { files: Record<string, unknown>[] };
    breakIt(manifest);
    host.manifestAnswer = () => Promise.resolve({ url: '', status: 200, headers: {}, data: JSON.stringify(manifest) });
    await expect(service.getManifest()).rejects.toMatchObject({ reason: `Manifesto inválido: ${reason}`, invalid: true });
    expect(host.logs.at(-1)).toBe(`Erro ao buscar manifesto: Manifesto inválido: ${reason}`);
    expect(service.manifestCache.data).toBeNull();
  });

  it('accepts chunks of differing sizes that tile the file, as a publisher cutting by content makes them', async () => {
    const { host, service } = setup();
    const manifest = good();
    const [first, second] = manifest.files[0]!.chunks;
    first!.size = 130;
    second!.offset = 130;
    second!.size = 70;
    host.manifest = manifest;
    await expect(service.getManifest()).resolves.toMatchObject(manifest);
  });

  it('accepts an empty chunk list and an empty file', async () => {
    const { host, service } = setup();
    const manifest = good();
    manifest.files[0]!.chunks = [];
    host.manifest = manifest;
    await expect(service.getManifest()).resolves.toMatchObject(manifest);
  });
});

describe('paths that could leave the installation', () => {
  it.each(['/etc/passwd', '\\\\server\\share\\x', 'C:\\Windows\\x.dll', 'c:x', '../x', 'a/../../x', 'a\\..\\x', ''])(
    'skips %j and logs why',
    async (path) => {
      const { host, service } = setup();
      const manifest = publish(host, '2.0', { 'ok.pck': seededBytes(10, 1) });
      manifest.files.push({ ...manifest.files[0]!, path });
      const received = await service.getManifest();
      expect(received.files.map((f) => f.path)).toEqual(['ok.pck']);
      expect(host.logs.some((l) => l.startsWith('Arquivo do manifesto ignorado ('))).toBe(true);
      await expect(service.downloadFileInChunks({ ...manifest.files[0]!, path })).rejects.toThrow('Caminho recusado');
      expect(host.callsOf('download_file_streaming')).toHaveLength(0);
    },
  );
});

describe('version record', () => {
  it('records each path with the manifest hash, two-space JSON, and nothing for a manifest without files', async () => {
    const { host, service } = setup();
    await service.saveLocalVersion({ id: 'none', version: '2.0', files: [] });
    expect(host.callsOf('save_version_record')).toHaveLength(0);
    const manifest = publish(host, '2.0', { b: seededBytes(3, 1), a: seededBytes(3, 2) });
    await service.saveLocalVersion(await service.getManifest());
    // The host writes it from the manifest it holds: the record does not cross the bridge.
    expect(host.callsOf('save_version_record')).toHaveLength(1);
    expect(host.callsOf('save_file')).toHaveLength(0);
    const text = new TextDecoder().decode(host.read(`${PROJECT_DIR}/.appconfig/version.json`));
    expect(text).toBe(JSON.stringify({ version: '2.0', files: { b: manifest.files[0]!.hash, a: manifest.files[1]!.hash } }, null, 2));
    expect(await service.getCurrentVersion()).toBe('2.0');
    host.write(`${PROJECT_DIR}/.appconfig/version.json`, new TextEncoder().encode('{broken'));
    expect(await service.loadLocalVersion()).toEqual({ version: '0.0.0', files: {} });
  });

  it("asks the record's path once, and again after a failed answer", async () => {
    const { host, service } = setup();
    recordVersion(host, publish(host, '2.0', { a: seededBytes(3, 1) }));
    host.overrides.set('get_version_path', () => {
      throw new Error('host busy');
    });
    expect(await service.getCurrentVersion()).toBe('0.0.0');
    host.overrides.delete('get_version_path');
    expect(await service.getCurrentVersion()).toBe('2.0');
    expect(await service.getCurrentVersion()).toBe('2.0');
    expect(host.callsOf('get_version_path')).toHaveLength(2);
  });
});
