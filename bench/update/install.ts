// A fresh install through the update run: an empty project folder brought to the server's version,
// downloads in batches through the host. Prints the seconds it took.
// usage: jiti install.ts BRIDGE PROJECT_DIR API_BASE
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ManifestService } from '../../ui/src/update/manifestService';
import { Updater } from '../../ui/src/update/updater';
import { withOrderedLog } from '../../ui/src/update/hostLog';
import { BridgePorts, provideWindow } from './bridgePorts';

async function main() {
  const [bridge, projectDir, apiBase] = process.argv.slice(2) as [string, string, string];
  provideWindow();
  const bridgePorts = new BridgePorts(bridge, projectDir);
  const ports = withOrderedLog(bridgePorts);
  const updater = new Updater(ports, new ManifestService(ports, apiBase));
  const started = performance.now();
  await updater.startUpdateRun();
  const seconds = (performance.now() - started) / 1000;
  await bridgePorts.close();
  const state = updater.store.getState();
  const recorded = (JSON.parse(readFileSync(join(projectDir, '.appconfig', 'version.json'), 'utf8')) as { version: string }).version;
  if (state.errorText !== null || recorded !== state.serverVersion) {
    throw new Error(`run did not finish: ${state.errorText ?? ''} recorded ${recorded}, server ${state.serverVersion}`);
  }
  console.log(seconds.toFixed(3));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
