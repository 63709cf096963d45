// Full verification of an intact installation as the client's verification does it (check_files: many
// entries per host call, hashed on the host's worker threads), driving the host's commands through the
// headless driver. Prints the seconds it took.
// usage: jiti verify.ts BRIDGE PROJECT_DIR MANIFEST_JSON
import { readFileSync } from 'node:fs';
import { ManifestService } from '../../ui/src/update/manifestService';
import type { Manifest } from '../../ui/src/update/types';
import { withOrderedLog } from '../../ui/src/update/hostLog';
import { BridgePorts, provideWindow } from './bridgePorts';

async function main() {
  const [bridge, projectDir, manifestPath] = process.argv.slice(2) as [string, string, string];
  provideWindow();
  const manifest = JSON.parse(readFileSync(manifestPath, 'utf8')) as Manifest;
  const bridgePorts = new BridgePorts(bridge, projectDir);
  const ports = withOrderedLog(bridgePorts);
  const service = new ManifestService(ports, 'http://127.0.0.1:1');
  const started = performance.now();
  const verdicts = await service.inspectFiles(manifest.files);
  const modified = verdicts.filter((v) => v.action !== 'ok').length;
  const seconds = (performance.now() - started) / 1000;
  await bridgePorts.close();
  if (modified > 0) throw new Error(`${modified} files reported as modified in an intact installation`);
  console.log(seconds.toFixed(3));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
