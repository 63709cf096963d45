// What opening the home screen starts: progress listeners, the opening sequence (accounts, versions,
// update run), the game watch every 2 s, and the user record.
import { useEffect, useRef, useState } from 'react';
import { api } from '@/api/client';
import { DOWNLOAD_PROGRESS_EVENT, type DownloadProgress } from '@/bridge';
import { runLauncherUpdateCheck } from '@/launcher-update/launcherUpdate';
import { pageLoad } from '@/shell/pageLoad';
import { sessionStore, type UserRecord } from '@/session/storage';
import { hostPorts } from '@/update/host';
import { ManifestFetchError } from '@/update/manifestService';
import { UPDATER_PROGRESS_EVENT, type ProgressRecord } from '@/update/types';
import type { Updater } from '@/update/updater';

export const GAME_WATCH_INTERVAL_MS = 2000;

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
 * One cycle of the game watch. Besides the block, it keeps the server's version honest on screen: a
 * manifest that cannot be had shows why (and the next cycle tries again), and a server version seen for
 * the first time (newly published, or reachable again) starts the update when nothing runs and the game
 * is not running. Any other failure ends the cycle silently.
 */
export async function watchGame(updater: Updater): Promise<void> {
  const ports = hostPorts();
  const store = updater.store;
  try {
    const first = await ports.invoke('check_game_process', {});
    const second = await ports.invoke('check_game_process', {});
    const local = await updater.service.getCurrentVersion();
    let server: string;
    try {
      server = await updater.service.getServerVersion();
    } catch (error) {
      updater.watchedServerVersion = null;
      store.set({ gameRunning: second, serverVersionError: manifestFailure(error) });
      return;
    }
    const previous = updater.watchedServerVersion;
    updater.watchedServerVersion = server;
    store.set({ gameRunning: second, serverVersion: server, serverVersionError: null });
    const blocked = first && local !== server;
    const wasBlocked = store.getState().blocked;
    if (wasBlocked && !blocked) {
      void updater.startUpdateRun();
    } else if (!blocked && !first && !second && previous !== server && local !== server && !updater.busy()) {
      void updater.startUpdateRun();
    }
    store.set({ blocked });
  } catch {
    // the next cycle comes as usual
  }
}

export function useHomeOpening(updater: Updater) {
  const [user, setUser] = useState<UserRecord>({ name: '', email: '' });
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
      // The launcher's own update check runs at every opening, beside the game files' run.
      void runLauncherUpdateCheck();
      void (async () => {
        await ports.invoke('load_from_file', {}).catch(() => null);
        try {
          const local = await updater.service.getCurrentVersion();
          store.set({ localVersion: local });
          const server = await updater.service.getServerVersion();
          store.set({ serverVersion: server, serverVersionError: null });
        } catch (error) {
          // The versions that could be read stay; the version line says why the server's is missing.
          store.set({ serverVersionError: manifestFailure(error) });
        }
        await updater.startUpdateRun();
      })();
    }

    // Only a cycle that finds the update blocked is told to the screen (it opens the game-running dialog
    // again after "OK"); the others change nothing shown, and a render every 2 s would be wasted.
    const watch = () => {
      void watchGame(updater).then(() => alive && store.getState().blocked && setWatchTick((t) => t + 1));
    };
    watch();
    const timer = setInterval(watch, GAME_WATCH_INTERVAL_MS);

    const saved = storedUser();
    if (saved) {
      setUser(saved);
    } else {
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
      clearInterval(timer);
      window.removeEventListener(UPDATER_PROGRESS_EVENT, onProgress);
      unlisten?.();
    };
  }, [updater]);

  return { user, watchTick };
}
