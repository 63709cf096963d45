// nginx in front of the reference game service, as docs/deploy-nginx.md sets it up: the site file of
// deploy/nginx/ with its "site:" values pointed at this run (a certificate made for the run, the service's
// port, its files folder), in a prefix of its own under the build folder. It runs in the foreground as its
// own process (never the system's service), unprivileged: as root it is started as nobody.
import { execFile, spawn } from 'node:child_process';
import { chmodSync, chownSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { request as httpsRequestRaw } from 'node:https';
import { connect } from 'node:tls';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { buildDir, repoRoot, sleep } from './launcher.js';

const run = promisify(execFile);
export const siteFile = join(repoRoot, 'deploy', 'nginx', 'game-service.conf');
const nginxBinary = process.env.NGINX || '/usr/sbin/nginx';
const NOBODY = 65534;

// Replaces `from` by `to` in `text`, failing when the site file no longer has it (so the file and this
// test cannot drift apart unnoticed).
function replace(text, from, to) {
  if (!text.includes(from)) throw new Error(`${siteFile} no longer contains ${JSON.stringify(from)}`);
  return text.split(from).join(to);
}

// The site file with its "site:" values for this run. servicePort: the port of the one instance, or a list
// of ports, one upstream line each (the file's lines for further instances are dropped, as docs say).
export function renderSite({ servicePort, httpsPort, httpPort, certDir, filesDir, logDir }) {
  let site = readFileSync(siteFile, 'utf8');
  site = site.split('\n').filter((line) => !line.endsWith('# another instance')).join('\n');
  const first = 'server 127.0.0.1:8787 max_fails=2 fail_timeout=10s;';
  const lines = [servicePort].flat().map((port) => first.replace('8787', String(port)));
  site = replace(site, first, lines.join('\n    '));
  site = replace(site, 'listen 443 ssl http2;', `listen 127.0.0.1:${httpsPort} ssl http2;`);
  site = replace(site, 'listen [::]:443 ssl http2;\n', '');
  site = replace(site, 'listen 80;', `listen 127.0.0.1:${httpPort};`);
  site = replace(site, 'listen [::]:80;\n', '');
  site = replace(site, '/etc/ssl/game-service/', `${certDir}/`);
  site = replace(site, '/var/log/nginx/', `${logDir}/`);
  site = replace(site, 'alias /srv/game-service/files/;', `alias ${filesDir}/;`);
  return site;
}

export function freePort() {
  return new Promise((ok, fail) => {
    const srv = createServer();
    srv.on('error', fail);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => ok(port));
    });
  });
}

function tlsReady(port) {
  return new Promise((ok) => {
    const s = connect({ host: '127.0.0.1', port, rejectUnauthorized: false }, () => {
      s.end();
      ok(true);
    });
    s.on('error', () => ok(false));
  });
}

function chownTree(path, uid) {
  chownSync(path, uid, uid);
  if (statSync(path).isDirectory()) for (const e of readdirSync(path)) chownTree(join(path, e), uid);
}

export class Nginx {
  // servicePort: where the game service listens (a list for several instances); filesDir: its files folder
  // (served from disk here).
  static async start({ servicePort, filesDir }) {
    mkdirSync(join(buildDir, 'e2e-nginx'), { recursive: true });
    const prefix = mkdtempSync(join(buildDir, 'e2e-nginx', 'run-'));
    for (const d of ['logs', 'tmp', 'tls']) mkdirSync(join(prefix, d));
    const certDir = join(prefix, 'tls');
    // A certificate for 127.0.0.1 made for this run; the launcher is told to trust it (UPDATER_CA_BUNDLE).
    await run('openssl', [
      'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost',
      '-keyout', join(certDir, 'privkey.pem'), '-out', join(certDir, 'fullchain.pem'),
    ]);
    const [httpsPort, httpPort] = [await freePort(), await freePort()];
    const site = renderSite({ servicePort, httpsPort, httpPort, certDir, filesDir, logDir: join(prefix, 'logs') });
    writeFileSync(join(prefix, 'game-service.conf'), site);
    const tmp = join(prefix, 'tmp');
    // The main file an operator's distribution provides, with the connection count raised as the docs say.
    writeFileSync(
      join(prefix, 'nginx.conf'),
      `daemon off;
master_process on;
worker_processes 1;
pid ${prefix}/nginx.pid;
error_log ${prefix}/logs/error.log warn;
events { worker_connections 4096; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  client_body_temp_path ${tmp}/body;
  proxy_temp_path ${tmp}/proxy;
  fastcgi_temp_path ${tmp}/fastcgi;
  uwsgi_temp_path ${tmp}/uwsgi;
  scgi_temp_path ${tmp}/scgi;
  include ${prefix}/game-service.conf;
}
`,
    );
    const asRoot = process.getuid?.() === 0;
    if (asRoot) {
      chownTree(prefix, NOBODY);
      chmodSync(prefix, 0o755);
    }
    const child = spawn(nginxBinary, ['-p', prefix, '-c', join(prefix, 'nginx.conf'), '-e', join(prefix, 'logs', 'error.log')], {
      stdio: ['ignore', 'pipe', 'pipe'],
      ...(asRoot ? { uid: NOBODY, gid: NOBODY } : {}),
    });
    const nginx = new Nginx(child, prefix, httpsPort, join(certDir, 'fullchain.pem'));
    child.stdout.on('data', (d) => (nginx.output += d));
    child.stderr.on('data', (d) => (nginx.output += d));
    for (let i = 0; i < 100 && child.exitCode === null; i++) {
      if (await tlsReady(httpsPort)) return nginx;
      await sleep(100);
    }
    await nginx.stop();
    throw new Error(`nginx did not start:\n${nginx.output}${nginx.errorLog()}`);
  }

  constructor(child, prefix, port, certificate) {
    this.child = child;
    this.prefix = prefix;
    this.base = `https://127.0.0.1:${port}`;
    this.certificate = certificate;
    this.output = '';
  }

  accessLog() {
    try {
      return readFileSync(join(this.prefix, 'logs', 'game-service.access.log'), 'utf8');
    } catch {
      return '';
    }
  }

  errorLog() {
    try {
      return readFileSync(join(this.prefix, 'logs', 'error.log'), 'utf8');
    } catch {
      return '';
    }
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const exited = new Promise((r) => this.child.once('exit', r));
      this.child.kill('SIGTERM');
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    rmSync(this.prefix, { recursive: true, force: true });
  }
}

// One HTTPS request trusting only `ca`; resolves { status, headers, body (Buffer), ms }. `timeout` bounds it.
export function httpsRequest(url, { ca, method = 'GET', headers = {}, body, timeout = 10000, localAddress } = {}) {
  return new Promise((ok, fail) => {
    const started = performance.now();
    const req = httpsRequestRaw(url, { method, headers, ca, agent: false, timeout, localAddress }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () =>
        ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts), ms: performance.now() - started }),
      );
      res.on('error', fail);
    });
    req.on('timeout', () => req.destroy(new Error(`no answer from ${url} within ${timeout} ms`)));
    req.on('error', fail);
    req.end(body);
  });
}
