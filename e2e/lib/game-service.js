// The reference game service for a scenario: a fresh data folder, the accounts the scenario needs,
// listening on a free 127.0.0.1 port.
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { buildDir, panelHost } from './launcher.js';

export const toolsDir = join(buildDir, 'tools');
export const serviceBinary = join(toolsDir, 'game-service', 'game-service');
const run = promisify(execFile);

export class GameService {
  // users: [{ name, email, password, operator }]; filesDir: the folder served under /files/;
  // manifest: a manifest file published before the service starts; demo: demo payments (orders complete
  // by themselves); args: further service options (e.g. ['--demo-payment-seconds', '2']); env: further
  // environment of the service and its commands (a database's passfile, the payment secret).
  static async start({ users = [], filesDir, manifest, demo = false, args = [], env = {} } = {}) {
    const dataDir = mkdtempSync(join(tmpdir(), 'updater-e2e-service-'));
    const common = ['--data-dir', dataDir, '--password-cost', 'min', ...(filesDir ? ['--files-dir', filesDir] : []),
      ...(demo ? ['--demo-mode', 'true'] : []), ...args];
    for (const u of users) {
      const who = ['--name', u.name, '--email', u.email ?? `${u.name}@example.com`, ...(u.operator ? ['--operator'] : [])];
      await run(serviceBinary, ['add-user', ...who, ...common], { env: { ...process.env, ...env, GAME_SERVICE_NEW_PASSWORD: u.password } });
    }
    if (manifest) await run(serviceBinary, ['publish-manifest', manifest, ...common], { env: { ...process.env, ...env } });
    const child = spawn(serviceBinary, ['serve', '--port', '0', ...common], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, ...env },
    });
    const service = new GameService(child, dataDir);
    service.base = await new Promise((ok, fail) => {
      const timer = setTimeout(() => fail(new Error(`game-service did not start:\n${service.output}`)), 15000);
      const read = (d) => {
        service.output += d.toString();
        const m = service.output.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
        if (m) {
          clearTimeout(timer);
          ok(m[1]);
        }
      };
      child.stdout.on('data', read);
      child.stderr.on('data', read);
      child.once('exit', (code) => fail(new Error(`game-service ended (${code}):\n${service.output}`)));
    });
    return service;
  }

  constructor(child, dataDir) {
    this.child = child;
    this.dataDir = dataDir;
    this.output = '';
  }

  // Host settings that point the launcher at this service.
  hostEnv() {
    return {
      UPDATER_API_BASE: this.base,
      UPDATER_RELEASE_BASE: this.base,
      UPDATER_FILE_HOSTS: this.base,
      UPDATER_AVATAR_URL: `${this.base}/avatar`,
    };
  }

  // JSON request to the service as the UI makes it; resolves { status, body }.
  async request(method, path, { token, body, headers: extra = {} } = {}) {
    const headers = { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}), ...extra };
    const res = await fetch(this.base + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await res.text();
    let json = null;
    try {
      json = JSON.parse(text);
    } catch {
      // not JSON: the caller looks at `text`
    }
    return { status: res.status, body: json, text };
  }

  // Signs in as the launcher's sign-in screen does (players need the panel host it names).
  async signIn(name, password) {
    const { body } = await this.request('POST', '/auth/login', {
      body: { name, passwd: password },
      headers: { 'x-frontend-host': panelHost },
    });
    if (!body?.token) throw new Error(`sign-in of ${name} failed: ${JSON.stringify(body)}`);
    return body.token;
  }

  // An operator command on this service's database (e.g. ['players', 'ban', 'maria', ...]); resolves its
  // standard output, and rejects when it fails.
  async command(args) {
    const { stdout } = await run(serviceBinary, [...args, '--data-dir', this.dataDir]);
    return stdout;
  }

  // Ends the process at once, as a crash would: no request under way is finished.
  async kill() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const exited = new Promise((r) => this.child.once('exit', r));
    this.child.kill('SIGKILL');
    await exited;
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const exited = new Promise((r) => this.child.once('exit', r));
      this.child.kill('SIGTERM');
      await exited;
    }
    rmSync(this.dataDir, { recursive: true, force: true });
  }
}

// A Run whose launcher talks to `service`.
export function pointRunAt(run, service, extra = {}) {
  const env = run.env.bind(run);
  run.env = (more = {}) => env({ ...service.hostEnv(), ...extra, ...more });
  return run;
}
