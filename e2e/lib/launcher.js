// Starting the launcher for a test: a fresh project folder (the working directory) and profile folder
// (XDG_DATA_HOME) per run, either under WebKitWebDriver or on its own.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

import { Session, request } from './webdriver.js';

export const repoRoot = resolve(import.meta.dirname, '..', '..');
export const buildDir = process.env.UPDATER_BUILD_DIR || join(repoRoot, 'build');
export const hostBinary = process.env.UPDATER_BIN || join(buildDir, 'src', 'updater');
export const x11Tool = join(buildDir, 'tools', 'x11-window');
export const windowTitle = 'Velquo - Updater by Dunmarsh Games';
const settings = JSON.parse(readFileSync(join(repoRoot, 'config', 'settings.json'), 'utf8'));
export const { uiOrigin, panelHost } = settings;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Folders of one run; the same run may be started several times (restart scenarios).
export class Run {
  constructor() {
    this.project = mkdtempSync(join(tmpdir(), 'updater-e2e-project-'));
    this.profile = mkdtempSync(join(tmpdir(), 'updater-e2e-profile-'));
    // Variables every start of this run gets (a scenario's own desktop settings, say).
    this.extraEnv = {};
  }

  env(extra = {}) {
    return { ...process.env, XDG_DATA_HOME: this.profile, ...this.extraEnv, ...extra };
  }

  hostLog() {
    const p = join(this.project, '.appconfig', 'updater.log');
    return existsSync(p) ? readFileSync(p, 'utf8') : '';
  }

  dispose() {
    rmSync(this.project, { recursive: true, force: true });
    rmSync(this.profile, { recursive: true, force: true });
  }
}

export async function freePort() {
  return new Promise((ok, fail) => {
    const srv = createServer();
    srv.on('error', fail);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => ok(port));
    });
  });
}

// Collects a child's output; the host's diagnostic lines arrive on the driver's standard error.
function capture(child) {
  const out = { text: '' };
  for (const s of [child.stdout, child.stderr]) s?.on('data', (d) => (out.text += d.toString()));
  return out;
}

function childPids(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(' ').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// A process that is gone or only waits to be reaped.
function ended(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '')[0] === 'Z';
  } catch {
    return true;
  }
}

// WebKitWebDriver's screenshots hang unless frames go through the DMA-BUF renderer, which the launcher
// turns off on a machine without a GPU (its software path there costs the web engine far more CPU): a
// value set in the environment is kept, so the end-to-end suite sets it back on. Benchmarks, which take
// no screenshots, measure the launcher as a player's machine runs it.
const SCREENSHOT_RENDERER = { WEBKIT_DISABLE_DMABUF_RENDERER: '0' };

// The launcher under WebKitWebDriver: the driver starts it with automation allowed. `screenshots: false`
// leaves the web engine's renderer to the launcher.
export class DrivenHost {
  static async start(run, { screenshots = true } = {}) {
    const port = await freePort();
    const renderer = screenshots && process.env.WEBKIT_DISABLE_DMABUF_RENDERER === undefined ? SCREENSHOT_RENDERER : {};
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      cwd: run.project,
      env: run.env({ UPDATER_AUTOMATION: '1', ...renderer }),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const output = capture(driver);
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; ; i++) {
      try {
        await request(base, 'GET', '/status');
        break;
      } catch (e) {
        if (i > 600) {
          driver.kill();
          throw new Error(`WebKitWebDriver did not start: ${e.message}\n${output.text}`);
        }
        await sleep(100);
      }
    }
    const session = await Session.create(base, {
      'webkitgtk:browserOptions': { binary: hostBinary, args: [] },
    });
    await session.setScriptTimeout(15000);
    return new DrivenHost(driver, session, output);
  }

  constructor(driver, session, output) {
    this.driver = driver;
    this.session = session;
    this.output = output;
  }

  // What the host wrote to its diagnostic output so far.
  diagnostics() {
    return this.output.text;
  }

  async stop() {
    const hosts = childPids(this.driver.pid);
    await this.session.delete();
    // The driver ends the host it started a moment after it answered the session's end; stopped before
    // that, it would leave the host running with nobody to end it (and holding this process's pipes).
    const left = await waitFor(() => hosts.every(ended), { timeout: 10000, what: 'the host to end' }).then(
      () => [],
      () => hosts.filter((pid) => !ended(pid)),
    );
    this.driver.kill();
    await new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.once('exit', r)));
    for (const pid of left) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // ended meanwhile
      }
    }
  }
}

// The launcher on its own, as a player starts it (from `binary`, e.g. a copy in an install folder);
// resolves `exited` with its status.
export class PlainHost {
  constructor(run, env = run.env(), binary = hostBinary) {
    this.child = spawn(binary, [], { cwd: run.project, env: { ...env, XDG_DATA_HOME: run.profile }, stdio: ['ignore', 'pipe', 'pipe'] });
    this.output = capture(this.child);
    this.exited = new Promise((r) => this.child.once('exit', (code, signal) => r({ code, signal })));
  }

  kill() {
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
  }
}

// Size hints and close requests through X11, as a window manager would send them; the pop-up menus on
// screen; the launcher's own dialogs, and keys pressed in them (`x11('dialog-keys', 'Return')`).
export async function x11(action, ...args) {
  const { stdout } = await promisify(execFile)(x11Tool, [windowTitle, action, ...args]);
  return stdout.trim() ? JSON.parse(stdout) : null;
}

export async function waitFor(fn, { timeout = 30000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}
