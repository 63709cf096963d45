// The launcher replaces itself: the service announces a newer signed launcher, the home screen hands over
// to the sidecar, the launcher ends, and the new version comes back in its place. A release the sidecar
// refuses brings the old launcher back, which then stays instead of handing over again.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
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
  const env = { ...process.env, UPDATER_RELEASE_KEY_PASSWORD: '' };
  await exec(releaseTool, ['keygen', join(dir, `${name}.pub`), join(dir, `${name}.key`)], { env });
  const { stdout } = await exec(releaseTool, ['pubkey-setting', join(dir, `${name}.pub`)]);
  return { secret: join(dir, `${name}.key`), setting: stdout.trim(), env };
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

before(async () => {
  releases = mkdtempSync(join(tmpdir(), 'updater-e2e-releases-'));
  const release = join(releases, 'updater.exe');
  copyFileSync(nextBinary, release);
  releaseKeyPair = await releaseKey(releases, 'release');
  otherKeyPair = await releaseKey(releases, 'other');
  await exec(releaseTool, ['sign', releaseKeyPair.secret, release], { env: releaseKeyPair.env });

  const record = join(releases, 'release.json');
  service = await GameService.start({ users: [player], args: ['--release-record', record, '--release-file', release] });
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
  writeFileSync(
    record,
    JSON.stringify({
      version: newVersion,
      notes: 'Correções',
      pub_date: '2026-12-01T10:00:00Z',
      url: `${service.base}/releases/updater.exe`,
      signature: readFileSync(`${release}.sig`).toString('base64'),
    }),
  );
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
async function startAndHandOver(pubkeySetting) {
  const install = installFolder();
  installs.push(install);
  const launcher = join(install, 'updater');
  const first = new PlainHost(run, run.env({ UPDATER_UPDATE_PUBKEY: pubkeySetting }), launcher);
  let timer;
  const end = await Promise.race([first.exited, new Promise((r) => (timer = setTimeout(() => r('still running'), 90000)))]);
  clearTimeout(timer);
  first.kill();
  assert.deepEqual(end, { code: 0, signal: null }, `the launcher did not hand over:\n${run.hostLog()}\n${first.output.text}`);
  return launcher;
}

test('a newer signed launcher is handed to the sidecar, and the new version comes back in its place', async () => {
  const original = sha256(hostBinary);
  const launcher = await startAndHandOver(releaseKeyPair.setting);

  // The sidecar swaps the file and starts it; the restarted launcher's own check then finds nothing newer,
  // which the service answers only to a launcher of version 0.7.0 or later.
  // The answer is logged as indented JSON, its line breaks escaped ("\n") to keep it one log line.
  await waitFor(() => /Resposta do checkUpdate: \{(?:\s|\\n)*"shouldUpdate": false(?:\s|\\n)*\}/.test(run.hostLog()), {
    timeout: 90000,
    what: 'the restarted launcher\'s update check',
  });
  assert.equal(sha256(launcher), sha256(nextBinary));
  assert.notEqual(sha256(launcher), original);
  const pids = runningFrom(launcher);
  assert.equal(pids.length, 1);
  assert.equal(readlinkSync(`/proc/${pids[0]}/cwd`), run.project);
  assert.equal(existsSync(`${launcher}.bak`), false);
  assert.doesNotMatch(run.hostLog(), /Nova versão disponível/);
  await stopAll(launcher);
});

test('a refused release brings the old launcher back, and it does not hand over again', async () => {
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
