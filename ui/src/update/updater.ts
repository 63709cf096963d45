// The update run (check, patch, download in batches with retries, record the version), the full and
// one-file verifications, all writing into one RunStore. One Updater serves the whole UI, so a run
// started by one opening of the home screen is the one the next opening shows.
import { elapsedSeconds, formatBytes } from '@/shared/format';
import { errorText, hostLog, sleep } from './hostLog';
import type { ManifestService } from './manifestService';
import type { HostPorts } from './ports';
import { RunStore } from './runState';
import type { FileEntry, Manifest, VerificationProgress } from './types';
import type { DownloadProgress } from '@/bridge';

export const ATTEMPTS_PER_FILE = 10;
export const RETRY_DELAY_MS = 3000;
export const FILES_PER_BATCH = 100;
export const BATCH_TIME_LIMIT_MS = 600000;
const BATCH_FAILURE_SHARE = 0.2;
const BATCH_FAILURE_MIN_FILES = 10;
const COMPLETION_SHARE = 0.9;
const RETRY_LIMIT = 3;
const NEW_BATCH_LIMIT = 5;
const FILE_FAILURE_ERROR_LIMIT = 10;
const CHECK_SHARE = 20;
const RUN_PERCENT_CAP = 99.9;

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

export class Updater {
  readonly store = new RunStore();
  private starting = 0;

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

  /** Host event "download-progress": shown on the current file whichever download it is about. */
  onDownloadProgress(event: DownloadProgress): void {
    if (event.total > 0 && event.downloaded > 0) {
      this.store.set({ filePercent: event.percentage });
      this.store.setProgress({ downloadedBytes: event.downloaded, currentSize: event.total });
    }
  }

  onVerificationProgress(verificationProgress: VerificationProgress): void {
    this.store.setProgress({ verificationProgress });
  }

  /** Starts the update run; `forced` ("Tentar Novamente") starts even while one runs and clears the error. */
  async startUpdateRun(forced = false, keepRetryCounter = false): Promise<void> {
    const store = this.store;
    if (this.busy() && !forced) return;
    if (forced) store.set({ errorText: null });

    let firstAnswer: boolean;
    let secondAnswer: boolean;
    let localVersion: string;
    let serverVersion: string;
    // A run being started counts as under way, so two starts close together make one run.
    this.starting += 1;
    try {
      firstAnswer = await this.ports.invoke('check_game_process', {});
      secondAnswer = await this.ports.invoke('check_game_process', {});
      localVersion = await this.service.getCurrentVersion();
      serverVersion = await this.service.getServerVersion();
    } catch {
      return;
    } finally {
      this.starting -= 1;
    }
    if (secondAnswer) {
      store.set({ gameRunning: true });
      return;
    }
    if (firstAnswer && localVersion !== serverVersion) {
      store.set({ blocked: true });
      return;
    }

    const startTime = Date.now();
    store.set({
      running: true,
      startTime,
      retryCounter: keepRetryCounter ? store.getState().retryCounter : 0,
    });
    let restart = false;
    try {
      await this.log('=== Iniciando processo de atualização ===');
      restart = await this.runSteps(startTime);
    } catch (error) {
      store.set({ errorText: messageOf(error) });
      await this.log(`Erro fatal na atualização após ${this.elapsed(startTime)}s: ${errorText(error)}`);
    } finally {
      if (!restart) store.set({ running: false });
    }
    if (restart) {
      try {
        await this.startUpdateRun(true, true);
      } finally {
        store.set({ running: false });
      }
    }
  }

  /** Steps 4 to 13 of a run; true when the run is to start again (too few files arrived). */
  private async runSteps(startTime: number): Promise<boolean> {
    const store = this.store;
    const check = await this.service.checkUpdates();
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
      return false;
    }

    const manifest = await this.service.getManifest();
    const { downloadList, bytesToDownload } = await this.checkPhase(manifest, check.filesToUpdate);
    await this.log(
      `Verificação completa: ${downloadList.length} arquivos precisam de download (${formatBytes(bytesToDownload)})`,
    );
    store.setProgress({
      totalFiles: downloadList.length,
      totalBytes: bytesToDownload,
      currentSize: 0,
      downloadedBytes: 0,
      totalBytesDownloaded: 0,
      completedFiles: 0,
      verificationProgress: { currentChunk: 0, totalChunks: 0, region: '' },
    });

    if (downloadList.length === 0) {
      await this.log('Não há arquivos para baixar, finalizando atualização');
    } else {
      const completed = await this.downloadInBatches(downloadList, bytesToDownload);
      const listLength = downloadList.length;
      const share = completed / listLength;
      if (share < COMPLETION_SHARE) {
        const text = `Atualização incompleta. Apenas ${completed} de ${listLength} arquivos foram baixados (${(share * 100).toFixed(1)}%)`;
        await this.log(text);
        const counter = store.getState().retryCounter;
        if (counter < RETRY_LIMIT) {
          store.set({ retryCounter: counter + 1 });
          await this.log(`Tentando reiniciar a atualização (tentativa ${counter + 1})`);
          await sleep(RETRY_DELAY_MS);
          return true;
        }
        throw new Error(text);
      }
    }

    store.set({ totalPercent: 100, filePercent: 100 });
    await this.service.saveLocalVersion(manifest);
    store.set({ localVersion: manifest.version, serverVersion: manifest.version });
    await this.log(`Atualização concluída em ${this.elapsed(startTime)}s!`);
    return false;
  }

  private async checkPhase(
    manifest: Manifest,
    filesToUpdate: string[],
  ): Promise<{ downloadList: FileEntry[]; bytesToDownload: number }> {
    const store = this.store;
    const entries = new Map<string, FileEntry>();
    for (const file of manifest.files) if (!entries.has(file.path)) entries.set(file.path, file);
    const count = filesToUpdate.length;
    await this.log(`Iniciando verificação de ${count} arquivos...`);
    const downloadList: FileEntry[] = [];
    let bytesToDownload = 0;
    for (let i = 0; i < count; i++) {
      const path = filesToUpdate[i]!;
      const entry = entries.get(path);
      if (!entry) continue;
      store.set({ currentFile: path });
      if (i % 100 === 0) {
        store.set({ totalPercent: (i / count) * CHECK_SHARE });
        if (i % 1000 === 0) await this.log(`Verificando arquivo ${i + 1}/${count}`);
      }
      try {
        if (!(await this.ports.invoke('check_file_exists', { path }))) {
          downloadList.push(entry);
          bytesToDownload += entry.size;
          continue;
        }
        const result = await this.service.checkFileNeedsUpdate(entry);
        if (result.needsFullUpdate) {
          downloadList.push(entry);
          bytesToDownload += entry.size;
        } else if (result.modifiedChunks.length > 0) {
          bytesToDownload += result.modifiedChunks.reduce((sum, chunk) => sum + chunk.size, 0);
          await this.service.updateFileChunks(entry, result.modifiedChunks);
        }
      } catch (error) {
        await this.log(`Erro ao verificar ${path}: ${errorText(error)}`);
      }
    }
    return { downloadList, bytesToDownload };
  }

  /** Steps 8 to 10: the batches one after the other; returns how many files arrived. */
  private async downloadInBatches(downloadList: FileEntry[], bytesToDownload: number): Promise<number> {
    const store = this.store;
    const listLength = downloadList.length;
    const batchCount = Math.ceil(listLength / FILES_PER_BATCH);
    let completed = new Set<string>();
    let processed = 0;
    for (let k = 1; k <= batchCount; k++) {
      const files = downloadList.slice((k - 1) * FILES_PER_BATCH, k * FILES_PER_BATCH);
      if (store.getState().retryCounter >= NEW_BATCH_LIMIT) {
        throw new Error('Número máximo de tentativas de retry atingido. Interrompendo atualização.');
      }
      await this.log(`Iniciando lote ${k}/${batchCount} (${files.length} arquivos)`);
      const input: BatchInput = { files, bytesToDownload, listLength };
      let result: BatchResult;
      for (;;) {
        try {
          result = await this.processBatch(input, completed, processed);
          break;
        } catch (error) {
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
      completed = result.completed;
      processed = result.processed;
      await this.log(
        `Lote ${k}/${batchCount} concluído. Progresso: ${completed.size}/${listLength} arquivos, ${formatBytes(processed)}/${formatBytes(bytesToDownload)}`,
      );
      store.set({ totalPercent: Math.min(CHECK_SHARE + (completed.size / listLength) * (100 - CHECK_SHARE), RUN_PERCENT_CAP) });
      store.setProgress({ completedFiles: completed.size, totalBytesDownloaded: processed });
    }
    return completed.size;
  }

  /** Every file of the batch at once; ends when all have finished or after 10 minutes. */
  private processBatch(input: BatchInput, completedBefore: Set<string>, processedBefore: number): Promise<BatchResult> {
    const store = this.store;
    const { files, bytesToDownload, listLength } = input;
    const completed = new Set(completedBefore);
    let processed = processedBefore;
    let successes = 0;
    let failures = 0;

    return new Promise<BatchResult>((resolve, reject) => {
      let settled = false;
      const timer = setTimeout(() => {
        settled = true;
        void this.log('Timeout no processamento do lote após 10 minutos');
        resolve({ completed: new Set(completed), processed });
      }, BATCH_TIME_LIMIT_MS);

      const downloads = files.map(async (file) => {
        if (completedBefore.has(file.path)) {
          await this.log(`Arquivo já processado previamente: ${file.path}`);
          return;
        }
        store.set({ currentFile: file.path });
        try {
          await this.downloadWithRetries(file);
          processed += file.size;
          successes += 1;
          completed.add(file.path);
          const completedFiles = completedBefore.size + successes;
          // With nothing but empty files to fetch the byte share is undefined; the bar follows the count.
          const share = bytesToDownload > 0 ? processed / bytesToDownload : completedFiles / listLength;
          store.set({ totalPercent: Math.min(share * 100, RUN_PERCENT_CAP) });
          store.setProgress({ completedFiles, totalBytesDownloaded: processed });
          await this.log(`Download completo: ${file.path} (${completed.size} de ${listLength} total)`);
        } catch (error) {
          failures += 1;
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

  private async downloadWithRetries(file: FileEntry): Promise<void> {
    const store = this.store;
    const path = file.path;
    if (file.size === 0) {
      await this.log(`Arquivo com tamanho zero no manifesto: ${path}. Tratando como caso especial.`);
    }
    let lastError: unknown;
    for (let attempt = 1; attempt <= ATTEMPTS_PER_FILE; attempt++) {
      try {
        if (attempt > 1) {
          await this.log(`Tentativa ${attempt}/${ATTEMPTS_PER_FILE} para ${path}`);
          await sleep(RETRY_DELAY_MS * (attempt - 1));
        }
        await this.service.downloadFileInChunks(file, () => {
          store.set({ currentFile: path, filePercent: 100 });
          store.setProgress({ downloadedBytes: file.size, currentSize: file.size });
        });
        if (!(await this.ports.invoke('check_file_exists', { path }))) {
          throw new Error(`O arquivo não foi criado após o download: ${path}`);
        }
        const size = await this.ports.invoke('get_file_size', { path });
        if (size === 0 && file.size !== 0) throw new Error(`Arquivo baixado com tamanho zero: ${path}`);
        await this.log(`Download finalizado: ${path}${file.size === 0 ? ' (arquivo vazio conforme esperado)' : ''}`);
        return;
      } catch (error) {
        lastError = error;
        await this.log(`Erro no download de ${path} (tentativa ${attempt}/${ATTEMPTS_PER_FILE}): ${errorText(error)}`);
      }
    }
    store.set({ retryCounter: store.getState().retryCounter + 1 });
    await this.log(`Máximo de tentativas atingido para ${path}. Falha permanente.`);
    throw lastError;
  }

  /** "Iniciar Verificação Completa": every manifest file checked, whole files fetched where needed. */
  async startFullVerification(): Promise<void> {
    const store = this.store;
    if (this.busy()) return;
    const startTime = Date.now();
    store.set({ running: true, startTime, filePercent: 0 });
    try {
      await this.log('=== Iniciando verificação completa do cliente ===');
      const manifest = await this.service.getManifest();
      const count = manifest.files.length;
      store.setProgress({
        totalFiles: count,
        completedFiles: 0,
        totalBytes: manifest.files.reduce((sum, file) => sum + file.size, 0),
        totalBytesDownloaded: 0,
        downloadedBytes: 0,
      });
      for (let i = 0; i < count; i++) {
        const file = manifest.files[i]!;
        const p = ((i + 1) / count) * 100;
        store.set({ currentFile: file.path, filePercent: p });
        const onComplete = () => {
          const shown = store.getState().progress.downloadedBytes;
          store.set({ filePercent: Math.min(p + 100 / count, 100) });
          store.setProgress({
            downloadedBytes: file.size,
            totalBytesDownloaded: store.getState().progress.totalBytesDownloaded + file.size - shown,
          });
        };
        if (!(await this.ports.invoke('check_file_exists', { path: file.path }))) {
          await this.service.downloadFileInChunks(file, onComplete);
        } else {
          const result = await this.service.checkFileNeedsUpdate(file);
          if (result.needsFullUpdate) {
            await this.ports.invoke('remove_file', { path: file.path }).catch(() => null);
            await this.service.downloadFileInChunks(file, onComplete);
          }
        }
        store.set({ totalPercent: ((i + 1) * 100) / count });
        store.setProgress({ completedFiles: i + 1 });
      }
      await this.log(`Verificação completa finalizada em ${this.elapsed(startTime)}s`);
    } catch (error) {
      await this.log(`Erro na verificação: ${errorText(error)}`);
    } finally {
      store.set({ running: false });
    }
  }

  /** "Verificar Arquivo Selecionado": the file is fetched whole again, unchecked. */
  async verifyFile(path: string): Promise<void> {
    const store = this.store;
    if (this.busy()) return;
    store.set({ running: true, startTime: Date.now(), filePercent: 0 });
    try {
      const manifest = await this.service.getManifest();
      const file = manifest.files.find((entry) => entry.path === path);
      if (!file) return;
      store.set({ currentFile: file.path });
      await this.service.downloadFileInChunks(file, (percent, bytes) => {
        const shown = store.getState().progress.downloadedBytes;
        store.set({ filePercent: percent });
        store.setProgress({
          downloadedBytes: bytes,
          totalBytesDownloaded: store.getState().progress.totalBytesDownloaded + bytes - shown,
        });
      });
    } catch (error) {
      await this.log(`Erro na verificação: ${errorText(error)}`);
    } finally {
      store.set({ running: false });
    }
  }
}
