// The launcher's own update check, run each time the home screen opens. It shows nothing: every step
// goes to the host log, and when a newer launcher is announced the host takes over with start_update.
import {
  emit,
  invoke,
  listen,
  UPDATE_AVAILABLE_EVENT,
  UPDATE_CHECK_EVENT,
  UPDATE_STATUS_EVENT,
  type UpdateAvailable,
  type UpdateStatus,
} from '@/bridge';

export type CheckAnswer = { manifest: UpdateAvailable; shouldUpdate: true } | { shouldUpdate: false };

const log = (message: string) => invoke('log_message', { message });

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/**
 * Asks the host's update check. The first update-available event, failing status or "UPTODATE"
 * status decides; any other status is ignored and the check waits on, without a time limit.
 */
export async function checkForLauncherUpdate(): Promise<CheckAnswer> {
  let settle!: { resolve: (a: CheckAnswer) => void; reject: (e: Error) => void };
  const answer = new Promise<CheckAnswer>((resolve, reject) => (settle = { resolve, reject }));
  const stopAvailable = await listen<UpdateAvailable>(UPDATE_AVAILABLE_EVENT, (e) =>
    settle.resolve({ manifest: e.payload, shouldUpdate: true }),
  );
  const stopStatus = await listen<UpdateStatus>(UPDATE_STATUS_EVENT, (e) => {
    if (e.payload.error) settle.reject(new Error(e.payload.error));
    else if (e.payload.status === 'UPTODATE') settle.resolve({ shouldUpdate: false });
  });
  try {
    await emit(UPDATE_CHECK_EVENT);
    return await answer;
  } finally {
    stopStatus();
    stopAvailable();
  }
}

/** Never rejects: without a host there is nowhere to log to, and nothing else waits for the check. */
export function runLauncherUpdateCheck(): Promise<void> {
  return runCheck().catch(() => undefined);
}

async function runCheck(): Promise<void> {
  await log('=== Iniciando verificação de atualizações ===');
  try {
    const answer = await checkForLauncherUpdate();
    await log(`Resposta do checkUpdate: ${JSON.stringify(answer, null, 2)}`);
    if (answer.shouldUpdate && answer.manifest) {
      // The address of this platform's release, as the release record names it: one fixed file name
      // would hand one system's program to every other.
      const { url, version } = answer.manifest;
      await log(`Nova versão disponível: ${version}`);
      if (typeof url !== 'string' || url === '') {
        await log('Erro na atualização: a versão anunciada não informa o endereço do arquivo para este sistema');
        return;
      }
      await log(`URL de download: ${url}`);
      await invoke('start_update', { url, version });
    }
  } catch (failure) {
    await log(`Erro na atualização: ${errorText(failure)}`);
  }
}
