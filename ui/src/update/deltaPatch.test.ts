import { ManifestService } from './manifestService';
import { API_BASE, FakeHost, PROJECT_DIR, publish, recordVersion, seededBytes, withChangedChunks } from './testing/fakeHost';
import { Updater } from './updater';

function setup() {
  const host = new FakeHost();
  const updater = new Updater(host, new ManifestService(host, API_BASE));
  return { host, updater };
}

async function run(updater: Updater, start: (u: Updater) => Promise<void> = (u) => u.startUpdateRun()) {
  const done = start(updater);
  await vi.runAllTimersAsync();
  await done;
}

function recordedVersion(host: FakeHost): string | undefined {
  const bytes = host.read(`${PROJECT_DIR}/.appconfig/version.json`);
  return bytes ? (JSON.parse(new TextDecoder().decode(bytes)) as { version: string }).version : undefined;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('patch from the installation', () => {
  it('rebuilds an indexed file that differs, copies a moved one, and downloads only the rest', async () => {
    const { host, updater } = setup();
    const old = publish(host, '1', { 'a.pck': seededBytes(1000, 1), 'old/b.pck': seededBytes(500, 2) });
    for (const file of old.files) host.write(file.path, host.served.get(file.path)!);
    recordVersion(host, old);

    const next = publish(host, '2', { 'a.pck': seededBytes(1000, 3), 'new/b.pck': seededBytes(500, 2), 'c.pck': seededBytes(300, 4) });
    next.files[0]!.index = { url: 'http://127.0.0.1:9/files/a.pck.cdcidx', size: 40, hash: 'f'.repeat(64) };
    await run(updater);

    const calls = host.callsOf('patch_file_delta');
    expect(calls.map((c) => [c.path, c.source])).toEqual([
      ['a.pck', 'a.pck'],
      ['new/b.pck', 'old/b.pck'],
    ]);
    expect(calls[0]!.index).toEqual(next.files[0]!.index);
    expect(calls[1]!.index).toBeNull();
    // Only the new file travels whole; both others are in place, and the version is recorded at the end.
    expect(host.callsOf('download_files_verified').flatMap((c) => (c.files as { destinationPath: string }[]).map((f) => f.destinationPath))).toEqual(['c.pck']);
    for (const file of next.files) expect(host.read(file.path)).toEqual(host.served.get(file.path));
    expect(host.logs).toContain('Verificação completa: 1 arquivos precisam de download (300 B)');
    expect(recordedVersion(host)).toBe('2');
  });

  it('leaves a file the host cannot rebuild to the usual roads', async () => {
    const { host, updater } = setup();
    const old = publish(host, '1', { 'a.pck': seededBytes(1000, 1) });
    host.write('a.pck', host.served.get('a.pck')!);
    recordVersion(host, old);
    const next = publish(host, '2', { 'a.pck': seededBytes(1000, 3) });
    next.files[0]!.index = { url: 'http://127.0.0.1:9/files/a.pck.cdcidx', size: 40, hash: 'f'.repeat(64) };
    host.overrides.set('patch_file_delta', () => ({ localBytes: 0, networkBytes: 0, indexBytes: 0, requests: 0, error: 'Hash do índice não corresponde ao manifesto' }));
    await run(updater);
    expect(host.callsOf('patch_file_delta')).toHaveLength(1);
    expect(host.callsOf('download_files_verified')).toHaveLength(1);
    expect(host.read('a.pck')).toEqual(host.served.get('a.pck'));
    expect(recordedVersion(host)).toBe('2');
  });
});

describe('the verification\'s repair', () => {
  // Installed and recorded as the server has it, every file but d.pck with an index, then damaged on disk.
  function installed() {
    const { host, updater } = setup();
    const files = { 'a.pck': seededBytes(1000, 1), 'b.pck': seededBytes(1000, 2), 'c.pck': seededBytes(1000, 3), 'd.pck': seededBytes(1000, 4) };
    const manifest = publish(host, '1', files, 100);
    for (const file of manifest.files.slice(0, 3)) file.index = { url: `http://127.0.0.1:9/files/${file.path}.cdcidx`, size: 40, hash: 'f'.repeat(64) };
    for (const [path, bytes] of Object.entries(files)) host.write(path, bytes);
    recordVersion(host, manifest);
    return { host, updater, files, state: () => updater.store.getState() };
  }

  it('rebuilds an installed file with an index first, and falls back to the patch or the whole file as the run does', async () => {
    const { host, updater, files, state } = installed();
    host.write('a.pck', withChangedChunks(files['a.pck'], 100, [0, 1, 2, 3, 4]));
    host.write('b.pck', withChangedChunks(files['b.pck'], 100, [6]));
    host.files.delete(`${PROJECT_DIR}/c.pck`);
    host.write('d.pck', withChangedChunks(files['d.pck'], 100, [0, 1, 2, 3, 4]));
    const fallback = { localBytes: 0, networkBytes: 0, indexBytes: 0, requests: 0, error: 'Hash do índice não corresponde ao manifesto' };
    host.overrides.set('patch_file_delta', (args) => (args.path === 'b.pck' ? fallback : host.answer('patch_file_delta', args)));
    await run(updater, (u) => u.startFullVerification());

    for (const [path, bytes] of Object.entries(files)) expect(host.read(path), path).toEqual(bytes);
    // Only present files with an index take the road, each rebuilt from itself.
    expect(host.callsOf('patch_file_delta').map((c) => [c.path, c.source])).toEqual([
      ['a.pck', 'a.pck'],
      ['b.pck', 'b.pck'],
    ]);
    expect(host.callsOf('patch_file').map((c) => c.path)).toEqual(['b.pck']);
    expect(host.callsOf('download_verified').map((c) => c.destinationPath).sort()).toEqual(['c.pck', 'd.pck']);
    expect(state().verificationOutcome).toEqual({ ok: true, text: '4 arquivos verificados, 4 reparados' });
  });

  it('the one-file verification takes the same road, and its figures count the file', async () => {
    const { host, updater, files, state } = installed();
    host.write('a.pck', withChangedChunks(files['a.pck'], 100, [9]));
    await run(updater, (u) => u.verifyFile('a.pck'));
    expect(host.read('a.pck')).toEqual(files['a.pck']);
    expect(host.callsOf('patch_file_delta')).toHaveLength(1);
    expect(host.callsOf('patch_file')).toEqual([]);
    expect(state().progress).toMatchObject({ downloadedBytes: 1000, totalBytesDownloaded: 1000 });
    expect(state().verificationOutcome).toEqual({ ok: true, text: '1 arquivos verificados, 1 reparados' });
  });
});
