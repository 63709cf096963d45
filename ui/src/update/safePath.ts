// A manifest names files relative to the game installation. An entry whose path could reach outside
// it (absolute, drive letter, UNC, a ".." step under either separator) or names nothing is refused,
// because the host resolves paths as given and would otherwise read, write or download there.

/** Why the path is refused, or null when it stays inside the installation. */
export function unsafePathReason(path: unknown): string | null {
  if (typeof path !== 'string' || path.length === 0) return 'caminho vazio';
  if (path.includes('\0')) return 'caractere nulo no caminho';
  if (path.startsWith('/') || path.startsWith('\\')) return 'caminho absoluto';
  if (/^[A-Za-z]:/.test(path)) return 'letra de unidade no caminho';
  if (path.split(/[\\/]/).some((part) => part === '..')) return 'componente ".." no caminho';
  return null;
}
