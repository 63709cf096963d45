// The host's command table as the UI sees it: name -> argument object and result.
// tests/bridge/ui_command_table.test.cpp checks names and argument keys against the host's table.

export type ByteArray = number[];

export interface FileInfo {
  size: number;
  modified: number;
}

/** One entry of `hash_file_chunks`: the digest, or the error text a read of that chunk gives. */
export type ChunkHash = string | { error: string };

/** One manifest entry for `check_files`: chunks as [offset, size, hash]. */
export interface FileCheckOrder {
  path: string;
  hash: string;
  chunks: [number, number, string][];
}

/** One file for `download_files_verified`: where it comes from, where it goes, and what it must be. */
export interface VerifiedDownloadOrder {
  url: string;
  destinationPath: string;
  size: number;
  hash: string;
}

/** What `check_files` found for one entry; `modified` lists the chunks that differ or cannot be read. */
export interface FileCheckReport {
  exists: boolean;
  size: number | null;
  hash: string | null;
  modified: ({ index: number; hash: string } | { index: number; error: string })[];
}

/** `patch_file`: the digests of the chunks received, the patched copy's digest, and the failure if any. */
export interface PatchReport {
  chunks: string[];
  finalHash: string | null;
  error: string | null;
}

/** `patch_file_delta`: where the new file's bytes came from, and the failure if any. */
export interface DeltaPatchReport {
  localBytes: number;
  networkBytes: number;
  indexBytes: number;
  requests: number;
  error: string | null;
}

/** The game downloads' total rate in bytes per second (0 = no limit) and whether they are paused. */
export interface DownloadControls {
  bytesPerSecond: number;
  paused: boolean;
}

/**
 * `fetch_manifest`: the server's answer to the manifest request. An accepted manifest (a 2xx answer that
 * passed the host's signature checks) is read and held by the host, which answers what the page needs to
 * decide without its entries; the entries come a page at a time with `manifest_files`. `refused` says why
 * a 2xx answer was not accepted; `notModified`: the server answered 304 and the host's copy of that
 * manifest stands (checked again); `etag`: the tag of the manifest answered, "" when the server sends none;
 * `id`: the held manifest, null when none is; `unreadable`: the reader's text for a body that is no
 * manifest; `version`: the manifest's own, as sent; `received`: its entries; `problem`: why it cannot be
 * used; `ignored`: [reason, path] of the entries left out for a path that could reach outside the
 * installation; `files`: the entries kept.
 */
export interface ManifestAnswer {
  status: number;
  refused: string | null;
  etag: string;
  notModified: boolean;
  id: string | null;
  unreadable: string | null;
  version: unknown;
  received: number;
  problem: string | null;
  ignored: [string, string][];
  files: number;
}

/** One entry of a held manifest, as `manifest_files` answers it. */
export interface ManifestFile {
  path: string;
  hash: string;
  size: number;
  downloadUrl: string;
  chunks: { offset: number; size: number; hash: string; url: string }[];
  index?: { url: string; size: number; hash: string };
}

export interface Commands {
  read_file: { args: { path: string }; result: ByteArray };
  read_file_chunk: { args: { path: string; offset: number; size: number }; result: ByteArray };
  save_file: { args: { path: string; data: ByteArray }; result: null };
  save_binary_file: { args: { path: string; data: ByteArray; append: boolean }; result: null };
  write_file_chunk: { args: { path: string; offset: number; data: ByteArray }; result: null };
  create_empty_file: { args: { path: string; size: number }; result: null };
  copy_file: { args: { from: string; to: string }; result: null };
  rename_file: { args: { from: string; to: string }; result: null };
  remove_file: { args: { path: string }; result: null };
  create_dir: { args: { path: string }; result: null };
  check_file_exists: { args: { path: string }; result: boolean };
  check_files_exist: { args: { paths: string[] }; result: boolean[] };
  get_file_size: { args: { path: string }; result: number };
  get_file_info: { args: { path: string }; result: FileInfo };
  check_file_hash: { args: { path: string; expectedHash: string }; result: boolean };
  get_project_dir: { args: Record<string, never>; result: string };
  get_version_path: { args: Record<string, never>; result: string };
  ensure_version_dir: { args: Record<string, never>; result: null };
  read_version_file: { args: { path: string }; result: string };
  download_file: { args: { url: string; path: string; headers: [string, string][] }; result: null };
  download_file_streaming: {
    args: { url: string; destinationPath: string; headers: unknown; onProgress: boolean };
    result: null;
  };
  load_from_file: { args: Record<string, never>; result: string };
  save_to_file: { args: { newAccount: string }; result: null };
  update_accounts: { args: { accounts: string }; result: null };
  log_message: { args: { message: string }; result: null };
  log_messages: { args: { messages: string[] }; result: null };
  play_game: { args: Record<string, never>; result: null };
  execute_game: { args: { user: string; pwd: string }; result: null };
  check_game_process: { args: Record<string, never>; result: boolean };
  get_process_path: { args: Record<string, never>; result: string };
  get_current_exe_path: { args: Record<string, never>; result: string };
  get_install_dir: { args: Record<string, never>; result: string };
  set_msi_install_dir: { args: { path: string }; result: null };
  get_updater_paths: { args: Record<string, never>; result: [string, string] };
  find_temp_exe: { args: Record<string, never>; result: string[] };
  move_new_exe: { args: { currentPath: string; newVersion: string }; result: never };
  replace_current_exe: { args: { version: string }; result: never };
  replace_executable: { args: { newPath: string }; result: null };
  replace_updater_executable: { args: { newVersion: string }; result: null };
  create_update_flag: { args: { version: string }; result: null };
  create_update_script: { args: { newVersion: string }; result: null };
  start_update: { args: { url: string; version: string }; result: never };
  hash_file: { args: { path: string }; result: string };
  hash_file_chunks: { args: { path: string; chunks: [number, number][] }; result: ChunkHash[] };
  check_files: { args: { files: FileCheckOrder[] }; result: FileCheckReport[] };
  download_verified: {
    args: { url: string; destinationPath: string; headers: unknown; size: number; hash: string; onProgress: boolean };
    result: null;
  };
  download_files_verified: {
    args: { files: VerifiedDownloadOrder[]; headers: unknown; onProgress: boolean };
    /** Per file, in order: null when it arrived verified, else its error text. */
    result: (string | null)[];
  };
  patch_file: {
    args: { path: string; size: number; hash: string; chunks: [number, number, string, string][]; headers: unknown };
    result: PatchReport;
  };
  patch_file_delta: {
    args: {
      path: string;
      source: string;
      size: number;
      hash: string;
      chunks: [number, number, string][];
      index: { url: string; size: number; hash: string } | null;
      url: string;
      headers: unknown;
      onProgress: boolean;
    };
    result: DeltaPatchReport;
  };
  get_free_space: { args: { path: string }; result: number };
  get_download_controls: { args: Record<string, never>; result: DownloadControls };
  set_download_limit: { args: { bytesPerSecond: number }; result: null };
  set_downloads_paused: { args: { paused: boolean }; result: null };
  fetch_manifest: { args: { url: string; headers: Record<string, string> }; result: ManifestAnswer };
  manifest_files: { args: { id: string; start: number; count: number }; result: ManifestFile[] };
  save_version_record: { args: { path: string; id: string }; result: null };
  read_recorded_version: { args: { path: string }; result: string };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandResult<K extends CommandName> = Commands[K]['result'];

/** Argument keys per command, in the host's extraction order. */
export const COMMAND_ARG_KEYS: { [K in CommandName]: (keyof CommandArgs<K>)[] } = {
  read_file: ['path'],
  read_file_chunk: ['path', 'offset', 'size'],
  save_file: ['path', 'data'],
  save_binary_file: ['path', 'data', 'append'],
  write_file_chunk: ['path', 'offset', 'data'],
  create_empty_file: ['path', 'size'],
  copy_file: ['from', 'to'],
  rename_file: ['from', 'to'],
  remove_file: ['path'],
  create_dir: ['path'],
  check_file_exists: ['path'],
  check_files_exist: ['paths'],
  get_file_size: ['path'],
  get_file_info: ['path'],
  check_file_hash: ['path', 'expectedHash'],
  get_project_dir: [],
  get_version_path: [],
  ensure_version_dir: [],
  read_version_file: ['path'],
  download_file: ['url', 'path', 'headers'],
  download_file_streaming: ['url', 'destinationPath', 'headers', 'onProgress'],
  load_from_file: [],
  save_to_file: ['newAccount'],
  update_accounts: ['accounts'],
  log_message: ['message'],
  log_messages: ['messages'],
  play_game: [],
  execute_game: ['user', 'pwd'],
  check_game_process: [],
  get_process_path: [],
  get_current_exe_path: [],
  get_install_dir: [],
  set_msi_install_dir: ['path'],
  get_updater_paths: [],
  find_temp_exe: [],
  move_new_exe: ['currentPath', 'newVersion'],
  replace_current_exe: ['version'],
  replace_executable: ['newPath'],
  replace_updater_executable: ['newVersion'],
  create_update_flag: ['version'],
  create_update_script: ['newVersion'],
  start_update: ['url', 'version'],
  hash_file: ['path'],
  hash_file_chunks: ['path', 'chunks'],
  check_files: ['files'],
  download_verified: ['url', 'destinationPath', 'headers', 'size', 'hash', 'onProgress'],
  download_files_verified: ['files', 'headers', 'onProgress'],
  patch_file: ['path', 'size', 'hash', 'chunks', 'headers'],
  patch_file_delta: ['path', 'source', 'size', 'hash', 'chunks', 'index', 'url', 'headers', 'onProgress'],
  get_free_space: ['path'],
  get_download_controls: [],
  set_download_limit: ['bytesPerSecond'],
  set_downloads_paused: ['paused'],
  fetch_manifest: ['url', 'headers'],
  manifest_files: ['id', 'start', 'count'],
  save_version_record: ['path', 'id'],
  read_recorded_version: ['path'],
};
