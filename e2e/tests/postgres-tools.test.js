// The operator's database tools on PostgreSQL (docs/operating.md, section 13), against a throwaway
// cluster: a SQLite database copied into an empty PostgreSQL one and checked, and backup and restore
// through pg_dump and pg_restore with the database's password kept off their command lines.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { GameService, serviceBinary } from '../lib/game-service.js';
import { repoRoot } from '../lib/launcher.js';
import { Postgres } from '../lib/postgres.js';

let pg;
let dir;

// A command of the service; resolves { code, out } (standard output and error together).
function gs(args, env = {}) {
  return new Promise((ok) => {
    execFile(serviceBinary, args, { env: { ...process.env, ...env } }, (error, stdout, stderr) =>
      ok({ code: error ? error.code : 0, out: stdout + stderr }),
    );
  });
}

before(async () => {
  pg = await Postgres.start();
  dir = mkdtempSync(join(tmpdir(), 'game-service-pg-tools-'));
});

after(async () => {
  await pg?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('a SQLite database is copied into an empty PostgreSQL one, checked, and only once', async () => {
  const sqlite = ['--data-dir', join(dir, 'sqlite')];
  for (const name of ['maria', 'joao']) assert.equal((await gs(['players', 'add', name, ...sqlite], { GAME_SERVICE_NEW_PASSWORD: `senha-${name}` })).code, 0);
  assert.equal((await gs(['catalogue', 'import', join(repoRoot, 'deploy', 'catalogue.example.json'), ...sqlite])).code, 0);
  // Balances the copy must keep: cash and spins of both players.
  await new Promise((ok, fail) =>
    execFile('sqlite3', [join(dir, 'sqlite', 'service.db'),
      "INSERT INTO account_cash (user_id, cash) SELECT id, 700 + id FROM users; INSERT INTO wheel_spin_balance (user_id, spins) SELECT id, 3 FROM users;"],
    (e) => (e ? fail(e) : ok())),
  );
  // The support desk's records travel too: a grant with its audit line, and a ban in force.
  assert.equal((await gs(['players', 'grant', 'maria', '--cash', '5', '--reason', 'teste', '--by', 'ana', ...sqlite])).code, 0);
  assert.equal((await gs(['players', 'ban', 'joao', '--until', '7d', '--reason', 'teste', '--by', 'ana', ...sqlite])).code, 0);

  const owner = ['--database', pg.url('game_service_owner'), '--data-dir', join(dir, 'pg')];
  const copied = await gs(['migrate-to-postgres', '--from', join(dir, 'sqlite', 'service.db'), ...owner], pg.env());
  assert.equal(copied.code, 0, copied.out);
  assert.match(copied.out, /^users\s+2\s+2$/m);
  assert.match(copied.out, /^sum of cash\s+1408\s+1408$/m);
  assert.match(copied.out, /^sum of spins\s+6\s+6$/m);
  assert.equal(await pg.number('SELECT COUNT(*) FROM wheel_prizes'), 2);
  assert.equal(await pg.number('SELECT COUNT(*) FROM operator_audit'), 2);
  assert.equal(await pg.number("SELECT COUNT(*) FROM player_bans WHERE reason = 'teste'"), 1);

  // The service's own role goes on where the copy ended: a new player gets an id past the copied ones.
  const app = ['--database', pg.url(), '--data-dir', join(dir, 'pg')];
  assert.equal((await gs(['players', 'add', 'ana', ...app], { ...pg.env(), GAME_SERVICE_NEW_PASSWORD: 'senha-ana' })).code, 0);
  assert.equal(await pg.number("SELECT id FROM users WHERE name = 'ana'"), 3);

  // A backup of the old file (a cron line run without the env file that names PostgreSQL) is refused.
  const stale = await gs(['backup', join(dir, 'stale.db'), ...sqlite]);
  assert.equal(stale.code, 1, stale.out);
  assert.match(stale.out, /old copy of a database moved to PostgreSQL.*nothing written/);
  assert.throws(() => statSync(join(dir, 'stale.db')));

  const again = await gs(['migrate-to-postgres', '--from', join(dir, 'sqlite', 'service.db'), ...owner], pg.env());
  assert.equal(again.code, 1);
  assert.match(again.out, /holds rows already.*unchanged/);
  assert.equal(await pg.number('SELECT COUNT(*) FROM users'), 3);
});

test('backup and restore run pg_dump and pg_restore with the password in their environment only', async () => {
  // The tools as the service finds them on PATH, each noting its arguments and whether it got a password.
  const shims = mkdtempSync(join(dir, 'shims-'));
  for (const tool of ['pg_dump', 'pg_restore']) {
    writeFileSync(join(shims, tool), `#!/bin/sh\necho "${tool} $* PGPASSWORD=\${PGPASSWORD:+set}" >> ${join(shims, 'calls')}\nexec /usr/bin/${tool} "$@"\n`);
    chmodSync(join(shims, tool), 0o755);
  }
  const password = pg.passwords.game_service_owner;
  const address = pg.url('game_service_owner').replace('game_service_owner@', `game_service_owner:${password}@`);
  const env = { PATH: `${shims}:${process.env.PATH}`, PGPASSFILE: '/nonexistent' };
  const owner = ['--database', address, '--data-dir', join(dir, 'pg')];
  const file = join(dir, 'backup.dump');

  const made = await gs(['backup', file, ...owner], env);
  assert.equal(made.code, 0, made.out);
  assert.equal(statSync(file).mode & 0o777, 0o600);
  assert.equal((await gs(['backup', file, ...owner], env)).code, 1, 'an existing file is never overwritten');

  await pg.psql('game_service', "DELETE FROM users WHERE name = 'maria'");
  // An instance serving the database (as its own role, whose sessions the owner sees only in part).
  const instance = await GameService.start({ env: pg.env(), args: ['--database', pg.url()] });
  try {
    const refused = await gs(['restore', file, ...owner], env);
    assert.equal(refused.code, 1, refused.out);
    assert.match(refused.out, /\d+ other connection\(s\) use the database.*nothing changed/);
  } finally {
    await instance.stop();
  }
  assert.equal(await pg.number("SELECT COUNT(*) FROM users WHERE name = 'maria'"), 0);
  const restored = await gs(['restore', file, ...owner], env);
  assert.equal(restored.code, 0, restored.out);
  assert.equal(await pg.number("SELECT COUNT(*) FROM users WHERE name = 'maria'"), 1);
  // The service's role reads and writes the restored tables as before.
  assert.equal(await pg.number('SELECT COUNT(*) FROM users'), 3);
  assert.equal((await pg.psql('game_service', "UPDATE users SET email = 'm@example.com' WHERE name = 'maria'", 'game_service_app')).length, 0);

  writeFileSync(join(dir, 'not-a-backup.dump'), 'nada');
  const refused = await gs(['restore', join(dir, 'not-a-backup.dump'), ...owner], env);
  assert.equal(refused.code, 1);
  assert.match(refused.out, /nothing changed/);
  assert.equal(await pg.number('SELECT COUNT(*) FROM users'), 3);

  const calls = readFileSync(join(shims, 'calls'), 'utf8');
  assert.match(calls, /^pg_dump .* PGPASSWORD=set$/m);
  assert.match(calls, /^pg_restore .*--single-transaction.* PGPASSWORD=set$/m);
  for (const output of [calls, made.out, restored.out, refused.out]) assert.ok(!output.includes(password), 'the password shown');
});
