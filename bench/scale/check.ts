// The up-to-date check of an installed folder: the update run's start with equal versions (the record
// read, the manifest fetched and compared), as the home screen's opening does it. Prints the seconds.
// usage: jiti check.ts BRIDGE PROJECT_DIR API_BASE
import { ManifestService } from '../../ui/src/update/manifestService';
import { Updater } from '../../ui/src/update/updater';
import { withOrderedLog } from '../../ui/src/update/hostLog';
import { BridgePorts, provideWindow } from '../update/bridgePorts';

async function main() {
  const [bridge, projectDir, apiBase] = process.argv.slice(2) as [string, string, string];
  provideWindow();
  const bridgePorts = new BridgePorts(bridge, projectDir);
  const ports = withOrderedLog(bridgePorts);
  // The driver's start is not the check's: one call first.
  await ports.invoke('get_project_dir', {});
  const updater = new Updater(ports, new ManifestService(ports, apiBase));
  const started = performance.now();
  await updater.startUpdateRun();
  const seconds = (performance.now() - started) / 1000;
  await bridgePorts.close();
  const state = updater.store.getState();
  if (state.errorText !== null || state.localVersion !== state.serverVersion) throw new Error(`not up to date: ${state.errorText ?? ''}`);
  console.log(seconds.toFixed(3));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
