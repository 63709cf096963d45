// A manifest is checked whole before anything is written: one bad entry could otherwise install a
// truncated file and record it as done (a negative or absurd size), or forge host log lines (a line
// break in a path). The reasons are shown to the player as "Manifesto inválido: {reason}".

/** Largest size accepted for one file (1 TiB): anything above is a broken manifest, not a game file. */
export const MAX_FILE_SIZE = 2 ** 40;

const HASH = /^[0-9a-f]{64}$/;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

function isSize(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= MAX_FILE_SIZE;
}

/** How a path is named in a reason: as JSON text, so control characters show as escapes. */
function named(path: unknown): string {
  return JSON.stringify(path) ?? String(path);
}

function entryProblem(entry: unknown, index: number): string | null {
  if (typeof entry !== 'object' || entry === null) return `entrada ${index + 1} não é um objeto`;
  const file = entry as Record<string, unknown>;
  const path = file.path;
  if (typeof path !== 'string') return `entrada ${index + 1} sem caminho`;
  if (CONTROL.test(path)) return `caractere de controle no caminho ${named(path)}`;
  if (!isSize(file.size)) return `tamanho inválido (${named(file.size)}) em ${path}`;
  if (typeof file.hash !== 'string' || !HASH.test(file.hash)) return `hash inválido em ${path}`;
  if (typeof file.downloadUrl !== 'string' || file.downloadUrl === '') return `endereço de download ausente em ${path}`;
  if (!Array.isArray(file.chunks)) return `lista de chunks ausente em ${path}`;
  return chunksProblem(file.chunks as unknown[], file.size, path);
}

/**
 * The chunks cut the file from offset 0 to its end, back to back, none empty. Their sizes may differ:
 * the publisher cuts by content, so that bytes that moved keep their chunks.
 */
function chunksProblem(chunks: unknown[], size: number, path: string): string | null {
  if (chunks.length === 0) return null;
  const mismatch = `lista de chunks não corresponde ao tamanho em ${path}`;
  let end = 0;
  for (let i = 0; i < chunks.length; i++) {
    const chunk = chunks[i] as Record<string, unknown> | null;
    if (typeof chunk !== 'object' || chunk === null) return mismatch;
    if (chunk.offset !== end || !isSize(chunk.size) || chunk.size === 0) return mismatch;
    if (typeof chunk.hash !== 'string' || !HASH.test(chunk.hash)) return `hash de chunk inválido em ${path}`;
    if (typeof chunk.url !== 'string' || chunk.url === '') return `endereço de chunk ausente em ${path}`;
    end += chunk.size;
  }
  return end === size ? null : mismatch;
}

/** Why the manifest cannot be used, or null when every entry is sound. */
export function manifestProblem(body: unknown): string | null {
  if (typeof body !== 'object' || body === null) return 'o conteúdo não é um objeto';
  const manifest = body as Record<string, unknown>;
  if (typeof manifest.version !== 'string' || manifest.version === '' || CONTROL.test(manifest.version)) {
    return 'versão ausente ou inválida';
  }
  if (!Array.isArray(manifest.files)) return 'lista de arquivos ausente';
  for (let i = 0; i < manifest.files.length; i++) {
    const problem = entryProblem(manifest.files[i], i);
    if (problem) return problem;
  }
  return null;
}
