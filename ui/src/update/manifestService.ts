// Knows what the game installation should hold (the server's manifest) and what it holds (the local
// version record and the files' chunks). Every disk operation is a host command; every step that an
// operator may need is written to the host log.
import type { ChunkHash, FileCheckReport } from '@/bridge';
import { sha256Hex } from './hashing';
import { errorText, hostLog, sleep } from './hostLog';
import type { HostPorts } from './ports';
import { unsafePathReason } from './safePath';
import {
  emptyProgress,
  UPDATER_PROGRESS_EVENT,
  type CheckResult,
  type ChunkEntry,
  type DownloadCallback,
  type FileCheckResult,
  type FileEntry,
  type HeldManifest,
  type ManifestSummary,
  type ProgressRecord,
  type VersionRecord,
} from './types';

export const MANIFEST_CACHE_TTL = 300000;
const MANIFEST_WAIT_ROUNDS = 10;
const MANIFEST_WAIT_MS = 500;
// A manifest that could not be had (refused, expired, unreachable) is asked for again after 2 s, then
// after twice the wait each time, up to a minute, so launchers left open do not fetch it every 2 s.
const MANIFEST_RETRY_FIRST_MS = 2000;
const MANIFEST_RETRY_MAX_MS = 60000;
const FULL_DOWNLOAD_SHARE = 0.3;
// One hash_file_chunks call covers at most this much of a file, so progress keeps moving on big files.
const HASH_GROUP_BYTES = 32 * 1024 * 1024;
const HASH_GROUP_CHUNKS = 512;
// The host reports hashing progress only for work of at least this size.
const HASH_PROGRESS_MIN_BYTES = 16 * 1024 * 1024;

// One check_files call covers at most this many files or bytes, so a long check reports back between calls;
// enough bytes that the host's workers (one per core) have several large archives to hash at once.
const CHECK_GROUP_FILES = 256;
const CHECK_GROUP_BYTES = 16 * 1024 * 1024 * 1024;
// Paths per check_files_exist call while looking for the files to update.
const EXISTS_GROUP_PATHS = 4096;
// Entries per manifest_files call when a run needs the manifest's files.
const FILES_PAGE = 5000;

/** The manifest could not be had; `reason` is what the player is told, `invalid` when the server sent a bad one. */
export class ManifestFetchError extends Error {
  constructor(
    message: string,
    readonly reason: string,
    readonly invalid: boolean,
  ) {
    super(message);
  }
}

class InvalidManifest extends Error {}

/** The failure held back while its wait runs: passed on as it was, not logged again. */
class HeldFailure extends Error {
  constructor(readonly failure: ManifestFetchError) {
    super(failure.message);
  }
}

/** What a file on disk needs to equal its manifest entry. */
export type FileVerdict =
  | { action: 'ok' }
  | { action: 'download'; reason: string }
  | { action: 'patch'; chunks: ChunkEntry[]; currentHash: string | null };

/** Progress of a check: files and bytes examined so far. */
export type CheckProgressSink = (files: number, bytes: number) => void;

function emptyRecord(): VersionRecord {
  return { version: '0.0.0', files: {} };
}

function isSuccess(status: number): boolean {
  return status >= 200 && status <= 299;
}

function ownValue(record: Record<string, string>, key: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined;
}

function assertSafe(path: string): void {
  const reason = unsafePathReason(path);
  if (reason) throw new Error(`Caminho recusado (${reason}): ${path}`);
}

export class ManifestService {
  readonly baseUrl: string;
  /**
   * The last manifest accepted: the host holds it (checked and read) and this service only its version
   * and counts; its files are asked of the host when a run needs them (`getManifest`).
   */
  manifest: ManifestSummary | null = null;
  localVersion: VersionRecord | null = null;
  manifestCache: { data: ManifestSummary | null; timestamp: number } = { data: null, timestamp: 0 };
  /** The files of the held manifest, while a run or verification uses them. */
  private loaded: HeldManifest | null = null;
  /** The last failure to get the manifest, how many came in a row, and when the server may be asked again. */
  private lastFailure: { error: ManifestFetchError; failures: number; retryAt: number } | null = null;
  isManifestLoading = false;
  isUpdating = false;
  readonly activeDownloads = new Map<string, Promise<string>>();
  progress: ProgressRecord = emptyProgress();
  private hashing: { path: string; start: number; n: number; ends: number[]; reported: number } | null = null;
  /** Settles when the manifest request under way ends, whatever its outcome; null while none is. */
  private manifestRequest: Promise<unknown> | null = null;
  private hashProgressListener: Promise<unknown> | null = null;
  private versionPathAsked: Promise<string> | null = null;

  constructor(
    private readonly ports: HostPorts,
    baseUrl: string,
  ) {
    this.baseUrl = baseUrl;
  }

  private log(message: string): Promise<void> {
    return hostLog(this.ports, message);
  }

  private authorization(): string {
    return `Bearer ${this.ports.token() ?? ''}`;
  }

  /**
   * The server's manifest as far as deciding goes: its version and number of files (the cache, the
   * shared request and the wait after a failure apply). Its files stay with the host.
   */
  async getManifestSummary(): Promise<ManifestSummary> {
    try {
      if (this.isManifestLoading) {
        await this.log('Já existe uma solicitação de manifesto em andamento, aguardando...');
        for (let round = 0; round < MANIFEST_WAIT_ROUNDS; round++) {
          if (this.manifest) return this.manifest;
          // A waiter wakes as soon as the request under way ends, not only at its next step.
          await Promise.race([sleep(MANIFEST_WAIT_MS), this.manifestRequest]);
        }
      }
      const startedAt = Date.now();
      if (this.manifestCache.data && startedAt - this.manifestCache.timestamp < MANIFEST_CACHE_TTL) {
        await this.log('Usando manifesto em cache (TTL: 5 minutos)');
        return this.manifestCache.data;
      }
      // After a failure the server is asked again only once its wait has passed; until then every caller
      // (the home screen's watch asks every 2 s) gets the same failure without a request.
      const failed = this.lastFailure;
      if (failed && startedAt < failed.retryAt) throw new HeldFailure(failed.error);
      this.isManifestLoading = true;
      let ended = (): void => undefined;
      this.manifestRequest = new Promise((resolve) => (ended = () => resolve(null)));
      try {
        // Not awaited: the request leaves in this step, not after the work queued behind it.
        void this.log(`Solicitando manifesto do servidor: ${this.baseUrl}/manifest`);
        // The host fetches it, revalidates its own copy with the server (If-None-Match), checks its
        // signature over the exact bytes received (version, serial, expiry), then reads and checks every
        // entry and holds the manifest: what crosses here is what the decision needs, not the entries.
        const answer = await this.ports.invoke('fetch_manifest', {
          url: `${this.baseUrl}/manifest`,
          headers: { Authorization: this.authorization(), 'Content-Type': 'application/json' },
        });
        if (!isSuccess(answer.status)) throw new Error(`HTTP error! status: ${answer.status}`);
        if (answer.refused !== null) throw new InvalidManifest(answer.refused);
        if (answer.unreadable !== null) throw new Error(answer.unreadable);
        if (answer.id === null) throw new InvalidManifest('Manifesto recusado');
        // A revalidation that the server answered 304 counts as the cached manifest, for another TTL.
        await this.log(
          answer.notModified
            ? 'Usando manifesto em cache (TTL: 5 minutos)'
            : `Manifesto recebido: versão ${String(answer.version)}, ${answer.received} arquivos`,
        );
        if (answer.problem !== null) throw new InvalidManifest(`Manifesto inválido: ${answer.problem}`);
        // Entries that could reach outside the installation never get to the rest of the client.
        for (const [reason, path] of answer.ignored) await this.log(`Arquivo do manifesto ignorado (${reason}): ${path}`);
        const summary: ManifestSummary = { id: answer.id, version: String(answer.version), fileCount: answer.files };
        this.manifest = summary;
        this.manifestCache = { data: summary, timestamp: startedAt };
        this.lastFailure = null;
        return summary;
      } finally {
        this.isManifestLoading = false;
        this.manifestRequest = null;
        ended();
      }
    } catch (error) {
      if (error instanceof HeldFailure) throw error.failure;
      // A failure the host reports (no answer, a record it cannot write) is logged with its own text: an
      // operator reading the log needs the reason as much as the player on screen.
      const reason = error instanceof Error ? error.message : String(error);
      const text = `Erro ao buscar manifesto: ${reason}`;
      await this.log(text);
      const failure = new ManifestFetchError(text, reason, error instanceof InvalidManifest);
      const failures = (this.lastFailure?.failures ?? 0) + 1;
      const wait = Math.min(MANIFEST_RETRY_FIRST_MS * 2 ** (failures - 1), MANIFEST_RETRY_MAX_MS);
      this.lastFailure = { error: failure, failures, retryAt: Date.now() + wait };
      throw failure;
    }
  }

  /**
   * The manifest with its files, asked of the host a page at a time; kept until `releaseManifest`, so the
   * steps of one run share one copy.
   */
  async getManifest(): Promise<HeldManifest> {
    let summary = await this.getManifestSummary();
    if (this.loaded?.id === summary.id) return this.loaded;
    let files: FileEntry[];
    try {
      files = await this.heldFiles(summary);
    } catch {
      // The host no longer holds it (it took a newer one since): the server is asked again.
      this.manifestCache = { data: null, timestamp: 0 };
      summary = await this.getManifestSummary();
      files = await this.heldFiles(summary);
    }
    this.loaded = { id: summary.id, version: summary.version, files };
    return this.loaded;
  }

  private async heldFiles(summary: ManifestSummary): Promise<FileEntry[]> {
    const files: FileEntry[] = [];
    while (files.length < summary.fileCount) {
      const page = await this.ports.invoke('manifest_files', { id: summary.id, start: files.length, count: FILES_PAGE });
      if (page.length === 0) throw new Error('Manifesto incompleto no host');
      for (const file of page) files.push(file);
    }
    return files;
  }

  /**
   * The run that needed the manifest's files is over: they are the host's again, and of the version
   * record read for it only its version is kept (a record of every file is read again by the next run).
   */
  releaseManifest(): void {
    this.loaded = null;
    if (this.localVersion) this.localVersion = { version: this.localVersion.version, files: {} };
  }

  /**
   * The version record's path: the installation's folder does not move while the launcher runs, so it
   * is asked once, and the record's reads that follow each other at a run's start each take one call.
   */
  private versionPath(): Promise<string> {
    const asked = (this.versionPathAsked ??= this.ports.invoke('get_version_path', {}));
    // A failed answer is not kept: the next read asks again.
    asked.catch(() => {
      if (this.versionPathAsked === asked) this.versionPathAsked = null;
    });
    return asked;
  }

  async loadLocalVersion(): Promise<VersionRecord> {
    let record = emptyRecord();
    try {
      const path = await this.versionPath();
      const text = await this.ports.invoke('read_version_file', { path });
      const parsed: unknown = JSON.parse(text);
      if (typeof parsed === 'object' && parsed !== null && typeof (parsed as VersionRecord).version === 'string') {
        const files = (parsed as VersionRecord).files;
        record = {
          ...(parsed as VersionRecord),
          files: typeof files === 'object' && files !== null ? files : {},
        };
      }
    } catch {
      record = emptyRecord();
    }
    this.localVersion = record;
    return record;
  }

  /**
   * The record's version alone: the host reads the record and answers its `version`, so the version
   * checks (the home screen's watch every 2 s, a run's start) do not carry a record of every file.
   */
  async getCurrentVersion(): Promise<string> {
    try {
      return await this.ports.invoke('read_recorded_version', { path: await this.versionPath() });
    } catch {
      return emptyRecord().version;
    }
  }

  /** The player asked to try again: the next request leaves at once, whatever the wait after a failure. */
  retryNow(): void {
    if (this.lastFailure) this.lastFailure.retryAt = 0;
  }

  async getServerVersion(): Promise<string> {
    return (await this.getManifestSummary()).version;
  }

  /**
   * `knownVersion`: the record's version when the caller read it moments ago (a run's questions). The
   * manifest's files and the whole record are read only when the versions differ.
   */
  async checkUpdates(knownVersion?: string): Promise<CheckResult> {
    await this.log('=== Iniciando verificação de atualizações ===');
    if (this.isUpdating) {
      await this.log('Verificação já em andamento, ignorando chamada duplicada');
      return {
        needsUpdate: false,
        filesToUpdate: [],
        currentVersion: this.localVersion?.version ?? '0.0.0',
        serverVersion: this.manifest?.version ?? '0.0.0',
      };
    }
    this.isUpdating = true;
    try {
      const summary = await this.getManifestSummary();
      const currentVersion = knownVersion ?? (await this.getCurrentVersion());
      const serverVersion = summary.version;
      await this.log(`Versão local: ${currentVersion}, Versão servidor: ${serverVersion}`);
      if (currentVersion === serverVersion) {
        await this.log('Arquivos para atualizar: ');
        return { needsUpdate: false, filesToUpdate: [], currentVersion, serverVersion };
      }
      await this.log('Nova versão detectada, verificando arquivos...');
      const manifest = await this.getManifest();
      // Which files exist is asked beside the whole record's read.
      const present = this.filesExist(manifest.files.map((f) => f.path));
      present.catch(() => null);
      const local = await this.loadLocalVersion();
      const filesToUpdate: string[] = [];
      const absent: string[] = [];
      const exist = await present;
      for (const [i, file] of manifest.files.entries()) {
        const exists = exist[i];
        const recorded = ownValue(local.files, file.path);
        await this.log(
          `Verificando ${file.path} - Existe: ${exists}, Hash local: ${String(recorded)}, Hash remoto: ${file.hash}`,
        );
        if (!exists || recorded !== file.hash) {
          filesToUpdate.push(file.path);
          if (!exists) absent.push(file.path);
          await this.log(`Arquivo ${file.path} precisa ser atualizado`);
        }
      }
      if (filesToUpdate.length === 0) {
        await this.log('Detectada nova versão mas nenhum arquivo precisa ser atualizado');
        return { needsUpdate: false, filesToUpdate, currentVersion, serverVersion };
      }
      await this.log(`Arquivos para atualizar: ${filesToUpdate.join(', ')}`);
      return { needsUpdate: true, filesToUpdate, currentVersion, serverVersion, absent };
    } finally {
      this.isUpdating = false;
    }
  }

  /** Whether each path exists, asked of the host a few thousand paths per call. */
  private async filesExist(paths: string[]): Promise<boolean[]> {
    const answers: boolean[] = [];
    for (let start = 0; start < paths.length; start += EXISTS_GROUP_PATHS) {
      answers.push(...(await this.ports.invoke('check_files_exist', { paths: paths.slice(start, start + EXISTS_GROUP_PATHS) })));
    }
    return answers;
  }

  async saveLocalVersion(manifest: HeldManifest): Promise<void> {
    await (await this.prepareLocalVersion(manifest))();
  }

  /**
   * Everything of saveLocalVersion but the write, done ahead (a run does it while its files download);
   * resolves to the function that writes the record. The host writes the record from the manifest it
   * checked and holds, so the record never crosses the bridge.
   */
  async prepareLocalVersion(manifest: HeldManifest): Promise<() => Promise<void>> {
    if (manifest.files.length === 0) return async () => undefined;
    const path = await this.versionPath();
    await this.ports.invoke('ensure_version_dir', {});
    return async () => {
      await this.ports.invoke('save_version_record', { path, id: manifest.id });
    };
  }

  async checkFileNeedsUpdate(file: FileEntry): Promise<FileCheckResult> {
    try {
      await this.log(`Iniciando verificação de ${file.path}`);
      const chunks = file.chunks;
      const n = chunks.length;
      await this.log(`Verificando ${n} chunks`);
      assertSafe(file.path);
      const modified: ChunkEntry[] = [];
      for (let start = 0; start < n; ) {
        const group = nextHashGroup(chunks, start);
        const digests = await this.hashChunks(file.path, group, start, n);
        for (let j = 0; j < group.length; j++) {
          const i = start + j;
          const chunk = group[j]!;
          const digest = digests[j];
          if (typeof digest === 'string') {
            if (digest !== chunk.hash) {
              modified.push(chunk);
              await this.log(
                `Chunk ${i} modificado (offset=${chunk.offset})\nHash local: ${digest}\nHash remoto: ${chunk.hash}`,
              );
            }
          } else {
            modified.push(chunk);
            await this.log(`Erro ao verificar chunk ${i}: ${digest?.error ?? 'sem resposta'}`);
          }
          this.updateProgress({
            verificationProgress: { currentChunk: i + 1, totalChunks: n, region: 'Verificando chunks' },
          });
        }
        start += group.length;
      }
      if (modified.length > FULL_DOWNLOAD_SHARE * n) {
        await this.log(`Muitos chunks modificados (${modified.length}/${n}), baixando completo`);
        return { needsFullUpdate: true, modifiedChunks: [] };
      }
      // The chunks cover the manifest's length only: a file longer than that (one that shrank in the new
      // version) would keep its tail through any patch and never match its hash, so it comes whole.
      const size = await this.ports.invoke('get_file_size', { path: file.path }).catch(() => null);
      if (typeof size === 'number' && size > file.size) {
        await this.log(`Arquivo maior que o esperado (${size} de ${file.size} bytes), baixando completo`);
        return { needsFullUpdate: true, modifiedChunks: [] };
      }
      return { needsFullUpdate: false, modifiedChunks: modified };
    } catch (error) {
      await this.log(`Erro ao verificar arquivo: ${errorText(error)}`);
      throw error;
    }
  }

  /** Digests of the given chunks, hashed by the host; a chunk it cannot read carries the read's error text. */
  private async hashChunks(path: string, chunks: ChunkEntry[], start: number, n: number): Promise<ChunkHash[]> {
    let bytes = 0;
    const ends = chunks.map((c) => (bytes += c.size));
    if (bytes >= HASH_PROGRESS_MIN_BYTES) await this.watchHashProgress();
    this.hashing = { path, start, n, ends, reported: 0 };
    try {
      return await this.ports.invoke('hash_file_chunks', {
        path,
        chunks: chunks.map((c) => [c.offset, c.size] as [number, number]),
      });
    } catch (error) {
      return chunks.map(() => ({ error: errorText(error) }));
    } finally {
      this.hashing = null;
    }
  }

  /**
   * The host reports long hashing work as "hash-progress" {path, done, total} every 100 ms; chunks
   * passed within the group under way are published as verification progress before the group ends.
   */
  private watchHashProgress(): Promise<unknown> {
    this.hashProgressListener ??= this.ports
      .listen('hash-progress', (payload) => {
        const { path, done } = payload as { path: string; done: number };
        const current = this.hashing;
        if (!current || path !== current.path) return;
        let passed = current.reported;
        while (passed < current.ends.length && current.ends[passed]! <= done) passed++;
        if (passed === current.reported) return;
        current.reported = passed;
        this.updateProgress({
          verificationProgress: { currentChunk: current.start + passed, totalChunks: current.n, region: 'Verificando chunks' },
        });
      })
      .catch(() => null);
    return this.hashProgressListener;
  }

  /**
   * Patches the given chunks of a file in one host call: the host fetches each range, checks its digest,
   * writes it into a neighbour copy, checks the whole copy and only then renames it over the file. The
   * log lines are written here from its report. `currentHash` is the file's digest when a check just
   * computed it.
   */
  async updateFileChunks(file: FileEntry, chunks: ChunkEntry[], currentHash?: string | null): Promise<void> {
    try {
      void this.log(`Iniciando atualização de ${file.path} (${chunks.length} chunks)`);
      assertSafe(file.path);
      void this.log(`Hash inicial do arquivo: ${currentHash ?? (await this.calculateFileHash(file.path))}`);
      const report = await this.ports.invoke('patch_file', {
        path: file.path,
        size: file.size,
        hash: file.hash,
        chunks: chunks.map((c) => [c.offset, c.size, c.hash, c.url] as [number, number, string, string]),
        headers: { Authorization: this.authorization() },
      });
      chunks.forEach((chunk, i) => {
        if (i > report.chunks.length || (i === report.chunks.length && report.error === null)) return;
        void this.log(`Atualizando chunk: offset=${chunk.offset}, size=${chunk.size}, hash=${chunk.hash}`);
        const received = report.chunks[i];
        if (received !== undefined) void this.log(`Hash do chunk baixado: ${received}`);
      });
      if (report.finalHash !== null) void this.log(`Hash final do arquivo: ${report.finalHash}\nHash esperado: ${file.hash}`);
      if (report.error !== null) throw new Error(report.error);
    } catch (error) {
      await this.log(`Erro ao atualizar ${file.path}: ${errorText(error)}`);
      throw error;
    }
  }

  /**
   * Checks many files against their entries with few host calls (the host reads each file once, on
   * several threads) and decides for each what it needs. Writes the check's log lines from the reports.
   */
  async inspectFiles(files: FileEntry[], onProgress?: CheckProgressSink): Promise<FileVerdict[]> {
    const verdicts: FileVerdict[] = [];
    let filesBefore = 0;
    let bytesBefore = 0;
    const stop = onProgress
      ? await this.ports
          .listen('check-progress', (payload) => {
            const { files: f, bytes: b } = payload as { files: number; bytes: number };
            onProgress(filesBefore + f, bytesBefore + b);
          })
          .catch(() => null)
      : null;
    try {
      for (let start = 0; start < files.length; ) {
        const group = nextCheckGroup(files, start);
        const reports = await this.ports.invoke('check_files', {
          files: group.map((f) => ({
            path: f.path,
            hash: f.hash,
            chunks: f.chunks.map((c) => [c.offset, c.size, c.hash] as [number, number, string]),
          })),
        });
        group.forEach((file, j) => {
          verdicts.push(this.verdict(file, reports[j]!));
          bytesBefore += Math.max(reports[j]?.size ?? 0, 0);
        });
        filesBefore += group.length;
        onProgress?.(filesBefore, bytesBefore);
        start += group.length;
      }
    } finally {
      stop?.();
    }
    return verdicts;
  }

  private verdict(file: FileEntry, report: FileCheckReport): FileVerdict {
    if (!report.exists) return { action: 'download', reason: 'ausente' };
    const n = file.chunks.length;
    void this.log(`Iniciando verificação de ${file.path}`);
    void this.log(`Verificando ${n} chunks`);
    const modified: ChunkEntry[] = [];
    for (const entry of report.modified) {
      const chunk = file.chunks[entry.index];
      if (!chunk) continue;
      modified.push(chunk);
      if ('hash' in entry) {
        void this.log(`Chunk ${entry.index} modificado (offset=${chunk.offset})\nHash local: ${entry.hash}\nHash remoto: ${chunk.hash}`);
      } else {
        void this.log(`Erro ao verificar chunk ${entry.index}: ${entry.error}`);
      }
    }
    this.updateProgress({ verificationProgress: { currentChunk: n, totalChunks: n, region: n > 0 ? 'Verificando chunks' : '' } });
    if (modified.length > FULL_DOWNLOAD_SHARE * n) {
      void this.log(`Muitos chunks modificados (${modified.length}/${n}), baixando completo`);
      return { action: 'download', reason: 'muitos chunks modificados' };
    }
    if (report.size !== null && report.size > file.size) {
      void this.log(`Arquivo maior que o esperado (${report.size} de ${file.size} bytes), baixando completo`);
      return { action: 'download', reason: 'maior que o esperado' };
    }
    if (modified.length > 0) return { action: 'patch', chunks: modified, currentHash: report.hash };
    // Every chunk matches (or there are none) yet the whole differs: only a whole download can fix it.
    if (report.hash !== file.hash) {
      void this.log(`Arquivo ${file.path} difere do manifesto, baixando completo`);
      return { action: 'download', reason: 'conteúdo diferente' };
    }
    return { action: 'ok' };
  }

  async downloadFileInChunks(file: FileEntry, onComplete?: DownloadCallback): Promise<string> {
    const underWay = this.activeDownloads.get(file.path);
    if (underWay) {
      await this.log(`Download já em andamento para ${file.path}, aguardando...`);
      return underWay;
    }
    const download = this.downloadWholeFile(file, onComplete).finally(() => {
      this.activeDownloads.delete(file.path);
    });
    this.activeDownloads.set(file.path, download);
    return download;
  }

  private async downloadWholeFile(file: FileEntry, onComplete?: DownloadCallback): Promise<string> {
    try {
      await this.log(`Iniciando download de ${file.path}\nURL: ${file.downloadUrl}`);
      assertSafe(file.path);
      // The host writes a neighbour file, hashes it as it arrives and renames it into place only when
      // size and digest match the entry: a file at its path is always the manifest's.
      await this.ports.invoke('download_verified', {
        url: file.downloadUrl,
        destinationPath: file.path,
        headers: { Authorization: this.authorization() },
        size: file.size,
        hash: file.hash,
        onProgress: true,
      });
      void this.log(`Download finalizado: ${file.path}`);
      onComplete?.(100, file.size);
      return file.path;
    } catch (error) {
      await this.log(`Erro no download de ${file.path}: ${errorText(error)}`);
      throw error;
    }
  }

  /**
   * First attempts of many whole downloads in one host call (the host fetches them at once and verifies
   * each as download_verified does). Resolves, per file in order, to null when it arrived verified, or
   * its error; the log lines are those of downloadFileInChunks for each file.
   */
  async downloadFilesVerified(files: FileEntry[]): Promise<(unknown | null)[]> {
    const orders = files.map((file) => {
      void this.log(`Iniciando download de ${file.path}\nURL: ${file.downloadUrl}`);
      return { url: file.downloadUrl, destinationPath: file.path, size: file.size, hash: file.hash };
    });
    let results: (unknown | null)[];
    try {
      for (const file of files) assertSafe(file.path);
      results = await this.ports.invoke('download_files_verified', {
        files: orders,
        headers: { Authorization: this.authorization() },
        onProgress: true,
      });
    } catch (error) {
      results = files.map(() => error);
    }
    files.forEach((file, i) => {
      // A file the host's answer leaves out did not arrive.
      const error = i < results.length ? (results[i] ?? null) : 'sem resposta do host';
      results[i] = error;
      void this.log(error === null ? `Download finalizado: ${file.path}` : `Erro no download de ${file.path}: ${errorText(error)}`);
    });
    return results;
  }

  /** SHA-256 of a whole file, hashed by the host while it streams the file. */
  calculateFileHash(path: string): Promise<string> {
    return this.ports.invoke('hash_file', { path });
  }

  calculateSafeHash(bytes: ArrayLike<number>): string {
    return sha256Hex(bytes);
  }

  updateProgress(partial: Partial<ProgressRecord>): void {
    this.progress = { ...this.progress, ...partial };
    window.dispatchEvent(new CustomEvent(UPDATER_PROGRESS_EVENT, { detail: this.progress }));
  }
}

function nextCheckGroup(files: FileEntry[], start: number): FileEntry[] {
  const group: FileEntry[] = [];
  let bytes = 0;
  for (let i = start; i < files.length && group.length < CHECK_GROUP_FILES; i++) {
    const file = files[i]!;
    if (group.length > 0 && bytes + file.size > CHECK_GROUP_BYTES) break;
    group.push(file);
    bytes += file.size;
  }
  return group;
}

function nextHashGroup(chunks: ChunkEntry[], start: number): ChunkEntry[] {
  const group: ChunkEntry[] = [];
  let bytes = 0;
  for (let i = start; i < chunks.length && group.length < HASH_GROUP_CHUNKS; i++) {
    const chunk = chunks[i]!;
    if (group.length > 0 && bytes + chunk.size > HASH_GROUP_BYTES) break;
    group.push(chunk);
    bytes += chunk.size;
  }
  return group;
}
