// The self-update scenarios' common ground: a game service that publishes releases made with the release
// tool, a player signed in once, install folders with the launcher and the sidecar, and what the scenarios
// look at (the sidecar's log, the refusal record, the processes running a program file).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { promisify } from 'node:util';

import { GameService, pointRunAt, toolsDir } from './game-service.js';
import { buildDir, DrivenHost, hostBinary, PlainHost, Run, waitFor } from './launcher.js';
import { LoginScreen } from '../pages/login.js';

export const exec = promisify(execFile);
const player = { name: 'jogador1', password: 'senha-forte-1' };
// The build links the same launcher as this version (src/CMakeLists.txt, updater-next).
export const newVersion = '0.7.0';
export const nextBinary = join(buildDir, 'src', 'updater-next');
const releaseTool = join(toolsDir, 'updater-release');

// The release channel of this build (src/platform/linux/release_platform.cpp).
const platform = 'linux-x86_64';
export const sidecarLogPath = () => join(run.project, '.appconfig', 'updater-service.log');
export const sidecarLog = () => (existsSync(sidecarLogPath()) ? readFileSync(sidecarLogPath(), 'utf8') : '');
export const handOvers = () => sidecarLog().split('=== updater-service:').length - 1;
export const refusal = () => JSON.parse(readFileSync(join(run.project, '.appconfig', 'refused_update.json'), 'utf8'));

export const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

// Pids of the processes running the program file `program`.
export function runningFrom(program) {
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

export function stopAll(program) {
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

let service;
export let releases;
export let run;
export let releaseKeyPair;
export let otherKeyPair;
const installs = [];

let release;
let record;

// Publishes `binary` as the release of version 0.7.0 for this system, the way an operator does.
// `byHand`: signed and announced by hand, as with plain minisign, for what publish refuses (a program of
// another version, a script that is not a launcher), so that the sidecar's own checks are what it meets.
export async function publish(binary, { byHand = false } = {}) {
  copyFileSync(binary, release);
  chmodSync(release, 0o755);
  if (byHand) {
    await exec(releaseTool, ['sign', '--version', newVersion, '--platform', platform, releaseKeyPair.secret, release]);
    const signature = readFileSync(`${release}.sig`).toString('base64');
    writeFileSync(record, JSON.stringify({ version: newVersion, notes: 'Correções', pub_date: '2026-12-01T10:00:00Z',
      url: `${service.base}/releases/updater.exe`, signature }));
    return;
  }
  // The test build takes its key and API base from the environment, as the launchers below get them.
  await exec(releaseTool, [
    'publish', '--key', releaseKeyPair.secret, '--version', newVersion, '--platform', platform,
    '--url', `${service.base}/releases/updater.exe`, '--notes', 'Correções', '--pub-date', '2026-12-01T10:00:00Z',
    '--api-base', service.hostEnv().UPDATER_API_BASE, '--allow-development-build', '--out', record, release,
  ], { env: { ...process.env, ...service.hostEnv(), UPDATER_UPDATE_PUBKEY: releaseKeyPair.setting } });
}

// Registers the scenarios' set-up and clean-up in the test file that calls it.
export function useReleaseService() {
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
}

// Starts the launcher of a fresh install folder and waits until it has handed over and ended.
export async function startAndHandOver(pubkeySetting, env = {}) {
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

// The old launcher that the sidecar started again: its own check meets the recorded refusal, and it stays
// up without a second hand-over.
export async function oldLauncherStays(launcher, reason) {
  const line = `Erro na atualização: versão ${newVersion} recusada numa atualização anterior: `;
  await waitFor(() => run.hostLog().includes(line), { timeout: 90000, what: "the restarted launcher's refusal line" });
  assert.match(refusal().reason, reason);
  assert.equal(runningFrom(launcher).length, 1);
  assert.equal(handOvers(), 1, sidecarLog());
  assert.doesNotMatch(run.hostLog(), /Nova versão disponível/);
}

// The launcher started once more, as the player would: it meets the refusal too and stays.
export async function startsAndStays(launcher) {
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

// One scenario per [step, version]: the sidecar stopped dead right after `step` (a kill, a power cut)
// leaves a launcher file that answers as `version`, and the same release is not handed over again.
export function sidecarStopScenarios(steps) {
  for (const [step, version] of steps) {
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
}
