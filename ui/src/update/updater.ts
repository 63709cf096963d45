// The update run (check, patch, download in batches with retries, record the version), the full and
// one-file verifications, all writing into one RunStore. One Updater serves the whole UI, so a run
// started by one opening of the home screen is the one the next opening shows.
import { elapsedSeconds, formatBytes } from '@/shared/format';
import {
  diskShortText,
  DISK_FULL_TEXT,
  failureReason,
  failureSummary,
  isDiskFull,
  retryNoticeText,
  type FileFailure,
} from './failureText';
import { patchFromInstallation, patchInPlace } from './deltaPatch';
import { errorText, hostLog, sleep } from './hostLog';
import { ManifestFetchError, type FileVerdict, type ManifestService } from './manifestService';
import type { HostPorts } from './ports';
import { RunStore } from './runState';
import type { ChunkEntry, FileEntry, Manifest, VerificationProgress, VersionRecord } from './types';
import type { DownloadProgress } from '@/bridge';

export const ATTEMPTS_PER_FILE = 10;
export const RETRY_DELAY_MS = 3000;
export const FILES_PER_BATCH = 100;
/** A batch is abandoned after this long without a byte or a file arriving (time paused not counted). */
export const BATCH_STALL_LIMIT_MS = 600000;
const BATCH_FAILURE_SHARE = 0.2;
const BATCH_FAILURE_MIN_FILES = 10;
const RETRY_LIMIT = 3;
const NEW_BATCH_LIMIT = 5;
const FILE_FAILURE_ERROR_LIMIT = 10;
const CHECK_SHARE = 20;
const RUN_PERCENT_CAP = 99.9;
/** The current-file row moves to another file when the one it follows has reported nothing this long. */
const SHOWN_FILE_QUIET_MS = 2000;

interface BatchResult {
  completed: Set<string>;
  processed: number;
}

interface BatchInput {
  files: FileEntry[];
  bytesToDownload: number;
  listLength: number;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** A run that must stop at once: the disk is full, so every further write would fail the same way. */
class DiskFullError extends Error {}

/** A run's questions before it starts: the game's two answers and both versions. */
export interface RunQuestions {
  firstAnswer: boolean;
  secondAnswer: boolean;
  localVersion: string;
  serverVersion: string;
}

interface Plan {
  downloads: FileEntry[];
  patches: { file: FileEntry; chunks: ChunkEntry[]; currentHash: string | null }[];
  bytesToDownload: number;
}

export class Updater {
  readonly store = new RunStore();
  private starting = 0;
  /** Files that failed for good in the run under way, in the order they failed. */
  private failures: FileFailure[] = [];
  /** The server version the home screen's watch saw last; null before the first or after a failure. */
  watchedServerVersion: string | null = null;
  /** Files that arrived verified in the run under way. */
  private verified = new Set<string>();
  /** Set when the run under way must stop: no further download attempt starts. */
  private stopping: Error | null = null;
  /**
   * While the downloads run: the run's bytes to fetch, and those that landed in files counted as done
   * (patched chunks and files that arrived verified).
   */
  private runBytes: { toDownload: number; arrived: number } | null = null;
  /** Batches whose first attempts are with the host (by first file): their files, and the bytes on disk of them all. */
  private readonly inFlight = new Map<string, { files: Set<string>; bytes: number }>();
  /**
   * The bytes on disk of the run's files outside those calls that have not arrived yet, by path, from
   * the host's reports of each file: a failed attempt keeps its part for the next one, so they count
   * until a failure removes it.
   */
  private readonly partBytes = new Map<string, number>();
  /** Files whose bytes count in runBytes.arrived. */
  private readonly counted = new Set<string>();
  /** The file the current-file row follows, and when the host last reported it. */
  private shownFile: { path: string; at: number; done: boolean } | null = null;
  /** Time the downloads spent paused (ms), and since when they are paused; a batch's stall limit omits it. */
  private pausedMs = 0;
  private pausedSince: number | null = null;
  /** When the downloads last moved (a progress event or a file's end), with the paused time by then. */
  private movedAt = { at: 0, paused: 0 };
  /** A verification is under way, and whether the player asked it to stop. */
  private verifying = false;
  private verifyStop = false;

  constructor(
    private readonly ports: HostPorts,
    readonly service: ManifestService,
  ) {}

  private log(message: string): Promise<void> {
    return hostLog(this.ports, message);
  }

  /** A run or verification is under way or being started. */
  busy(): boolean {
    return this.store.getState().running || this.starting > 0;
  }

  private elapsed(startTime: number): string {
    return elapsedSeconds(startTime, Date.now());
  }

  /**
   * Host event "download-progress". The game-file downloads' reports count into the run's total: a
   * batch call's ("batch") the bytes on disk of all its files, a single file's (one that failed in a
   * batch call, or an attempt after it) that file's. Those that name a file show it on the current-file
   * row when the row follows it; others are shown on the row whichever download they are about.
   */
  onDownloadProgress(event: DownloadProgress): void {
    const { file: path, fileDownloaded: bytes, fileSize: size } = event;
    const named = path !== undefined && bytes !== undefined && size !== undefined;
    if (!named && event.batch === undefined) {
      if (!(event.total > 0 && event.downloaded > 0)) return;
      this.noteMoved();
      this.store.set({ filePercent: event.percentage });
      this.store.setProgress({ downloadedBytes: event.downloaded, currentSize: event.total });
      return;
    }
    if (this.runBytes) {
      let grew = false;
      const batch = event.batch === undefined ? undefined : this.inFlight.get(event.batch);
      if (batch) {
        grew = event.downloaded > batch.bytes;
        batch.bytes = event.downloaded;
      } else if (named && event.batch === undefined && !this.counted.has(path)) {
        grew = bytes > (this.partBytes.get(path) ?? 0);
        this.partBytes.set(path, bytes);
      }
      // Bytes that land again mean the server answers: the notice of a failed attempt is over.
      if (grew) {
        this.noteMoved();
        this.store.set({ retryNotice: null });
      }
      this.showLanded();
    }
    // A batch call's closing figure names no file: the current-file row is not about it.
    if (!named) return;
    const now = Date.now();
    // Up to 100 files arrive side by side: the row stays on one until it is done or falls silent.
    const shown = this.shownFile;
    if (shown && shown.path !== path && !shown.done && now - shown.at < SHOWN_FILE_QUIET_MS) return;
    this.shownFile = { path, at: now, done: bytes >= size };
    if (bytes === 0 && size > 0) return;
    this.store.set({ currentFile: path, filePercent: size > 0 ? (bytes / size) * 100 : 100 });
    this.store.setProgress({ downloadedBytes: bytes, currentSize: size });
  }

  /** The run's bytes on disk so far: the files done, the batch calls under way, and the other parts. */
  private landed(): number {
    let bytes = this.runBytes?.arrived ?? 0;
    const inCalls = new Set<string>();
    for (const batch of this.inFlight.values()) {
      bytes += batch.bytes;
      for (const path of batch.files) inCalls.add(path);
    }
    for (const [path, part] of this.partBytes) if (!inCalls.has(path)) bytes += part;
    return bytes;
  }

  /** A file arrived verified: its bytes count as done from now on. */
  private countArrived(file: FileEntry): void {
    if (!this.runBytes || this.counted.has(file.path)) return;
    this.counted.add(file.path);
    this.runBytes.arrived += file.size;
    this.partBytes.delete(file.path);
  }

  /** The total bar and figure from the bytes on disk. */
  private showLanded(): void {
    const run = this.runBytes;
    if (!run) return;
    const bytes = this.landed();
    if (run.toDownload > 0) this.store.set({ totalPercent: Math.min((bytes / run.toDownload) * 100, RUN_PERCENT_CAP) });
    this.store.setProgress({ totalBytesDownloaded: bytes });
  }

  /** Reads the host's download controls into the run state: they outlive the launcher. */
  async loadDownloadControls(): Promise<void> {
    try {
      const controls = await this.ports.invoke('get_download_controls', {});
      this.notePause(controls.paused);
      this.store.set({ downloadsPaused: controls.paused, downloadLimit: controls.bytesPerSecond });
    } catch (error) {
      await this.log(`Não foi possível ler os controles de download: ${errorText(error)}`);
    }
  }

  /** Pauses or resumes the game downloads; rejects with the host's error text. */
  async setDownloadsPaused(paused: boolean): Promise<void> {
    await this.ports.invoke('set_downloads_paused', { paused });
    this.notePause(paused);
    this.store.set({ downloadsPaused: paused });
  }

  /** The game downloads' total rate in bytes per second (0 = none); rejects with the host's error text. */
  async setDownloadLimit(bytesPerSecond: number): Promise<void> {
    await this.ports.invoke('set_download_limit', { bytesPerSecond });
    this.store.set({ downloadLimit: bytesPerSecond });
  }

  private notePause(paused: boolean): void {
    const now = Date.now();
    if (paused) {
      this.pausedSince ??= now;
    } else if (this.pausedSince !== null) {
      this.pausedMs += now - this.pausedSince;
      this.pausedSince = null;
    }
  }

  private noteMoved(): void {
    const now = Date.now();
    this.movedAt = { at: now, paused: this.pausedTime(now) };
  }

  /** Milliseconds spent paused so far, the pause under way included. */
  private pausedTime(now: number): number {
    return this.pausedMs + (this.pausedSince === null ? 0 : now - this.pausedSince);
  }

  onVerificationProgress(verificationProgress: VerificationProgress): void {
    this.store.setProgress({ verificationProgress });
  }

  /**
   * What a run asks before it starts, all sent at once: the game's two answers (one after the other)
   * beside the version record's read and the manifest's request. Rejects with the first failure, with
   * the versions that could be read written into the run state.
   */
  askRunQuestions(): Promise<RunQuestions> {
    const answers = (async () => {
      const first = await this.ports.invoke('check_game_process', {});
      return [first, await this.ports.invoke('check_game_process', {})] as const;
    })();
    const local = this.service.getCurrentVersion();
    const server = this.service.getServerVersion();
    const asked = (async () => {
      const localVersion = await local;
      let serverVersion: string;
      try {
        serverVersion = await server;
      } catch (error) {
        this.store.set({ localVersion });
        throw error;
      }
      try {
        const [firstAnswer, secondAnswer] = await answers;
        return { firstAnswer, secondAnswer, localVersion, serverVersion };
      } catch (error) {
        this.showVersions({ localVersion, serverVersion });
        throw error;
      }
    })();
    // Whichever fails first is the one passed on; the others are not left unheard.
    for (const question of [answers, server, asked]) question.catch(() => null);
    return asked;
  }

  private showVersions({ localVersion, serverVersion }: Pick<RunQuestions, 'localVersion' | 'serverVersion'>): void {
    this.store.set({ localVersion });
    this.store.set({ serverVersion, serverVersionError: null });
  }

  /**
   * Starts the update run; `forced` ("Tentar Novamente") starts even while one runs and clears the
   * error. `asked`: the run's questions when the caller sent them already (the home screen's opening).
   */
  async startUpdateRun(forced = false, asked?: Promise<RunQuestions>): Promise<void> {
    const store = this.store;
    if (this.busy() && !forced) {
      asked?.then((q) => this.showVersions(q), () => null);
      return;
    }
    if (forced) {
      store.set({ errorText: null });
      this.service.retryNow();
    }

    let questions: RunQuestions;
    // A run being started counts as under way, so two starts close together make one run.
    this.starting += 1;
    try {
      questions = await (asked ?? this.askRunQuestions());
    } catch (error) {
      if (error instanceof ManifestFetchError) {
        store.set({ serverVersionError: error.reason });
        // A manifest the client refuses is shown in the error box: nothing was written or recorded.
        if (error.invalid) store.set({ errorText: error.reason });
      }
      return;
    } finally {
      this.starting -= 1;
    }
    const { firstAnswer, secondAnswer, localVersion, serverVersion } = questions;
    // The record the questions read is the one the check compares: nothing but a run writes it.
    const known = this.service.localVersion?.version === localVersion ? this.service.localVersion : null;
    // The versions, and the run's start just below, reach the screen in one render.
    this.showVersions(questions);
    if (secondAnswer) {
      store.set({ gameRunning: true });
      return;
    }
    if (firstAnswer && localVersion !== serverVersion) {
      store.set({ blocked: true });
      return;
    }

    const startTime = Date.now();
    store.set({ running: true, startTime, retryCounter: 0 });
    this.failures = [];
    this.verified = new Set();
    this.stopping = null;
    try {
      await this.log('=== Iniciando processo de atualização ===');
      await this.runSteps(startTime, known);
    } catch (error) {
      store.set({ errorText: messageOf(error) });
      await this.log(`Erro fatal na atualização após ${this.elapsed(startTime)}s: ${errorText(error)}`);
    } finally {
      this.stopping ??= new Error('run ended');
      store.set({ running: false, checkProgress: null, retryNotice: null });
    }
  }

  /**
   * The run after its start: check, plan, room on disk, patches (falling back to whole downloads),
   * downloads, and the version record only when every file of the manifest is verified.
   */
  private async runSteps(startTime: number, known: VersionRecord | null): Promise<void> {
    const store = this.store;
    // Asked now, read before the first byte is written: the check phase need not wait for it.
    const free = this.freeSpace();
    free.catch(() => null);
    const check = await this.service.checkUpdates(known ?? undefined);
    if (!check.needsUpdate) {
      await this.log(`Sistema verificado e atualizado em ${this.elapsed(startTime)}s`);
      store.set({ filePercent: 100, totalPercent: 100 });
      if (check.currentVersion !== check.serverVersion) {
        // Nothing differs on disk but the record is older: record the server's version so the
        // screen shows the game as up to date.
        const manifest = await this.service.getManifest();
        await this.service.saveLocalVersion(manifest);
        store.set({ localVersion: manifest.version, serverVersion: manifest.version });
      }
      return;
    }

    const manifest = await this.service.getManifest();
    const absent = new Set(check.absent);
    const plan = await this.checkPhase(manifest, check.filesToUpdate, absent);
    await this.ensureRoom(plan, free);
    await patchFromInstallation(this.ports, plan, {
      absent,
      recorded: this.service.localVersion?.files ?? {},
      onFile: (path) => store.set({ currentFile: path }),
    });
    // The version record is made ready while the files download; only its write waits for them.
    const record = this.service.prepareLocalVersion(manifest);
    record.catch(() => null);
    // The chunks that a patch brought count among the bytes fetched, as they count among those to fetch.
    let patched = 0;
    for (const { file, chunks, currentHash } of plan.patches) {
      store.set({ currentFile: file.path });
      const chunkBytes = chunks.reduce((sum, chunk) => sum + chunk.size, 0);
      try {
        await this.service.updateFileChunks(file, chunks, currentHash);
        patched += chunkBytes;
      } catch (error) {
        if (isDiskFull(error)) throw new DiskFullError(DISK_FULL_TEXT);
        // A patch that cannot be completed is no reason to keep the old file: fetch it whole instead.
        await this.log(`Correção por partes de ${file.path} falhou, baixando o arquivo completo`);
        plan.downloads.push(file);
        plan.bytesToDownload += file.size - chunkBytes;
      }
    }
    const { downloads, bytesToDownload } = plan;
    await this.log(`Verificação completa: ${downloads.length} arquivos precisam de download (${formatBytes(bytesToDownload)})`);
    store.setProgress({
      totalFiles: downloads.length,
      totalBytes: bytesToDownload,
      currentSize: 0,
      downloadedBytes: 0,
      totalBytesDownloaded: patched,
      completedFiles: 0,
      verificationProgress: { currentChunk: 0, totalChunks: 0, region: '' },
    });

    if (downloads.length === 0) {
      await this.log('Não há arquivos para baixar, finalizando atualização');
    } else {
      const completed = this.verified;
      try {
        await this.downloadInBatches(downloads, bytesToDownload, patched);
      } catch (error) {
        if (error instanceof DiskFullError || this.failures.length === 0) throw error;
        await this.log(`Erro nos downloads: ${errorText(error)}`);
      }
      if (completed.size < downloads.length) {
        // Files that neither arrived nor failed were cut off by a batch that stalled.
        const late = downloads.find((f) => !completed.has(f.path));
        const first = this.failures[0] ?? (late && { path: late.path, error: 'tempo limite do lote esgotado' });
        throw new Error(failureSummary(downloads.length - completed.size, first, downloads.length));
      }
    }

    store.set({ totalPercent: 100, filePercent: 100 });
    await (await record)();
    // Every file is verified: an error box left by an earlier run no longer holds.
    store.set({ localVersion: manifest.version, serverVersion: manifest.version, errorText: null });
    await this.log(`Atualização concluída em ${this.elapsed(startTime)}s!`);
  }

  /** The free space of the game folder's disk. */
  private async freeSpace(): Promise<number> {
    return this.ports.invoke('get_free_space', { path: await this.ports.invoke('get_project_dir', {}) });
  }

  /** Before the first byte is written: the bytes to fetch must fit on the game folder's disk (`space`). */
  private async ensureRoom(plan: Plan, space: Promise<number>): Promise<void> {
    // A patch is built in a whole copy of its file beside it, one file at a time.
    const largestPatch = plan.patches.reduce((max, p) => Math.max(max, p.file.size), 0);
    const needed = plan.downloads.reduce((sum, f) => sum + f.size, 0) + largestPatch;
    if (needed === 0) return;
    let free: number;
    try {
      free = await space;
    } catch (error) {
      await this.log(`Não foi possível medir o espaço livre em disco: ${errorText(error)}`);
      return;
    }
    if (free < needed) {
      const text = diskShortText(needed, free);
      await this.log(text);
      throw new DiskFullError(text);
    }
  }

  /**
   * Checks the files to update on the host, many per call, and plans what each needs. Files known to be
   * absent are fetched whole without a check: reading them could only say so again.
   */
  private async checkPhase(manifest: Manifest, filesToUpdate: string[], absent: Set<string>): Promise<Plan> {
    const store = this.store;
    const entries = new Map<string, FileEntry>();
    for (const file of manifest.files) if (!entries.has(file.path)) entries.set(file.path, file);
    const count = filesToUpdate.length;
    await this.log(`Iniciando verificação de ${count} arquivos...`);
    const files = filesToUpdate.map((path) => entries.get(path)).filter((f): f is FileEntry => f !== undefined);
    const present = files.filter((f) => !absent.has(f.path));
    const checked = present.length > 0 ? await this.inspect(present, (files) => {
      if (files % 100 === 0) store.set({ totalPercent: (files / Math.max(count, 1)) * CHECK_SHARE });
    }) : [];
    const verdictOf = new Map<FileEntry, FileVerdict>(present.map((f, i) => [f, checked[i]!]));
    const verdicts = files.map((f): FileVerdict => verdictOf.get(f) ?? { action: 'download', reason: 'ausente' });
    const plan: Plan = { downloads: [], patches: [], bytesToDownload: 0 };
    files.forEach((file, i) => {
      if (i % 1000 === 0) void this.log(`Verificando arquivo ${i + 1}/${count}`);
      const verdict = verdicts[i]!;
      if (verdict.action === 'download') {
        plan.downloads.push(file);
        plan.bytesToDownload += file.size;
      } else if (verdict.action === 'patch') {
        plan.patches.push({ file, chunks: verdict.chunks, currentHash: verdict.currentHash });
        plan.bytesToDownload += verdict.chunks.reduce((sum, chunk) => sum + chunk.size, 0);
      }
    });
    store.set({ totalPercent: CHECK_SHARE });
    return plan;
  }

  /** inspectFiles with the check's progress kept in the run state (files, bytes, time left). */
  private async inspect(files: FileEntry[], onFiles?: (files: number) => void): Promise<FileVerdict[]> {
    const store = this.store;
    const totalBytes = files.reduce((sum, f) => sum + f.size, 0);
    store.set({ checkProgress: { files: 0, totalFiles: files.length, bytes: 0, totalBytes, startTime: Date.now() } });
    try {
      return await this.service.inspectFiles(files, (done, bytes) => {
        const current = store.getState().checkProgress;
        if (current) store.set({ checkProgress: { ...current, files: done, bytes: Math.min(bytes, totalBytes) } });
        onFiles?.(done);
      });
    } finally {
      store.set({ checkProgress: null });
    }
  }

  /** The batches one after the other; returns the paths of the files that arrived verified. */
  private async downloadInBatches(downloadList: FileEntry[], bytesToDownload: number, patched: number): Promise<Set<string>> {
    const store = this.store;
    const listLength = downloadList.length;
    const batchCount = Math.ceil(listLength / FILES_PER_BATCH);
    const batchFiles = (k: number) => downloadList.slice((k - 1) * FILES_PER_BATCH, k * FILES_PER_BATCH);
    let completed = new Set<string>();
    let processed = 0;
    this.runBytes = { toDownload: bytesToDownload, arrived: patched };
    this.partBytes.clear();
    this.counted.clear();
    this.shownFile = null;
    // Each batch's first attempts go to the host while the batch before it runs (sent just after it, so
    // the host has them in order): the host starts them as that batch's transfers end, never more than
    // 100 at once, so the line does not idle while the page closes one batch and opens the next.
    let ahead: Promise<Map<string, unknown>> | undefined;
    try {
      for (let k = 1; k <= batchCount; k++) {
        const files = batchFiles(k);
        const first = ahead;
        ahead = undefined;
        if (store.getState().retryCounter >= NEW_BATCH_LIMIT) {
          throw new Error('Número máximo de tentativas de retry atingido. Interrompendo atualização.');
        }
        await this.log(`Iniciando lote ${k}/${batchCount} (${files.length} arquivos)`);
        const running = this.runBatch(k, { files, bytesToDownload, listLength }, completed, processed, first);
        if (k < batchCount) ahead = this.firstAttempts(batchFiles(k + 1));
        const result = await running;
        completed = result.completed;
        processed = result.processed;
        await this.log(
          `Lote ${k}/${batchCount} concluído. Progresso: ${completed.size}/${listLength} arquivos, ${formatBytes(processed)}/${formatBytes(bytesToDownload)}`,
        );
        store.set({ totalPercent: Math.min(CHECK_SHARE + (completed.size / listLength) * (100 - CHECK_SHARE), RUN_PERCENT_CAP) });
        store.setProgress({ completedFiles: completed.size, totalBytesDownloaded: this.landed() });
      }
    } finally {
      // A run that ends early still waits for the batch it sent ahead: the next run must not find its
      // transfers writing the same files.
      if (ahead) await ahead;
      this.runBytes = null;
      this.partBytes.clear();
    }
    return completed;
  }

  /** One batch, started again after a failure up to RETRY_LIMIT times; `first` its first attempts if sent. */
  private async runBatch(
    k: number,
    input: BatchInput,
    completed: Set<string>,
    processed: number,
    first?: Promise<Map<string, unknown>>,
  ): Promise<BatchResult> {
    const store = this.store;
    for (;;) {
      try {
        return await this.processBatch(input, completed, processed, first);
      } catch (error) {
        if (error instanceof DiskFullError) throw error;
        first = undefined;
        await this.log(`Erro no lote ${k}: ${errorText(error)}`);
        const n = store.getState().retryCounter;
        store.set({ retryCounter: n + 1 });
        if (n < RETRY_LIMIT) {
          await this.log(`Tentando novamente o lote ${k} (tentativa ${n + 1})`);
          await sleep(RETRY_DELAY_MS);
          continue;
        }
        throw new Error(`Falha após ${n} tentativas no lote ${k}: ${errorText(error)}`);
      }
    }
  }

  /**
   * Every file of the batch at once; ends when all have finished or after 10 minutes in which nothing
   * arrived (time the downloads spend paused not counted): a transfer that moves, however slowly, is
   * never cut off. `first`: the batch's first attempts when they were sent ahead.
   */
  private processBatch(
    input: BatchInput,
    completed: Set<string>,
    processedBefore: number,
    first?: Promise<Map<string, unknown>>,
  ): Promise<BatchResult> {
    const store = this.store;
    const { files, bytesToDownload, listLength } = input;
    // The run's one set of completed files grows in place: copying it per batch would cost the square
    // of the list's length. What this batch needs of it before it starts is its own files' share.
    const countBefore = completed.size;
    const doneBefore = new Set(files.filter((file) => completed.has(file.path)).map((file) => file.path));
    let processed = processedBefore;
    let successes = 0;
    let failures = 0;

    return new Promise<BatchResult>((resolve, reject) => {
      let settled = false;
      const startedAt = Date.now();
      const started = { at: startedAt, paused: this.pausedTime(startedAt) };
      const expire = () => {
        const now = Date.now();
        const since = this.movedAt.at > started.at ? this.movedAt : started;
        const idle = now - since.at - (this.pausedTime(now) - since.paused);
        if (idle < BATCH_STALL_LIMIT_MS) {
          timer = setTimeout(expire, BATCH_STALL_LIMIT_MS - idle);
          return;
        }
        settled = true;
        void this.log('Timeout no processamento do lote após 10 minutos');
        resolve({ completed, processed });
      };
      let timer = setTimeout(expire, BATCH_STALL_LIMIT_MS);

      // Every file's first attempt goes to the host in one call; the ones that fail retry one by one.
      const firstAttempts = first ?? this.firstAttempts(files.filter((file) => !doneBefore.has(file.path)));
      const downloads = files.map(async (file) => {
        if (doneBefore.has(file.path)) {
          await this.log(`Arquivo já processado previamente: ${file.path}`);
          return;
        }
        try {
          await this.downloadWithRetries(file, (await firstAttempts).get(file.path));
          this.noteMoved();
          processed += file.size;
          this.countArrived(file);
          successes += 1;
          completed.add(file.path);
          this.failures = this.failures.filter((f) => f.path !== file.path);
          this.verified.add(file.path);
          const completedFiles = countBefore + successes;
          const bytes = this.runBytes ? this.landed() : processed;
          // With nothing but empty files to fetch the byte share is undefined; the bar follows the count.
          const share = bytesToDownload > 0 ? bytes / bytesToDownload : completedFiles / listLength;
          store.set({ totalPercent: Math.min(share * 100, RUN_PERCENT_CAP), retryNotice: null });
          store.setProgress({ completedFiles, totalBytesDownloaded: bytes });
          await this.log(`Download completo: ${file.path} (${completed.size} de ${listLength} total)`);
        } catch (error) {
          failures += 1;
          if (error instanceof DiskFullError) {
            if (!settled) {
              settled = true;
              clearTimeout(timer);
              reject(error);
            }
            return;
          }
          this.failures.push({ path: file.path, error });
          await this.log(`Erro fatal no download de ${file.path}: ${errorText(error)}`);
          if (store.getState().retryCounter >= FILE_FAILURE_ERROR_LIMIT) {
            store.set({ errorText: `Falha após múltiplas tentativas: ${errorText(error)}` });
          }
        }
      });

      Promise.all(downloads)
        .then(async () => {
          clearTimeout(timer);
          await this.log(`Lote concluído: ${successes} sucesso, ${failures} falhas de ${files.length} total`);
          if (failures > BATCH_FAILURE_SHARE * files.length && files.length > BATCH_FAILURE_MIN_FILES) {
            const text = `Muitos arquivos falharam no download: ${failures} de ${files.length}`;
            await this.log(text);
            if (settled) return;
            const counter = store.getState().retryCounter;
            if (counter < RETRY_LIMIT) {
              store.set({ retryCounter: counter + 1 });
              settled = true;
              this.processBatch(input, completed, processed).then(resolve, reject);
              return;
            }
            settled = true;
            reject(new Error(text));
            return;
          }
          if (!settled) {
            settled = true;
            resolve({ completed, processed });
          }
        })
        .catch(async (error: unknown) => {
          clearTimeout(timer);
          await this.log(`Erro ao monitorar downloads: ${errorText(error)}`);
          if (!settled) {
            settled = true;
            reject(error instanceof Error ? error : new Error(String(error)));
          }
        });
    });
  }

  /**
   * The first attempt of each file, all in one host call: per path, null when it arrived verified, else
   * its error. While it runs, its progress (the bytes of all its files) moves the total bar.
   */
  private async firstAttempts(files: FileEntry[]): Promise<Map<string, unknown>> {
    const outcome = new Map<string, unknown>();
    if (files.length === 0 || this.stopping) return outcome;
    for (const file of files) {
      if (file.size === 0) void this.log(`Arquivo com tamanho zero no manifesto: ${file.path}. Tratando como caso especial.`);
    }
    const key = files[0]!.path;
    this.inFlight.set(key, { files: new Set(files.map((f) => f.path)), bytes: 0 });
    try {
      const results = await this.service.downloadFilesVerified(files);
      files.forEach((file, i) => {
        outcome.set(file.path, results[i]);
        // The call's figure counted them; from its end they count as done (the failed ones by their own
        // reports, which came before the answer).
        if (results[i] === null) this.countArrived(file);
      });
    } finally {
      this.inFlight.delete(key);
    }
    return outcome;
  }

  /**
   * Downloads one file with up to ATTEMPTS_PER_FILE attempts; `firstAttempt` is the outcome of an attempt
   * already made for it (null: it arrived), so the attempts go on from the second.
   */
  private async downloadWithRetries(file: FileEntry, firstAttempt?: unknown): Promise<void> {
    const store = this.store;
    const path = file.path;
    if (file.size === 0 && firstAttempt === undefined) {
      await this.log(`Arquivo com tamanho zero no manifesto: ${path}. Tratando como caso especial.`);
    }
    const arrived = () => {
      // The row stays on a file still under way rather than naming one that is done.
      const shown = this.shownFile;
      if (shown && shown.path !== path && !shown.done) return;
      store.set({ currentFile: path, filePercent: 100 });
      store.setProgress({ downloadedBytes: file.size, currentSize: file.size });
    };
    let lastError: unknown;
    for (let attempt = 1; attempt <= ATTEMPTS_PER_FILE; attempt++) {
      if (this.stopping) throw this.stopping;
      try {
        if (attempt === 1 && firstAttempt !== undefined) {
          if (firstAttempt !== null) throw firstAttempt;
          arrived();
          void this.log(`Download finalizado: ${path}${file.size === 0 ? ' (arquivo vazio conforme esperado)' : ''}`);
          return;
        }
        if (attempt > 1) {
          await this.log(`Tentativa ${attempt}/${ATTEMPTS_PER_FILE} para ${path}`);
          await sleep(RETRY_DELAY_MS * (attempt - 1));
          if (this.stopping) throw this.stopping;
        }
        // The host checks size and SHA-256 before the file takes its place; a mismatch fails the attempt.
        await this.service.downloadFileInChunks(file, arrived);
        void this.log(`Download finalizado: ${path}${file.size === 0 ? ' (arquivo vazio conforme esperado)' : ''}`);
        return;
      } catch (error) {
        if (error === this.stopping) throw error;
        lastError = error;
        await this.log(`Erro no download de ${path} (tentativa ${attempt}/${ATTEMPTS_PER_FILE}): ${errorText(error)}`);
        // Every further write would meet the same full disk: the run stops here.
        if (isDiskFull(error)) {
          this.stopping = new DiskFullError(DISK_FULL_TEXT);
          throw this.stopping;
        }
        if (attempt < ATTEMPTS_PER_FILE) {
          store.set({ retryNotice: { text: retryNoticeText(path, error), at: Date.now() + RETRY_DELAY_MS * attempt } });
        }
      }
    }
    store.set({ retryCounter: store.getState().retryCounter + 1 });
    await this.log(`Máximo de tentativas atingido para ${path}. Falha permanente.`);
    throw lastError;
  }

  /**
   * "Iniciar Verificação Completa": every manifest file checked on the host and every one that differs
   * in any way repaired (patched when few chunks differ, else downloaded whole).
   */
  async startFullVerification(): Promise<void> {
    await this.verify(null);
  }

  /** "Verificar Arquivo Selecionado": the selected file checked and repaired the same way. */
  async verifyFile(path: string): Promise<void> {
    await this.verify(path);
  }

  /** "Parar verificação": the verification under way ends after the file in hand. */
  stopVerification(): void {
    if (this.verifying) this.verifyStop = true;
  }

  private async verify(onlyPath: string | null): Promise<void> {
    const store = this.store;
    if (this.busy()) return;
    const startTime = Date.now();
    store.set({ running: true, startTime, filePercent: 0, verificationOutcome: null });
    this.stopping = null;
    this.verifying = true;
    this.verifyStop = false;
    try {
      if (onlyPath === null) await this.log('=== Iniciando verificação completa do cliente ===');
      const manifest = await this.service.getManifest();
      const files = onlyPath === null ? manifest.files : manifest.files.filter((f) => f.path === onlyPath).slice(0, 1);
      if (files.length === 0) return;
      const count = files.length;
      store.set({ currentFile: files[0]!.path });
      store.setProgress({
        totalFiles: count,
        completedFiles: 0,
        totalBytes: files.reduce((sum, file) => sum + file.size, 0),
        totalBytesDownloaded: 0,
        downloadedBytes: 0,
      });
      const verdicts = await this.inspect(files, (done) => {
        store.set({ totalPercent: (done * 100) / count, filePercent: (done * 100) / count });
        store.setProgress({ completedFiles: done });
      });
      const failures: FileFailure[] = [];
      let repaired = 0;
      // The chunk checks are over: the repairs' own figures (the file's bytes) are what the status shows.
      store.setProgress({ verificationProgress: { currentChunk: 0, totalChunks: 0, region: '' } });
      for (let i = 0; i < count; i++) {
        const file = files[i]!;
        const verdict = verdicts[i]!;
        if (verdict.action === 'ok') continue;
        if (this.verifyStop) break;
        this.shownFile = null;
        store.set({ currentFile: file.path, filePercent: 0 });
        store.setProgress({ downloadedBytes: 0, currentSize: file.size });
        try {
          await this.repair(file, verdict);
          repaired += 1;
        } catch (error) {
          if (isDiskFull(error)) {
            failures.unshift({ path: file.path, error });
            break;
          }
          failures.push({ path: file.path, error });
          await this.log(`Erro ao reparar ${file.path}: ${errorText(error)}`);
        }
      }
      if (this.verifyStop) {
        const text = `Verificação interrompida: ${repaired} arquivos reparados`;
        store.set({ verificationOutcome: { ok: false, text } });
        await this.log(text);
        return;
      }
      store.set({ totalPercent: 100, filePercent: 100 });
      store.setProgress({ completedFiles: count });
      if (failures.length > 0) {
        const text = isDiskFull(failures[0]!.error) ? DISK_FULL_TEXT : failureSummary(failures.length, failures[0], count);
        store.set({ verificationOutcome: { ok: false, text } });
        await this.log(`Erro na verificação: ${text}`);
      } else {
        store.set({ verificationOutcome: { ok: true, text: `${count} arquivos verificados, ${repaired} reparados` } });
        if (onlyPath === null) await this.log(`Verificação completa finalizada em ${this.elapsed(startTime)}s`);
      }
    } catch (error) {
      store.set({ verificationOutcome: { ok: false, text: `Falha na verificação: ${failureReason(error)}` } });
      await this.log(`Erro na verificação: ${errorText(error)}`);
    } finally {
      this.stopping = new Error('verification ended');
      this.verifying = false;
      store.set({ running: false, checkProgress: null });
    }
  }

  /**
   * Brings one file to its entry: an installed file with a fine index is rebuilt from its own bytes plus
   * the ranges that changed; failing that, a patch where few chunks differ (whole download if it fails),
   * else whole.
   */
  private async repair(file: FileEntry, verdict: Exclude<FileVerdict, { action: 'ok' }>): Promise<void> {
    const store = this.store;
    const arrived = () => {
      const shown = store.getState().progress.downloadedBytes;
      store.setProgress({
        downloadedBytes: file.size,
        totalBytesDownloaded: store.getState().progress.totalBytesDownloaded + file.size - shown,
      });
    };
    const present = verdict.action === 'patch' || verdict.reason !== 'ausente';
    if (present && (await patchInPlace(this.ports, file))) {
      arrived();
      return;
    }
    if (verdict.action === 'patch') {
      try {
        await this.service.updateFileChunks(file, verdict.chunks, verdict.currentHash);
        return;
      } catch (error) {
        if (isDiskFull(error)) throw error;
        await this.log(`Correção por partes de ${file.path} falhou, baixando o arquivo completo`);
      }
    }
    await this.service.downloadFileInChunks(file, arrived);
  }
}
