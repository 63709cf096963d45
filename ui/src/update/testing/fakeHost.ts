// An in-memory host for the update client's tests: a file tree under /game, a file server that
// honours Range, the commands the client uses with the hosts' error texts, and a record of every call.
import type { CommandArgs, CommandName, CommandResult } from '@/bridge';
import { sha256Hex } from '../hashing';
import type { HostPorts } from '../ports';
import { unsafePathReason } from '../safePath';
import { manifestProblem } from './manifestCheck';
import type { ChunkEntry, FileEntry, Manifest } from '../types';

export const PROJECT_DIR = '/game';
export const FILE_SERVER = 'http://127.0.0.1:9/files';
export const API_BASE = 'http://127.0.0.1:9/api';
const NOT_FOUND = 'No such file or directory (os error 2)';

type Handler = (args: Record<string, unknown>) => unknown;

/** A request to the fake servers (the API's manifest address and the file server), and its answer. */
export interface HttpRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
}

export interface HttpResponse {
  url: string;
  status: number;
  headers: Record<string, string>;
  data: unknown;
}

/** How the file server misbehaves for one path: a status `times` times (forever when absent), or wrong bytes. */
export interface Fault {
  status?: number;
  times?: number;
  /** The right size with one byte changed, on every request. */
  wrongBytes?: boolean;
  /** Only range (chunk) requests misbehave. */
  rangesOnly?: boolean;
}

const REASONS: Record<number, string> = { 404: 'Not Found', 500: 'Internal Server Error', 503: 'Service Unavailable' };

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export class FakeHost implements HostPorts {
  readonly files = new Map<string, Uint8Array>();
  /** The server's copy of each file, by path relative to the installation. */
  readonly served = new Map<string, Uint8Array>();
  readonly logs: string[] = [];
  readonly calls: Call[] = [];
  readonly requests: HttpRequest[] = [];
  manifest: Manifest | null = null;
  /** Answers for the manifest request; a string is sent as the body, a number as the status. */
  manifestAnswer: (() => Promise<HttpResponse>) | null = null;
  /** The host's copy of the manifest accepted last, kept for revalidation. */
  manifestCopy: { url: string; etag: string; text: string } | null = null;
  /** The manifests the host read and holds for the page, by id. */
  readonly heldManifests = new Map<string, Manifest>();
  gameProcess: boolean[] = [];
  /** accounts.json as load_from_file returns it; null while it does not exist (read as "[]"). */
  accountsText: string | null = null;
  tokenValue: string | null = 'token-1';
  /** Misbehaviour of the file server per path (relative to the installation). */
  readonly faults = new Map<string, Fault>();
  /** What get_free_space answers. */
  freeSpace = 1e12;
  /** What get_download_controls answers; the set_ commands change it. */
  downloadControls = { bytesPerSecond: 0, paused: false };
  /** When set, every write of a game file fails as the host does on a full disk. */
  diskFull = false;
  /** Per command: replaces the built-in behaviour (throw a string to fail like the host). */
  readonly overrides = new Map<string, Handler>();

  readonly listeners = new Map<string, Set<(payload: unknown) => void>>();

  listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler);
    this.listeners.set(event, set);
    return Promise.resolve(() => set.delete(handler));
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.listeners.get(event) ?? []) handler(payload);
  }

  token(): string | null {
    return this.tokenValue;
  }

  resolve(path: string): string {
    return path.startsWith('/') ? path : `${PROJECT_DIR}/${path}`;
  }

  write(path: string, bytes: Uint8Array): void {
    this.files.set(this.resolve(path), bytes);
  }

  read(path: string): Uint8Array | undefined {
    return this.files.get(this.resolve(path));
  }

  callsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  invoke<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
    const plain = args as Record<string, unknown>;
    this.calls.push({ cmd, args: plain });
    const handler = this.overrides.get(cmd) ?? ((a: Record<string, unknown>) => this.answer(cmd, a));
    return Promise.resolve().then(() => handler(plain)) as Promise<CommandResult<K>>;
  }

  private file(path: string): Uint8Array {
    const bytes = this.read(path);
    if (!bytes) throw NOT_FOUND;
    return bytes;
  }

  /** The default answer to a command, as the overrides can fall back on. */
  answer(cmd: string, a: Record<string, unknown>): unknown {
    const path = a.path as string;
    switch (cmd) {
      case 'log_message':
        this.logs.push(a.message as string);
        return null;
      case 'log_messages':
        this.logs.push(...(a.messages as string[]));
        return null;
      case 'get_project_dir':
        return PROJECT_DIR;
      case 'get_version_path':
        return `${PROJECT_DIR}/.appconfig/version.json`;
      case 'ensure_version_dir':
        return null;
      case 'read_version_file':
        return new TextDecoder().decode(this.file(path));
      case 'read_recorded_version': {
        const record: unknown = JSON.parse(new TextDecoder().decode(this.file(path)));
        const version = (record as { version?: unknown } | null)?.version;
        if (typeof record !== 'object' || typeof version !== 'string') throw 'Registro de versão sem versão';
        return version;
      }
      case 'manifest_files': {
        const held = this.heldManifests.get(a.id as string);
        if (!held) throw 'Manifesto não está mais disponível no host';
        const start = a.start as number;
        return held.files.slice(start, start + Math.min(a.count as number, 10000));
      }
      case 'save_version_record': {
        const held = this.heldManifests.get(a.id as string);
        if (!held) throw 'Manifesto não está mais disponível no host';
        const files = new Map<string, string>();
        for (const file of held.files) files.set(file.path, file.hash);
        if (files.size === 0) return null;
        const record = { version: held.version, files: Object.fromEntries(files) };
        this.write(path, new TextEncoder().encode(JSON.stringify(record, null, 2)));
        return null;
      }
      case 'save_file':
        this.write(path, Uint8Array.from(a.data as number[]));
        return null;
      case 'check_file_exists':
        return this.files.has(this.resolve(path));
      case 'check_files_exist':
        return (a.paths as string[]).map((p) => this.files.has(this.resolve(p)));
      case 'get_file_size':
        return this.file(path).length;
      case 'hash_file':
        return sha256Hex(this.file(path));
      case 'hash_file_chunks':
        return (a.chunks as [number, number][]).map(([offset, size]) => this.hashChunk(path, offset, size));
      case 'copy_file':
        this.write(a.to as string, this.file(a.from as string).slice());
        return null;
      case 'rename_file': {
        const bytes = this.read(a.from as string);
        if (!bytes) throw `Arquivo de origem não existe: ${a.from as string}`;
        this.files.delete(this.resolve(a.from as string));
        this.write(a.to as string, bytes);
        return null;
      }
      case 'remove_file':
        if (!this.files.delete(this.resolve(path))) throw `Erro ao remover arquivo: ${NOT_FOUND}`;
        return null;
      case 'write_file_chunk': {
        const old = this.read(path) ?? new Uint8Array();
        const data = a.data as number[];
        const offset = a.offset as number;
        const next = new Uint8Array(Math.max(old.length, offset + data.length));
        next.set(old);
        next.set(data, offset);
        this.write(path, next);
        return null;
      }
      case 'get_free_space':
        return this.freeSpace;
      case 'get_download_controls':
        return { ...this.downloadControls };
      case 'set_download_limit':
        this.downloadControls.bytesPerSecond = a.bytesPerSecond as number;
        return null;
      case 'set_downloads_paused':
        this.downloadControls.paused = a.paused as boolean;
        return null;
      case 'fetch_manifest':
        return this.fetchManifest(a);
      case 'check_files':
        return (a.files as { path: string; hash: string; chunks: [number, number, string][] }[]).map((f) => this.checkFile(f));
      case 'download_verified': {
        const dest = a.destinationPath as string;
        const bytes = this.serve(a.url as string, false);
        if (typeof bytes === 'number') throw `HTTP error: ${bytes} ${REASONS[bytes] ?? '<unknown status code>'}`;
        if (this.diskFull) throw `Espaço em disco insuficiente para gravar ${dest}.part: No space left on device (os error 28)`;
        if (bytes.length !== a.size) throw `Tamanho do arquivo baixado (${bytes.length}) não corresponde ao esperado (${a.size as number})`;
        const digest = sha256Hex(bytes);
        if (digest !== a.hash) {
          throw `Hash do arquivo baixado não corresponde ao esperado. Esperado: ${a.hash as string}, Recebido: ${digest}`;
        }
        this.write(dest, bytes.slice());
        return null;
      }
      case 'download_files_verified':
        // As the host does: each file as download_verified would fetch it (its overrides and faults
        // included), all at once, each answer in order.
        return Promise.all(
          (a.files as Record<string, unknown>[]).map((file) =>
            this.invoke('download_verified', {
              url: file.url as string,
              destinationPath: file.destinationPath as string,
              headers: a.headers,
              size: file.size as number,
              hash: file.hash as string,
              onProgress: a.onProgress as boolean,
            }).then(
              () => null,
              (error: unknown) => String(error),
            ),
          ),
        );
      case 'patch_file':
        return this.patchFile(a);
      case 'patch_file_delta':
        return this.patchFileDelta(a);
      case 'download_file_streaming': {
        const url = a.url as string;
        const bytes = this.served.get(url.slice(FILE_SERVER.length + 1));
        if (!bytes) throw 'HTTP error: 404 Not Found';
        this.write(a.destinationPath as string, bytes.slice());
        return null;
      }
      case 'load_from_file':
        // The host answers an empty list while no account file exists.
        return this.accountsText ?? '[]';
      case 'save_to_file': {
        const list = this.accountsText ? (JSON.parse(this.accountsText) as unknown[]) : [];
        list.push(JSON.parse(a.newAccount as string));
        this.accountsText = JSON.stringify(list, null, 2);
        return null;
      }
      case 'update_accounts':
        this.accountsText = JSON.stringify(JSON.parse(a.accounts as string), null, 2);
        return null;
      case 'play_game':
      case 'execute_game':
        return null;
      case 'check_game_process':
        return this.gameProcess.length > 1 ? this.gameProcess.shift() : (this.gameProcess[0] ?? false);
      default:
        throw `command ${cmd} not found`;
    }
  }

  /** The body the file server sends for a path, or the status it answers with. */
  private serve(url: string, range: boolean): Uint8Array | number {
    const path = url.slice(FILE_SERVER.length + 1);
    const fault = this.faults.get(path);
    if (fault && (!fault.rangesOnly || range)) {
      if (fault.status !== undefined && (fault.times === undefined || fault.times > 0)) {
        if (fault.times !== undefined) fault.times -= 1;
        return fault.status;
      }
      const bytes = this.served.get(path);
      if (fault.wrongBytes && bytes && bytes.length > 0) {
        const wrong = bytes.slice();
        wrong[wrong.length - 1] = wrong[wrong.length - 1]! ^ 0xff;
        return wrong;
      }
    }
    return this.served.get(path) ?? 404;
  }

  private checkFile(f: { path: string; hash: string; chunks: [number, number, string][] }) {
    const bytes = this.read(f.path);
    if (!bytes) return { exists: false, size: null, hash: null, modified: [] };
    const modified: ({ index: number; hash: string } | { index: number; error: string })[] = [];
    f.chunks.forEach(([offset, size, hash], index) => {
      const got = this.hashChunk(f.path, offset, size);
      if (typeof got !== 'string') modified.push({ index, error: got.error });
      else if (got !== hash) modified.push({ index, hash: got });
    });
    return { exists: true, size: bytes.length, hash: sha256Hex(bytes), modified };
  }

  /**
   * The delta road as the tests need it: a source with the file's content is copied; with an index the
   * served copy is taken (its bytes all counted as fetched); otherwise the host's "costs less" refusal.
   */
  private patchFileDelta(a: Record<string, unknown>) {
    const report = (error: string | null, localBytes = 0, networkBytes = 0) => ({ localBytes, networkBytes, indexBytes: 0, requests: 0, error });
    const source = this.read(a.source as string);
    if (!source) return report(`Erro ao ler ${a.source as string}: ${NOT_FOUND}`);
    if (source.length === a.size && sha256Hex(source) === a.hash) {
      this.write(a.path as string, source.slice());
      return report(null, source.length);
    }
    const served = this.served.get((a.url as string).slice(FILE_SERVER.length + 1));
    if (a.index === null || !served || sha256Hex(served) !== a.hash) return report('baixar o arquivo completo custa menos');
    this.write(a.path as string, served.slice());
    return report(null, 0, served.length);
  }

  private patchFile(a: Record<string, unknown>) {
    const path = a.path as string;
    const received: string[] = [];
    const answer = (error: string | null, finalHash: string | null = null) => ({ chunks: received, finalHash, error });
    const original = this.read(path);
    if (!original) return answer(`Failed to open file ${path}: ${NOT_FOUND}`);
    if (this.diskFull) return answer(`Espaço em disco insuficiente para gravar ${path}.patch: No space left on device (os error 28)`);
    const copy = new Uint8Array(a.size as number);
    copy.set(original.subarray(0, copy.length));
    for (const [offset, size, hash, url] of a.chunks as [number, number, string, string][]) {
      this.requests.push({ method: 'GET', url, headers: { Range: `bytes=${offset}-${offset + size - 1}` } });
      const body = this.serve(url, true);
      if (typeof body === 'number') return answer(`HTTP error! status: ${body}`);
      const piece = body.subarray(offset, offset + size);
      const digest = sha256Hex(piece);
      received.push(digest);
      if (digest !== hash) return answer(`Hash do chunk não corresponde ao esperado. Esperado: ${hash}, Recebido: ${digest}`);
      copy.set(piece, offset);
    }
    const finalHash = sha256Hex(copy);
    if (finalHash !== a.hash) {
      return answer(`Hash do arquivo atualizado não corresponde ao esperado. Esperado: ${a.hash as string}, Recebido: ${finalHash}`, finalHash);
    }
    this.write(path, copy);
    return answer(null, finalHash);
  }

  /** What hash_file_chunks gives for one chunk: the digest, or the error text read_file_chunk would give. */
  private hashChunk(path: string, offset: number, size: number): string | { error: string } {
    const bytes = this.read(path);
    if (!bytes) return { error: `Failed to open file ${path}: ${NOT_FOUND}` };
    if (offset >= bytes.length) return { error: `Invalid offset ${offset} for file size ${bytes.length}` };
    return sha256Hex(bytes.subarray(offset, Math.min(offset + size, bytes.length)));
  }

  /**
   * As the host without a manifest key: a 2xx answer's body read, checked and held, its copy revalidated
   * with If-None-Match; the page gets what the host answers about it, not the body.
   */
  private async fetchManifest(a: Record<string, unknown>): Promise<unknown> {
    const url = a.url as string;
    const headers = { ...(a.headers as Record<string, string>) };
    const copy = this.manifestCopy?.url === url ? this.manifestCopy : null;
    if (copy) headers['If-None-Match'] = copy.etag;
    const r = await this.httpRequest({ method: 'GET', url, headers });
    if (r.status === 304 && copy) return { ...this.holdManifest(copy.text), status: 200, etag: copy.etag, notModified: true };
    const ok = r.status >= 200 && r.status <= 299;
    const etag = r.headers.etag ?? '';
    if (!ok) return { ...this.holdManifest(null), status: r.status, etag };
    if (etag) this.manifestCopy = { url, etag, text: r.data as string };
    return { ...this.holdManifest(r.data as string), status: r.status, etag, notModified: false };
  }

  private holdManifest(text: string | null): Record<string, unknown> {
    const none = { refused: null, notModified: false, id: null, unreadable: null, version: null, received: 0, problem: null, ignored: [], files: 0 };
    if (text === null) return none;
    const id = sha256Hex(new TextEncoder().encode(text));
    let body: unknown;
    try {
      body = JSON.parse(text);
    } catch (error) {
      return { ...none, id, unreadable: (error as Error).message };
    }
    const entries = (body as { files?: unknown } | null)?.files;
    if (typeof body !== 'object' || body === null || !Array.isArray(entries)) {
      return { ...none, id, unreadable: 'Manifesto inválido: lista de arquivos ausente' };
    }
    const version = (body as { version?: unknown }).version;
    const problem = manifestProblem(body);
    if (problem) return { ...none, id, version, received: entries.length, problem };
    const ignored: [string, string][] = [];
    const files = (entries as FileEntry[]).filter((file) => {
      const reason = unsafePathReason(file.path);
      if (reason) ignored.push([reason, file.path]);
      return !reason;
    });
    this.heldManifests.set(id, { version: version as string, files });
    return { ...none, id, version, received: entries.length, ignored, files: files.length };
  }

  async httpRequest(request: HttpRequest): Promise<HttpResponse> {
    this.requests.push(request);
    await Promise.resolve();
    if (request.url === `${API_BASE}/manifest`) {
      if (this.manifestAnswer) return this.manifestAnswer();
      const data = JSON.stringify(this.manifest);
      // The service's tag: one per publication.
      const etag = `W/"${sha256Hex(new TextEncoder().encode(data)).slice(0, 32)}"`;
      if (request.headers['If-None-Match'] === etag) return { url: request.url, status: 304, headers: { etag }, data: '' };
      return { url: request.url, status: 200, headers: { etag }, data };
    }
    const bytes = this.served.get(request.url.slice(FILE_SERVER.length + 1));
    if (!bytes) return { url: request.url, status: 404, headers: {}, data: [] };
    const range = /^bytes=(\d+)-(\d+)$/.exec(request.headers.Range ?? '');
    const body = range ? bytes.subarray(Number(range[1]), Number(range[2]) + 1) : bytes;
    return { url: request.url, status: range ? 206 : 200, headers: {}, data: Array.from(body) };
  }

  /** Bytes the file server sent for chunk (range) requests. */
  rangeBytesServed(): number {
    return this.requests
      .filter((r) => r.headers.Range)
      .reduce((sum, r) => {
        const m = /^bytes=(\d+)-(\d+)$/.exec(r.headers.Range!)!;
        return sum + Number(m[2]) - Number(m[1]) + 1;
      }, 0);
  }
}

/** Deterministic bytes from a seed (a small linear congruential generator). */
export function seededBytes(size: number, seed: number): Uint8Array {
  const out = new Uint8Array(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i++) {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

/** A manifest entry for `bytes` cut into chunks of `chunkSize`. */
export function fileEntry(path: string, bytes: Uint8Array, chunkSize: number): FileEntry {
  const chunks: ChunkEntry[] = [];
  for (let offset = 0; offset < bytes.length; offset += chunkSize) {
    const piece = bytes.subarray(offset, Math.min(offset + chunkSize, bytes.length));
    chunks.push({ offset, size: piece.length, hash: sha256Hex(piece), url: `${FILE_SERVER}/${path}` });
  }
  return { path, hash: sha256Hex(bytes), size: bytes.length, downloadUrl: `${FILE_SERVER}/${path}`, chunks };
}

/** Puts a server version in place: every file served and listed in the host's manifest. */
export function publish(host: FakeHost, version: string, files: Record<string, Uint8Array>, chunkSize = 100): Manifest {
  const manifest: Manifest = { version, files: [] };
  for (const [path, bytes] of Object.entries(files)) {
    host.served.set(path, bytes);
    manifest.files.push(fileEntry(path, bytes, chunkSize));
  }
  host.manifest = manifest;
  return manifest;
}

/** Writes version.json as a run records it. */
export function recordVersion(host: FakeHost, manifest: Manifest): void {
  const files = Object.fromEntries(manifest.files.map((f) => [f.path, f.hash]));
  host.write(`${PROJECT_DIR}/.appconfig/version.json`, new TextEncoder().encode(JSON.stringify({ version: manifest.version, files }, null, 2)));
}

/** A copy of `bytes` with the given chunks (of `chunkSize`) altered. */
export function withChangedChunks(bytes: Uint8Array, chunkSize: number, chunkIndexes: number[]): Uint8Array {
  const copy = bytes.slice();
  for (const i of chunkIndexes) copy[i * chunkSize] = copy[i * chunkSize]! ^ 0xff;
  return copy;
}
