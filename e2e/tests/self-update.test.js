// The launcher replaces itself: the service announces a newer signed launcher, the home screen hands over
// to the sidecar, the launcher ends, and the new version comes back in its place. A release the sidecar
// refuses (wrong key, a program that is not the announced version, one that dies at start) brings the old
// launcher back, which then stays instead of handing over again.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { hostBinary, waitFor } from '../lib/launcher.js';
import {
  newVersion,
  nextBinary,
  oldLauncherStays,
  otherKeyPair,
  publish,
  releaseKeyPair,
  releases,
  run,
  runningFrom,
  sha256,
  sidecarLog,
  startAndHandOver,
  startsAndStays,
  stopAll,
  useReleaseService,
} from '../lib/self-update.js';

useReleaseService();

test('a newer signed launcher is handed to the sidecar, and the new version comes back in its place', async () => {
  await publish(nextBinary);
  const original = sha256(hostBinary);
  const launcher = await startAndHandOver(releaseKeyPair.setting);

  // The sidecar swaps the file and starts it; the restarted launcher's own check then finds nothing newer,
  // which the service answers only to a launcher of version 0.7.0 or later.
  // The answer is logged as indented JSON, its line breaks escaped ("\n") to keep it one log line.
  await waitFor(() => /Resposta do checkUpdate: \{(?:\s|\\n)*"shouldUpdate": false(?:\s|\\n)*\}/.test(run.hostLog()), {
    timeout: 90000,
    what: 'the restarted launcher\'s update check',
  });
  // The sidecar watches the new launcher for a few seconds before it drops the backup.
  await waitFor(() => sidecarLog().includes(`Launcher atualizado para a versão ${newVersion} e iniciado novamente`), {
    timeout: 30000,
    what: 'the sidecar to finish',
  });
  assert.equal(sha256(launcher), sha256(nextBinary));
  assert.notEqual(sha256(launcher), original);
  assert.equal(existsSync(join(run.project, '.appconfig', 'refused_update.json')), false);
  const pids = runningFrom(launcher);
  assert.equal(pids.length, 1);
  assert.equal(readlinkSync(`/proc/${pids[0]}/cwd`), run.project);
  assert.equal(existsSync(`${launcher}.bak`), false);
  assert.doesNotMatch(run.hostLog(), /Nova versão disponível/);
  await stopAll(launcher);
});

test('a refused release brings the old launcher back, and it does not hand over again', async () => {
  await publish(nextBinary);
  const original = sha256(hostBinary);
  // The sidecar checks against a key that did not sign the release.
  const launcher = await startAndHandOver(otherKeyPair.setting);

  const refused = `Erro na atualização: versão ${newVersion} recusada numa atualização anterior: Assinatura da versão não confere`;
  await waitFor(() => run.hostLog().includes(refused), { timeout: 90000, what: 'the restarted launcher\'s refusal line' });
  assert.equal(sha256(launcher), original);
  assert.equal(JSON.parse(readFileSync(join(run.project, '.appconfig', 'refused_update.json'), 'utf8')).version, newVersion);
  // The old launcher stays up: the one that the sidecar started is still the only one running.
  assert.equal(runningFrom(launcher).length, 1);
  assert.doesNotMatch(run.hostLog(), /Nova versão disponível/);
});

test('a release announced as 0.7.0 whose program says 0.6.0 is refused once, and the launcher stays', async () => {
  // The operator published the old build under the new version: signed, but not what it claims to be.
  await publish(hostBinary, { byHand: true });
  const launcher = await startAndHandOver(releaseKeyPair.setting);
  await oldLauncherStays(launcher, /se identifica como 0\.6\.0, não como a versão anunciada 0\.7\.0/);
  assert.equal(sha256(launcher), sha256(hostBinary));
  await stopAll(launcher);
  await startsAndStays(launcher);
});

test('a release that dies at start is replaced by the old launcher again', async () => {
  const crashing = join(releases, 'crashing-release');
  writeFileSync(crashing, `#!/bin/sh\nif [ "$1" = --version ]; then echo "updater ${newVersion}"; exit 0; fi\nexit 3\n`);
  await publish(crashing, { byHand: true });
  const launcher = await startAndHandOver(releaseKeyPair.setting);
  await oldLauncherStays(launcher, /A nova versão não iniciou \(terminou com o código 3\)/);
  assert.equal(sha256(launcher), sha256(hostBinary));
  assert.equal(existsSync(`${launcher}.bak`), false);
});

