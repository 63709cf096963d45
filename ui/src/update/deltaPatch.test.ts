import { ManifestService } from './manifestService';
import { API_BASE, FakeHost, PROJECT_DIR, publish, recordVersion, seededBytes } from './testing/fakeHost';
import { Updater } from './updater';

function setup() {
  const host = new FakeHost();
  const updater = new Updater(host, new ManifestService(host, API_BASE));
  return { host, updater };
}

async function run(updater: Updater) {
  const done = updater.startUpdateRun();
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
