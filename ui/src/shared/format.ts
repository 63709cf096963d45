// Text forms of sizes, durations and percentages shown by the home screen and written to the host log.

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** "0 B", "1.5 KB", "2 MB": two decimals at most, trailing zeros dropped. */
export function formatBytes(bytes: number): string {
  if (bytes === 0) return '0 B';
  const k = Math.min(Math.max(Math.floor(Math.log(bytes) / Math.log(1024)), 0), BYTE_UNITS.length - 1);
  const value = parseFloat((bytes / 1024 ** k).toFixed(2));
  return `${value} ${BYTE_UNITS[k]}`;
}

/** Elapsed time since `startTime` (ms): "{m}m {s}s" or "{s}s". */
export function formatElapsed(startTime: number, now: number): string {
  const s = Math.floor((now - startTime) / 1000);
  const m = Math.floor(s / 60);
  return m > 0 ? `${m}m ${s % 60}s` : `${s}s`;
}

/** Time left from seconds: above 60 minutes "{h}h {m}m", so 3600 s still reads "60m 0s". */
export function formatTimeLeft(seconds: number): string {
  const m = Math.floor(seconds / 60);
  const r = Math.floor(seconds % 60);
  if (m > 60) return `${Math.floor(m / 60)}h ${m % 60}m`;
  if (m > 0) return `${m}m ${r}s`;
  return `${r}s`;
}

export function formatPercent(value: number): string {
  return value.toFixed(1);
}

/** Seconds since `startTime` with two decimals, as the host log lines write them. */
export function elapsedSeconds(startTime: number, now: number): string {
  return ((now - startTime) / 1000).toFixed(2);
}

/** The last two pieces of a path: "a/b/c.pck" -> "b/c.pck". */
export function shortName(path: string): string {
  if (!path) return 'Aguardando download...';
  const pieces = path.split('/');
  if (pieces.length < 2) return pieces[0]!;
  return `${pieces[pieces.length - 2]}/${pieces[pieces.length - 1]}`;
}

/**
 * A date of the service ("2026-12-17T10:00:00Z") as the UI writes dates, "17/12/2026": in Brazilian
 * Portuguese whatever the system's locale; the text as it came when it is no date.
 */
export function formatDate(text: string): string {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleDateString('pt-BR');
}
