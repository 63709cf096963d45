// The home screen's status column: version line, time line, current file, the verification or total
// bar, and the error box.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { ProgressBar } from '@/components/ui/progress-bar';
import { formatBytes, formatElapsed, formatPercent, formatTimeLeft, shortName } from '@/shared/format';
import { checkSecondsLeft, type CheckProgress, type RetryNotice, type RunState } from '@/update/runState';

function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setNow(Date.now());
    if (!active) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

/** The version line: what is installed against the server, or why the server's version is unknown. */
export function versionLine(state: Pick<RunState, 'localVersion' | 'serverVersion' | 'serverVersionError'>): string {
  const { localVersion: local, serverVersion: server, serverVersionError: error } = state;
  const installed = local === '' || local === '0.0.0' ? 'nenhuma versão instalada' : `v${local} instalada`;
  if (error !== null) return `Não foi possível verificar a versão do servidor (${error}) • ${installed}`;
  if (server === '') return `Verificando versão do servidor... • ${installed}`;
  return local !== server ? `v${local} → v${server}` : `Jogo atualizado!! v${local}`;
}

/** "Verificando arquivos: 12 de 287 (40 MB de 280 MB) • Tempo restante: 9s", from the check's data. */
export function checkLine(check: CheckProgress, now: number): string {
  const left = checkSecondsLeft(check, now);
  return (
    `Verificando arquivos: ${check.files} de ${check.totalFiles} (${formatBytes(check.bytes)} de ${formatBytes(check.totalBytes)})` +
    (left === null ? '' : ` • Tempo restante: ${formatTimeLeft(left)}`)
  );
}

/** "Não foi possível conectar ao servidor de arquivos • nova tentativa em 6s". */
export function noticeLine(notice: RetryNotice, now: number): string {
  const left = (notice.at - now) / 1000;
  return `${notice.text} • ${left >= 1 ? `nova tentativa em ${formatTimeLeft(left)}` : 'tentando novamente...'}`;
}

export function totalLine(state: RunState): string {
  const p = state.progress;
  const bytes = p.totalBytesDownloaded > 0 ? ` (${formatBytes(p.totalBytesDownloaded)} de ${formatBytes(p.totalBytes)})` : '';
  return `${p.completedFiles} de ${p.totalFiles} arquivos${bytes}(${formatPercent(state.totalPercent)}%)`;
}

export function StatusArea({ state, onRetry }: { state: RunState; onRetry: () => void }) {
  const now = useNow(state.running);
  const p = state.progress;
  const vp = p.verificationProgress;
  const checking = p.downloadedBytes === 0 && vp.totalChunks > 0;
  const verifying = vp.totalChunks > 0 || vp.currentChunk > 0;
  const verifyPercent = vp.totalChunks === 0 ? 100 : (vp.currentChunk / Math.max(1, vp.totalChunks)) * 100;
  const showEta =
    state.running && !state.downloadsPaused && state.retryNotice === null && state.speed > 0 && p.totalBytes > p.totalBytesDownloaded;
  const notice = state.retryNotice;

  return (
    <section aria-label="Status da atualização" className="flex min-w-0 flex-col gap-1 text-xs text-[#a1a1aa]">
      <p className="text-base text-white">{versionLine(state)}</p>
      {state.startTime > 0 && (
        <div className="flex justify-between gap-4">
          <span>Tempo decorrido: {formatElapsed(state.startTime, Math.max(now, state.startTime))}</span>
          {showEta && (
            <span>
              Tempo Estimado: {formatTimeLeft((p.totalBytes - p.totalBytesDownloaded) / Math.max(1, state.speed))} •{' '}
              {formatBytes(state.speed)}/s
            </span>
          )}
          {state.running && state.downloadsPaused && <span>Pausado</span>}
        </div>
      )}
      {state.running && notice !== null && !state.downloadsPaused && (
        <p role="status" className="text-[#eab308]">
          {noticeLine(notice, now)}
        </p>
      )}
      <div className="flex w-96 flex-col gap-1">
        {state.checkProgress && <p role="status">{checkLine(state.checkProgress, Math.max(now, state.checkProgress.startTime))}</p>}
        <div className="flex justify-between gap-2">
          <span className="truncate" title={state.currentFile}>
            Arquivo atual: {shortName(state.currentFile)}
          </span>
          <span className="shrink-0">
            {checking
              ? 'Checando...'
              : `${formatBytes(p.downloadedBytes)} / ${formatBytes(p.currentSize || 1)} (${formatPercent(state.filePercent)}%)`}
          </span>
        </div>
        <ProgressBar label="Arquivo atual" color="#34d399" percent={checking ? (vp.currentChunk / Math.max(1, vp.totalChunks)) * 100 : state.filePercent} />
        {verifying ? (
          <>
            <div className="flex justify-between">
              <span>Verificando Arquivos</span>
              <span>{vp.totalChunks === 0 ? '100%' : `${formatPercent(verifyPercent)}%`}</span>
            </div>
            <ProgressBar label="Verificando Arquivos" color="#60a5fa" percent={verifyPercent} />
          </>
        ) : (
          <>
            <div className="flex justify-between gap-2">
              <span className="shrink-0">Progresso total</span>
              <span className="text-right">{totalLine(state)}</span>
            </div>
            <ProgressBar label="Progresso total" color={state.blocked ? '#f87171' : 'var(--color-primary)'} percent={state.totalPercent} />
          </>
        )}
        {state.errorText !== null && (
          <div className="mt-1 rounded-md border border-[#ef4444] bg-[#ef4444]/20 p-3">
            <p className="text-[#f87171]">Erro de download: {state.errorText}</p>
            <Button variant="destructive" size="sm" className="mt-2" disabled={state.running} onClick={onRetry}>
              {state.running ? 'Reiniciando...' : 'Tentar Novamente'}
            </Button>
          </div>
        )}
      </div>
    </section>
  );
}
