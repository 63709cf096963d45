// Shapes of the game-files manifest, the local version record and the progress record.

export interface ChunkEntry {
  offset: number;
  size: number;
  hash: string;
  url: string;
}

export interface FileEntry {
  path: string;
  hash: string;
  size: number;
  downloadUrl: string;
  chunks: ChunkEntry[];
  /** The file's fine chunk index (an extra member of the publisher's; launchers without it ignore it). */
  index?: { url: string; size: number; hash: string };
}

export interface Manifest {
  version: string;
  files: FileEntry[];
}

/** A manifest the host checked and holds (`id` names it there), with its files. */
export interface HeldManifest extends Manifest {
  id: string;
}

/** What deciding needs of the host's manifest: which one it is, its version and its number of files. */
export interface ManifestSummary {
  id: string;
  version: string;
  fileCount: number;
}

export interface VersionRecord {
  version: string;
  files: Record<string, string>;
}

export interface VerificationProgress {
  currentChunk: number;
  totalChunks: number;
  region: string;
}

export interface ProgressRecord {
  currentSize: number;
  downloadedBytes: number;
  totalBytes: number;
  totalBytesDownloaded: number;
  completedFiles: number;
  totalFiles: number;
  verificationProgress: VerificationProgress;
}

export interface CheckResult {
  needsUpdate: boolean;
  filesToUpdate: string[];
  currentVersion: string;
  serverVersion: string;
  /** Of filesToUpdate, those not on disk at all: they need no check before their download. */
  absent?: string[];
}

export interface FileCheckResult {
  needsFullUpdate: boolean;
  modifiedChunks: ChunkEntry[];
}

export type DownloadCallback = (percent: number, bytes: number) => void;

export const UPDATER_PROGRESS_EVENT = 'updater-progress';

export function emptyProgress(): ProgressRecord {
  return {
    currentSize: 0,
    downloadedBytes: 0,
    totalBytes: 0,
    totalBytesDownloaded: 0,
    completedFiles: 0,
    totalFiles: 0,
    verificationProgress: { currentChunk: 0, totalChunks: 0, region: '' },
  };
}
