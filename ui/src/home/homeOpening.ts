// What the home screen's opening asks of the host once per document: the launcher's own update check,
// the account list's read and the update run, which starts on its questions (the game's state, the
// versions, the manifest). A document that opens on the home screen with a session the route guard
// trusts at once starts it as its script starts, not after the guard's first frame and the home
// screen's first render: the manifest's request, which takes longest and which the run waits for,
// leaves some 50 ms sooner. The screen reads the run from the updater's store whenever it mounts.
import { runLauncherUpdateCheck } from '@/launcher-update/launcherUpdate';
import { trustedStoredSession } from '@/session/checkSession';
import { getUpdater, hostPorts } from '@/update/host';
import { ManifestFetchError } from '@/update/manifestService';
import type { Updater } from '@/update/updater';

let openedEarly = false;

async function open(updater: Updater): Promise<void> {
  // The launcher's own update check runs at every opening, beside the game files' run.
  void runLauncherUpdateCheck();
  // The run's questions go to the host beside the account list's read: the manifest's request takes
  // longest, and the run waits for it. The versions reach the screen together with the run's start;
  // the run asks nothing again.
  const accounts = hostPorts().invoke('load_from_file', {}).catch(() => null);
  const questions = updater.askRunQuestions();
  await accounts;
  await questions.catch((error: unknown) => {
    // The versions that could be read stay; the version line says why the server's is missing.
    if (error instanceof ManifestFetchError) updater.store.set({ serverVersionError: error.reason });
  });
  await updater.startUpdateRun(false, questions);
}

/** At the document's start: opens when the home screen is what the route guard will show. */
export function openHomeEarly(): void {
  try {
    if (window.location.pathname !== '/' || trustedStoredSession() === null) return;
    const updater = getUpdater();
    openedEarly = true;
    void open(updater);
  } catch {
    // Nothing was sent: the home screen's first mount opens as usual.
  }
}

/** The home screen's first mount in the document: opens, unless the document's start did. */
export function openHome(updater: Updater): void {
  if (openedEarly) {
    openedEarly = false;
    return;
  }
  void open(updater);
}
