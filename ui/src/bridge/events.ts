// Events between host and page. Names shared with src/bridge/protocol.h.
export const UPDATE_CHECK_EVENT = 'updater://check-update';
export const UPDATE_AVAILABLE_EVENT = 'updater://update-available';
export const UPDATE_STATUS_EVENT = 'updater://update-status';
export const DOWNLOAD_PROGRESS_EVENT = 'download-progress';
/** The host's watch: the account list file was written, created or removed (payload null). */
export const ACCOUNTS_CHANGED_EVENT = 'accounts-changed';
/** The host's watch: the game client started (payload true) or ended (false). */
export const GAME_RUNNING_EVENT = 'game-running';

export interface HostEvent<T> {
  event: string;
  windowLabel: string | null;
  payload: T;
  id: number;
}

export interface DownloadProgress {
  downloaded: number;
  total: number;
  percentage: number;
  /** download_files_verified: the first file of the call, telling apart calls under way together. */
  batch?: string;
  /**
   * download_verified and download_files_verified: the file the report is about and its bytes on disk
   * (its part, kept through a failed attempt, or 0 once a failure removed it), of its size.
   */
  file?: string;
  fileDownloaded?: number;
  fileSize?: number;
}

export interface UpdateAvailable {
  version: string;
  date: string | null;
  body: string;
  /** The release file of this system's platform, from its entry in the release record. */
  url: string;
}

export interface UpdateStatus {
  status: 'UPTODATE' | 'ERROR';
  error: string | null;
}
