// The UI in Chromium's engine, the engine under WebView2: Debian's Chromium, headless under chromedriver,
// shows the UI that updater-webview-bridge serves at a loopback origin from the same embedded assets as
// the launcher's scheme, and reaches the real host's command table through a chrome.webview stand-in
// (lib/webview-stand-in.js) and the host's own page script. The page models drive it as they drive the
// launcher's window: `host.session` is a WebDriver session of the same kind.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { buildDir, freePort, sleep } from './launcher.js';
import { Session, request } from './webdriver.js';

export const bridgeBinary = join(buildDir, 'tools', 'updater-webview-bridge');
export const chromiumBinary = process.env.CHROMIUM_BIN || '/usr/bin/chromium';
export const chromedriverBinary = process.env.CHROMEDRIVER_BIN || '/usr/bin/chromedriver';
const standIn = readFileSync(join(import.meta.dirname, 'webview-stand-in.js'), 'utf8');


// A loopback origin for the UI of one host; the game service's CORS must allow it (`--ui-origin`).
export async function reserveOrigin() {
  return `http://127.0.0.1:${await freePort()}`;
}

// No downloads, updates, sign-ins or QUIC of the browser's own, and a profile of its own.
function browserArgs(profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return args;
}

function readFirstLine(stream, what) {
  return new Promise((ok, fail) => {
    let text = '';
    const timer = setTimeout(() => fail(new Error(`${what} printed nothing`)), 15000);
    stream.on('data', function read(d) {
      text += d.toString();
      const end = text.indexOf('\n');
      if (end < 0) return;
      clearTimeout(timer);
      stream.off('data', read);
      ok(text.slice(0, end));
    });
  });
}

export class ChromiumHost {
  // `origin` from reserveOrigin(); the run's project folder is the host's working directory.
  static async start(run, origin) {
    for (const [program, from] of [[chromiumBinary, 'chromium'], [chromedriverBinary, 'chromium-driver'], [bridgeBinary, 'the build']]) {
      if (!existsSync(program)) throw new Error(`${program} is missing (${from}; scripts/setup.sh installs the packages)`);
    }
    const bridge = spawn(bridgeBinary, ['--port', new URL(origin).port], {
      cwd: run.project,
      env: run.env({ UPDATER_UI_ORIGIN: origin }),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const output = { text: '' };
    bridge.stderr.on('data', (d) => (output.text += d.toString()));
    const host = new ChromiumHost(origin, bridge, output);
    try {
      const { pageScript } = JSON.parse(await readFirstLine(bridge.stdout, 'updater-webview-bridge'));
      const port = await freePort();
      host.driver = spawn(chromedriverBinary, [`--port=${port}`], { stdio: ['ignore', 'pipe', 'pipe'] });
      host.driver.stderr.on('data', (d) => (output.text += d.toString()));
      const base = `http://127.0.0.1:${port}`;
      for (let i = 0; ; i++) {
        try {
          await request(base, 'GET', '/status');
          break;
        } catch (e) {
          if (i > 300) throw new Error(`chromedriver did not start: ${e.message}`);
          await sleep(100);
        }
      }
      host.profile = mkdtempSync(join(tmpdir(), 'updater-e2e-chromium-'));
      host.session = await Session.create(base, {
        browserName: 'chrome',
        'goog:chromeOptions': { binary: chromiumBinary, args: browserArgs(host.profile) },
      });
      await host.session.setScriptTimeout(15000);
      // The page gets the window's inner size, 1024 x 576: a headless window's size includes the
      // browser's own frame.
      await host.session.cmd('POST', '/goog/cdp/execute', {
        cmd: 'Emulation.setDeviceMetricsOverride',
        params: { width: 1024, height: 576, deviceScaleFactor: 1, mobile: false },
      });
      // WebView2's AddScriptToExecuteOnDocumentCreated: the stand-in, then the host's page script.
      await host.session.cmd('POST', '/goog/cdp/execute', {
        cmd: 'Page.addScriptToEvaluateOnNewDocument',
        params: { source: `${standIn}\n${pageScript}` },
      });
      await host.session.navigate(`${origin}/`);
    } catch (e) {
      await host.stop();
      throw new Error(`${e.message}\n${output.text}`);
    }
    return host;
  }

  constructor(origin, bridge, output) {
    this.origin = origin;
    this.bridge = bridge;
    this.output = output;
  }

  // The host's diagnostic output and log lines (standard error of the bridge) and chromedriver's.
  diagnostics() {
    return this.output.text;
  }

  async stop() {
    await this.session?.delete();
    for (const child of [this.driver, this.bridge]) {
      if (!child || child.exitCode !== null || child.signalCode !== null) continue;
      const exited = new Promise((r) => child.once('exit', r));
      child.kill();
      await exited;
    }
    if (this.profile) rmSync(this.profile, { recursive: true, force: true });
  }
}
