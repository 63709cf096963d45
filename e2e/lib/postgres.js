// A throwaway PostgreSQL cluster for a scenario: Debian's postgresql-15 programs, a cluster of its own under
// the build folder, listening on a free 127.0.0.1 port, run as an unprivileged user (nobody when the tests
// run as root, which PostgreSQL refuses). Its database is set up as docs/operating.md tells an operator:
// an owner role that applies the migrations and a runtime role that may only read and write rows, both
// with passwords, which clients find in a passfile (PGPASSFILE), never on a command line.
import { execFile, spawn } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { buildDir, repoRoot, sleep } from './launcher.js';
import { freePort } from './nginx.js';

const run = promisify(execFile);
const bin = process.env.PG_BIN || '/usr/lib/postgresql/15/bin';
const NOBODY = 65534;
const asRoot = process.getuid?.() === 0;
const asUser = asRoot ? { uid: NOBODY, gid: NOBODY } : {};

// The role set-up of docs/operating.md ("Growing past one machine"), taken from the document itself so
// that the two cannot drift apart: the block that starts with CREATE ROLE game_service_owner.
function documentedRoles() {
  const doc = readFileSync(join(repoRoot, 'docs', 'operating.md'), 'utf8');
  const block = /```sql\n(CREATE ROLE game_service_owner[\s\S]*?)```/.exec(doc);
  if (!block) throw new Error('docs/operating.md no longer sets up the roles in a ```sql block');
  return block[1];
}

export class Postgres {
  static async start() {
    if (!existsSync(join(bin, 'initdb'))) throw new Error(`no PostgreSQL in ${bin} (scripts/setup.sh installs it)`);
    mkdirSync(join(buildDir, 'e2e-postgres'), { recursive: true });
    const dir = mkdtempSync(join(buildDir, 'e2e-postgres', 'cluster-'));
    chmodSync(dir, 0o755);
    const data = join(dir, 'data');
    const passwords = { postgres: 'pg-super-secret', game_service_owner: 'owner-secret-1', game_service_app: 'app-secret-1' };
    writeFileSync(join(dir, 'superuser-password'), passwords.postgres);
    if (asRoot) chownSync(dir, NOBODY, NOBODY), chownSync(join(dir, 'superuser-password'), NOBODY, NOBODY);
    await run(join(bin, 'initdb'), ['-D', data, '-U', 'postgres', '--auth=scram-sha-256', `--pwfile=${join(dir, 'superuser-password')}`,
      '--encoding=UTF8', '--locale=C.UTF-8'], asUser);
    const port = await freePort();
    const pg = new Postgres(dir, port, passwords);
    // One passfile for every client of the run, 0600 as libpq wants it.
    pg.passfile = join(dir, 'pgpass');
    writeFileSync(pg.passfile, Object.entries(passwords).map(([user, pw]) => `127.0.0.1:${port}:*:${user}:${pw}\n`).join(''), { mode: 0o600 });
    try {
      await pg.up();
      await pg.psql('postgres', documentedRoles().replace(/'a long random password'/, `'${passwords.game_service_owner}'`)
        .replace(/'another long random password'/, `'${passwords.game_service_app}'`)
        .replace(/\\c game_service/, '\\c game_service postgres'), 'postgres');
      return pg;
    } catch (e) {
      await pg.stop();
      throw e;
    }
  }

  // Starts the server on the cluster and waits until it takes connections.
  async up() {
    this.child = spawn(join(bin, 'postgres'), ['-D', join(this.dir, 'data'), '-p', String(this.port), '-c', 'listen_addresses=127.0.0.1',
      '-c', `unix_socket_directories=${this.dir}`, '-c', 'fsync=off', '-c', 'max_connections=200'],
      { stdio: ['ignore', 'pipe', 'pipe'], ...asUser });
    this.child.stdout.on('data', (d) => (this.output += d));
    this.child.stderr.on('data', (d) => (this.output += d));
    for (let i = 0; i < 100; i++) {
      if (this.child.exitCode !== null) break;
      try {
        await this.psql('postgres', 'SELECT 1', 'postgres');
        return;
      } catch (e) {
        if (!/could not connect|Connection refused|starting up|shutting down|not yet accepting/.test(String(e.stderr ?? e))) throw e;
        await sleep(100);
      }
    }
    throw new Error(`PostgreSQL did not start:\n${this.output}`);
  }

  // Stops the server as `pg_ctl stop -m fast` (SIGINT: sessions are ended) or `-m immediate` (SIGQUIT: no
  // clean shutdown, recovery at the next start) does; the cluster stays for up().
  async down(mode = 'fast') {
    if (!this.child || this.child.exitCode !== null || this.child.signalCode !== null) return;
    const exited = new Promise((r) => this.child.once('exit', r));
    this.child.kill(mode === 'immediate' ? 'SIGQUIT' : 'SIGINT');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
    await exited;
    clearTimeout(timer);
  }

  constructor(dir, port, passwords) {
    this.dir = dir;
    this.port = port;
    this.passwords = passwords;
    this.output = '';
  }

  // The database's address for `user` (the password comes from the passfile).
  url(user = 'game_service_app', database = 'game_service') {
    return `postgres://${user}@127.0.0.1:${this.port}/${database}`;
  }

  // What a client of this cluster needs in its environment.
  env() {
    return { PGPASSFILE: this.passfile };
  }

  // Runs SQL (psql's input: meta-commands too) as `user`, the superuser by default, and gives the rows,
  // columns split by '|'.
  psql(database, sql, user = 'postgres') {
    return new Promise((ok, fail) => {
      const child = spawn('psql', ['-X', '-q', '-A', '-t', '-v', 'ON_ERROR_STOP=1', '-d', this.url(user, database)], {
        env: { ...process.env, ...this.env() },
      });
      let stdout = '';
      let stderr = '';
      child.stdout.on('data', (d) => (stdout += d));
      child.stderr.on('data', (d) => (stderr += d));
      child.on('error', fail);
      child.on('close', (code) => {
        if (code !== 0) return fail(Object.assign(new Error(`psql: ${stderr}`), { stderr }));
        ok(stdout.split('\n').filter((l) => l !== '').map((l) => l.split('|')));
      });
      child.stdin.end(sql);
    });
  }

  // One number of a query on the service's database.
  async number(sql) {
    const rows = await this.psql('game_service', sql);
    return Number(rows[0][0]);
  }

  async stop() {
    await this.down('fast');
    rmSync(this.dir, { recursive: true, force: true });
  }
}
