// The launcher replaces itself: the service announces a newer signed launcher, the home screen hands over
// to the sidecar, the launcher ends, and the new version comes back in its place. A release the sidecar
// refuses (wrong key, a program that is not the announced version, one that dies at start) brings the old
// launcher back, which then stays instead of handing over again; a sidecar stopped dead after any step
// leaves a launcher that starts.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { promisify } from 'node:util';

import { GameService, pointRunAt, toolsDir } from '../lib/game-service.js';
import { buildDir, DrivenHost, hostBinary, PlainHost, Run, waitFor } from '../lib/launcher.js';
import { LoginScreen } from '../pages/login.js';

const exec = promisify(execFile);
const player = { name: 'jogador1', password: 'senha-forte-1' };
// The build links the same launcher as this version (src/CMakeLists.txt, updater-next).
const newVersion = '0.7.0';
const nextBinary = join(buildDir, 'src', 'updater-next');
const releaseTool = join(toolsDir, 'updater-release');

// The release channel of this build (src/platform/linux/release_platform.cpp).
const platform = 'linux-x86_64';
const sidecarLogPath = () => join(run.project, '.appconfig', 'updater-service.log');
const sidecarLog = () => (existsSync(sidecarLogPath()) ? readFileSync(sidecarLogPath(), 'utf8') : '');
const handOvers = () => sidecarLog().split('=== updater-service:').length - 1;
const refusal = () => JSON.parse(readFileSync(join(run.project, '.appconfig', 'refused_update.json'), 'utf8'));

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

// Pids of the processes running the program file `program`.
function runningFrom(program) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === program) pids.push(Number(entry));
    } catch {
      // gone, or not ours to look at
    }
  }
  return pids;
}

function stopAll(program) {
  for (const pid of runningFrom(program)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  return waitFor(() => runningFrom(program).length === 0, { what: `${program} to end` });
}

// A key pair made by the release tool; `setting` is the UPDATER_UPDATE_PUBKEY value of its public key.
async function releaseKey(dir, name) {
  await exec(releaseTool, ['keygen', '--unencrypted', join(dir, `${name}.pub`), join(dir, `${name}.key`)]);
  const { stdout } = await exec(releaseTool, ['pubkey-setting', join(dir, `${name}.pub`)]);
  return { secret: join(dir, `${name}.key`), setting: stdout.trim() };
}

// An install folder as a player has it: the launcher and the sidecar beside it.
function installFolder() {
  const dir = mkdtempSync(join(tmpdir(), 'updater-e2e-install-'));
  for (const [from, to] of [[hostBinary, 'updater'], [join(toolsDir, 'updater-service'), 'updater-service']]) {
    copyFileSync(from, join(dir, to));
    chmodSync(join(dir, to), 0o755);
  }
  return dir;
}

let releases;
let service;
let run;
let releaseKeyPair;
let otherKeyPair;
const installs = [];

let release;
let record;

// Publishes `binary` as the release of version 0.7.0 for this system, the way an operator does.
async function publish(binary) {
  copyFileSync(binary, release);
  chmodSync(release, 0o755);
  await exec(releaseTool, [
    'publish', '--key', releaseKeyPair.secret, '--version', newVersion, '--platform', platform,
    '--url', `${service.base}/releases/updater.exe`, '--notes', 'Correções', '--pub-date', '2026-12-01T10:00:00Z',
    '--out', record, release,
  ]);
}

before(async () => {
  releases = mkdtempSync(join(tmpdir(), 'updater-e2e-releases-'));
  release = join(releases, 'updater.exe');
  record = join(releases, 'release-linux.json');
  releaseKeyPair = await releaseKey(releases, 'release');
  otherKeyPair = await releaseKey(releases, 'other');

  service = await GameService.start({ users: [player], args: ['--release-record', `${platform}=${record}`, '--release-file', release] });
  run = pointRunAt(new Run(), service);

  // The player signs in once; the session stays in the profile for the launchers started below. The
  // release is announced only afterwards, so this window never hands over.
  const host = await DrivenHost.start(run);
  try {
    const login = await new LoginScreen(host).open();
    await login.signIn(player.name, player.password);
    await waitFor(async () => (await login.pathname()) === '/', { timeout: 30000, what: 'the home screen' });
    // Give the storage process its write-behind interval before the driver ends the host.
    await new Promise((r) => setTimeout(r, 1500));
  } finally {
    await host.stop();
  }
});

// Each scenario starts without an earlier one's refusal record and sidecar log.
beforeEach(() => {
  rmSync(join(run.project, '.appconfig', 'refused_update.json'), { force: true });
  rmSync(sidecarLogPath(), { force: true });
});

after(async () => {
  for (const dir of installs) {
    await stopAll(join(dir, 'updater')).catch(() => null);
    rmSync(dir, { recursive: true, force: true });
  }
  run?.dispose();
  await service?.stop();
  if (releases) rmSync(releases, { recursive: true, force: true });
});

// Starts the launcher of a fresh install folder and waits until it has handed over and ended.
async function startAndHandOver(pubkeySetting, env = {}) {
  const install = installFolder();
  installs.push(install);
  const launcher = join(install, 'updater');
  const first = new PlainHost(run, run.env({ UPDATER_UPDATE_PUBKEY: pubkeySetting, ...env }), launcher);
  let timer;
  const end = await Promise.race([first.exited, new Promise((r) => (timer = setTimeout(() => r('still running'), 90000)))]);
  clearTimeout(timer);
  first.kill();
  assert.deepEqual(end, { code: 0, signal: null }, `the launcher did not hand over:\n${run.hostLog()}\n${first.output.text}`);
  return launcher;
}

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

// The old launcher that the sidecar started again: its own check meets the recorded refusal, and it stays
// up without a second hand-over.
async function oldLauncherStays(launcher, reason) {
  const line = `Erro na atualização: versão ${newVersion} recusada numa atualização anterior: `;
  await waitFor(() => run.hostLog().includes(line), { timeout: 90000, what: "the restarted launcher's refusal line" });
  assert.match(refusal().reason, reason);
  assert.equal(runningFrom(launcher).length, 1);
  assert.equal(handOvers(), 1, sidecarLog());
  assert.doesNotMatch(run.hostLog(), /Nova versão disponível/);
}

// The launcher started once more, as the player would: it meets the refusal too and stays.
async function startsAndStays(launcher) {
  rmSync(join(run.project, '.appconfig', 'updater.log'), { force: true });
  const again = new PlainHost(run, run.env({ UPDATER_UPDATE_PUBKEY: releaseKeyPair.setting }), launcher);
  try {
    await waitFor(() => run.hostLog().includes('recusada numa atualização anterior'), { timeout: 90000, what: 'the refusal line' });
    assert.equal(again.child.exitCode, null, again.output.text);
    assert.equal(handOvers(), 1);
  } finally {
    again.kill();
    await again.exited;
  }
}

test('a release announced as 0.7.0 whose program says 0.6.0 is refused once, and the launcher stays', async () => {
  // The operator published the old build under the new version: signed, but not what it claims to be.
  await publish(hostBinary);
  const launcher = await startAndHandOver(releaseKeyPair.setting);
  await oldLauncherStays(launcher, /se identifica como 0\.6\.0, não como a versão anunciada 0\.7\.0/);
  assert.equal(sha256(launcher), sha256(hostBinary));
  await stopAll(launcher);
  await startsAndStays(launcher);
});

test('a release that dies at start is replaced by the old launcher again', async () => {
  const crashing = join(releases, 'crashing-release');
  writeFileSync(crashing, `#!/bin/sh\nif [ "$1" = --version ]; then echo "updater ${newVersion}"; exit 0; fi\nexit 3\n`);
  await publish(crashing);
  const launcher = await startAndHandOver(releaseKeyPair.setting);
  await oldLauncherStays(launcher, /A nova versão não iniciou \(terminou com o código 3\)/);
  assert.equal(sha256(launcher), sha256(hostBinary));
  assert.equal(existsSync(`${launcher}.bak`), false);
});

// After each step the launcher file answers as the old version or, once swapped in, the new one.
const sidecarSteps = [
  ['waited', '0.6.0'],
  ['staged', '0.6.0'],
  ['backed-up', '0.6.0'],
  ['swapped', newVersion],
  ['started', newVersion],
];
for (const [step, version] of sidecarSteps) {
  test(`a sidecar stopped dead after "${step}" leaves a launcher that starts, and no second hand-over`, async () => {
    await publish(nextBinary);
    const launcher = await startAndHandOver(releaseKeyPair.setting, { UPDATER_SERVICE_STOP_AFTER: step });
    await waitFor(() => sidecarLog().includes(`Parada de teste após a etapa ${step}`), { timeout: 60000, what: `the stop after ${step}` });
    await waitFor(() => runningFrom(join(dirname(launcher), 'updater-service')).length === 0, { what: 'the sidecar to end' });
    const { stdout } = await exec(launcher, ['--version']);
    assert.equal(stdout, `updater ${version}\n`);
    // The hand-over was recorded as it began: the same release is not handed over again.
    assert.equal(refusal().version, newVersion);
    await stopAll(launcher);
    if (step === 'backed-up') await startsAndStays(launcher);
  });
}
