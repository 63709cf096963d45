// How a failed file is told to the player: the host's and the client's error texts turned into one
// Portuguese reason, and the error box text of a run that could not bring every file to the manifest.
import { formatBytes } from '@/shared/format';

/** Every host error text of a write that ran out of room starts with this. */
export const DISK_FULL_PREFIX = 'Espaço em disco insuficiente';

export const DISK_FULL_TEXT =
  'Espaço em disco insuficiente para continuar a atualização. Libere espaço no disco da pasta do jogo e clique em Tentar Novamente.';

export interface FileFailure {
  path: string;
  error: unknown;
}

function textOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function isDiskFull(error: unknown): boolean {
  return textOf(error).startsWith(DISK_FULL_PREFIX);
}

/** The reason a file failed, in the player's words. */
export function failureReason(error: unknown): string {
  const text = textOf(error);
  const status = /HTTP error[!:]? (?:status: )?(\d{3})/.exec(text);
  if (status) return `o servidor de arquivos respondeu com o código ${status[1]}`;
  if (text.startsWith('Hash do arquivo baixado')) return 'o arquivo recebido não corresponde ao manifesto (SHA-256 diferente)';
  if (text.startsWith('Hash do chunk') || text.startsWith('Hash do arquivo atualizado')) {
    return 'a correção por partes não reproduziu o arquivo do manifesto';
  }
  if (text.startsWith('Tamanho do arquivo baixado')) return 'o download terminou com um tamanho diferente do esperado';
  if (text.startsWith('Erro na requisição') || text.startsWith('Erro ao baixar chunk')) {
    return `falha de conexão com o servidor de arquivos (${text})`;
  }
  if (text.startsWith(DISK_FULL_PREFIX)) return 'espaço em disco insuficiente';
  return text;
}

/** Host texts of a transfer that could not reach the file server or lost it on the way. */
function isConnectionFailure(text: string): boolean {
  return text.startsWith('Erro na requisição') || text.startsWith('Erro ao baixar chunk') || /HTTP error[!:]? (?:status: )?50[234]/.test(text);
}

/** The status line while a failed download waits for its next attempt. */
export function retryNoticeText(path: string, error: unknown): string {
  const text = textOf(error);
  if (isConnectionFailure(text)) return 'Não foi possível conectar ao servidor de arquivos';
  const name = path.split('/').pop() ?? path;
  return `Falha no download de ${name}: ${failureReason(error)}`;
}

/** The error box text of a run (or verification) that ended with `count` of `total` files not verified. */
export function failureSummary(count: number, first: FileFailure | undefined, total: number): string {
  const files = count === 1 ? '1 arquivo' : `${count} arquivos`;
  const reason = first ? ` Primeira falha: ${first.path}: ${failureReason(first.error)}.` : '';
  return `Não foi possível atualizar ${files} de ${total}.${reason}`;
}

export function diskShortText(needed: number, free: number): string {
  return `Espaço em disco insuficiente: a atualização precisa de ${formatBytes(needed)} e há ${formatBytes(free)} livres no disco da pasta do jogo.`;
}
