// What opening the home screen starts: progress listeners, the opening sequence (accounts, versions,
// update run), the game watch, and the user record.
import { useEffect, useRef, useState } from 'react';
import { api } from '@/api/client';
import { DOWNLOAD_PROGRESS_EVENT, GAME_RUNNING_EVENT, type DownloadProgress } from '@/bridge';
import { pageLoad } from '@/shell/pageLoad';
import { sessionStore, type UserRecord } from '@/session/storage';
import { hostPorts } from '@/update/host';
import { ManifestFetchError } from '@/update/manifestService';
import { UPDATER_PROGRESS_EVENT, type ProgressRecord } from '@/update/types';
import type { Updater } from '@/update/updater';
import { openHome } from './homeOpening';

/** The watch's next cycle while the update is blocked, the server cannot be read or the game's state is unknown. */
export const GAME_WATCH_INTERVAL_MS = 2000;
/**
 * The watch's next cycle otherwise, for a newly published server version. The game's start and end come
 * from the host as they happen ("game-running") and start a cycle at once; a screen at rest asks the host
 * nothing in between.
 */
export const VERSION_WATCH_INTERVAL_MS = 60000;

function storedUser(): UserRecord | null {
  try {
    const parsed: unknown = JSON.parse(sessionStore.userText() ?? '');
    return typeof parsed === 'object' && parsed !== null ? (parsed as UserRecord) : null;
  } catch {
    return null;
  }
}

/** Why the server's version could not be read, as the version line tells it. */
function manifestFailure(error: unknown): string {
  return error instanceof ManifestFetchError ? error.reason : String(error);
}

/**
 * One cycle of the game watch, with whether the game client runs as the host last told. Besides the
 * block, it keeps the server's version honest on screen: a manifest that cannot be had shows why (and
 * the next cycle tries again), and a server version seen for the first time (newly published, or
 * reachable again) starts the update when nothing runs and the game is not running. Any other failure
 * ends the cycle silently.
 */
export async function watchGame(updater: Updater, gameRunning: boolean): Promise<void> {
  const store = updater.store;
  try {
    const local = await updater.service.getCurrentVersion();
    let server: string;
    try {
      server = await updater.service.getServerVersion();
    } catch (error) {
      updater.watchedServerVersion = null;
      store.set({ gameRunning, serverVersionError: manifestFailure(error) });
      return;
    }
    const previous = updater.watchedServerVersion;
    updater.watchedServerVersion = server;
    store.set({ gameRunning, serverVersion: server, serverVersionError: null });
    const blocked = gameRunning && local !== server;
    const wasBlocked = store.getState().blocked;
    if (wasBlocked && !blocked) {
      void updater.startUpdateRun();
    } else if (!blocked && !gameRunning && previous !== server && local !== server && !updater.busy()) {
      void updater.startUpdateRun();
    }
    store.set({ blocked });
  } catch {
    // the next cycle comes as usual
  }
}

export function useHomeOpening(updater: Updater) {
  // A stored record is shown by the first render: no second render of the whole screen at opening.
  const [user, setUser] = useState<UserRecord>(() => storedUser() ?? { name: '', email: '' });
  const [watchTick, setWatchTick] = useState(0);
  const opened = useRef(false);

  useEffect(() => {
    if (sessionStore.token() === null) {
      pageLoad.reload();
      return;
    }
    const ports = hostPorts();
    const store = updater.store;
    let alive = true;

    const onProgress = (event: Event) => {
      const detail = (event as CustomEvent<ProgressRecord>).detail;
      if (detail?.verificationProgress) updater.onVerificationProgress(detail.verificationProgress);
    };
    window.addEventListener(UPDATER_PROGRESS_EVENT, onProgress);
    let unlisten: (() => void) | null = null;
    ports
      .listen(DOWNLOAD_PROGRESS_EVENT, (payload) => updater.onDownloadProgress(payload as DownloadProgress))
      .then((stop) => (alive ? (unlisten = stop) : stop()))
      .catch(() => null);

    if (!opened.current) {
      opened.current = true;
      openHome(updater);
    }

    // The game's state as the host last told it; null until the first check answers.
    let gameRunning: boolean | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const cycle = async () => {
      clearTimeout(timer);
      if (!alive) return;
      if (gameRunning === null) {
        const checked = await ports.invoke('check_game_process', {}).catch(() => null);
        gameRunning ??= checked; // an event heard meanwhile is newer
      }
      if (gameRunning !== null) await watchGame(updater, gameRunning);
      if (!alive) return;
      const { blocked, serverVersionError } = store.getState();
      // Only a cycle that finds the update blocked is told to the screen (it opens the game-running
      // dialog again after "OK"); the others change nothing shown.
      if (blocked) setWatchTick((t) => t + 1);
      const soon = blocked || serverVersionError !== null || gameRunning === null;
      timer = setTimeout(watch, soon ? GAME_WATCH_INTERVAL_MS : VERSION_WATCH_INTERVAL_MS);
    };
    // Cycles run one after another, so that one timer at most is pending.
    let cycles = Promise.resolve();
    const watch = () => {
      cycles = cycles.then(cycle).catch(() => undefined);
    };
    let stopWatch: (() => void) | null = null;
    // Listening first, then the first cycle: a start or end of the game in between is heard.
    ports
      .listen(GAME_RUNNING_EVENT, (running) => {
        gameRunning = running === true;
        watch();
      })
      .then((stop) => (alive ? (stopWatch = stop) : stop()))
      .catch(() => null)
      .then(watch);

    if (storedUser() === null) {
      api
        .get<{ success?: boolean; user?: UserRecord }>('/auth/profile')
        .then((answer) => {
          const body = answer as { success?: boolean; user?: UserRecord };
          if (body?.success === true && body.user) {
            sessionStore.setUser(body.user);
            if (alive) setUser(body.user);
          }
        })
        .catch(() => null);
    }

    return () => {
      alive = false;
      clearTimeout(timer);
      stopWatch?.();
      window.removeEventListener(UPDATER_PROGRESS_EVENT, onProgress);
      unlisten?.();
    };
  }, [updater]);

  return { user, watchTick };
}
