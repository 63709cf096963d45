// The patch road that fetches only what changed: for a file that differs, the host rebuilds it from the
// bytes the installation already holds, wherever they sit (the old file, or another installed file of
// the same content when it moved), and fetches only the rest, by range (patch_file_delta). It is tried
// before the other roads; a file it cannot bring to its manifest entry stays on them, as it was planned.
import type { DeltaPatchReport } from '@/bridge';
import { errorText, hostLog } from './hostLog';
import type { HostPorts } from './ports';
import type { ChunkEntry, FileEntry } from './types';

/** The part of a run's plan this road changes: whole downloads and fixed-place patches still to do. */
export interface DeltaPlanned {
  downloads: FileEntry[];
  patches: { file: FileEntry; chunks: ChunkEntry[] }[];
  bytesToDownload: number;
}

export interface DeltaContext {
  /** Files of the plan that are not on disk. */
  absent: Set<string>;
  /** The installed version's record: path to hash. */
  recorded: Record<string, string>;
  /** Told of the file being worked on. */
  onFile?: (path: string) => void;
}

/** An installed file that held the new file's content under another name, by the version record. */
function movedFrom(file: FileEntry, ctx: DeltaContext): string | null {
  for (const [path, hash] of Object.entries(ctx.recorded)) {
    if (hash === file.hash && path !== file.path && !ctx.absent.has(path)) return path;
  }
  return null;
}

async function rebuild(ports: HostPorts, file: FileEntry, source: string): Promise<DeltaPatchReport> {
  return ports.invoke('patch_file_delta', {
    path: file.path,
    source,
    size: file.size,
    hash: file.hash,
    chunks: file.chunks.map((c) => [c.offset, c.size, c.hash] as [number, number, string]),
    index: file.index ?? null,
    url: file.downloadUrl,
    headers: { Authorization: `Bearer ${ports.token() ?? ''}` },
    onProgress: true,
  });
}

/** Whether the host brought the file to its entry; the host logs where the bytes came from. */
async function tried(ports: HostPorts, file: FileEntry, source: string, ctx?: DeltaContext): Promise<boolean> {
  ctx?.onFile?.(file.path);
  try {
    const report = await rebuild(ports, file, source);
    if (report.error === null) return true;
  } catch (error) {
    await hostLog(ports, `Correção por índice de ${file.path} não aplicada: ${errorText(error)}`);
  }
  return false;
}

/**
 * Rebuilds from the installation every planned file it can: files that exist and have a fine index, and
 * new files whose content is installed under another name. Those that succeed leave the plan.
 */
export async function patchFromInstallation(ports: HostPorts, plan: DeltaPlanned, ctx: DeltaContext): Promise<void> {
  const downloads: FileEntry[] = [];
  for (const file of plan.downloads) {
    const source = ctx.absent.has(file.path) ? movedFrom(file, ctx) : file.index && file.size > 0 ? file.path : null;
    if (source !== null && (await tried(ports, file, source, ctx))) {
      plan.bytesToDownload -= file.size;
    } else {
      downloads.push(file);
    }
  }
  plan.downloads.splice(0, plan.downloads.length, ...downloads);

  const patches: DeltaPlanned['patches'] = [];
  for (const patch of plan.patches) {
    if (patch.file.index && (await tried(ports, patch.file, patch.file.path, ctx))) {
      plan.bytesToDownload -= patch.chunks.reduce((sum, c) => sum + c.size, 0);
    } else {
      patches.push(patch);
    }
  }
  plan.patches.splice(0, plan.patches.length, ...patches);
}

/**
 * Rebuilds one installed file that differs from its entry from its own bytes and its fine index (the
 * verification's repair); false when it has no index or the host could not, the file left as it was.
 */
export async function patchInPlace(ports: HostPorts, file: FileEntry): Promise<boolean> {
  return !!file.index && file.size > 0 && (await tried(ports, file, file.path));
}
