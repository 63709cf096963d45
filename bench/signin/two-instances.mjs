// The sign-in storm against two game-service instances on one PostgreSQL database (a throwaway cluster
// under the build folder, the roles of docs/operating.md), as several instances are run behind nginx: the
// machine's cores split between them (--hash-workers), and the waiting room too (--hash-queue), so that
// the two together may do what the single instance may.
//   node two-instances.mjs BIN OUT USERS COUNT
import { execFile, spawn } from 'node:child_process';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { Postgres } from '../../e2e/lib/postgres.js';
import { storm } from './storm.mjs';

const [bin, out, users, count] = [process.argv[2], process.argv[3], Number(process.argv[4]), Number(process.argv[5])];
const run = promisify(execFile);

const pg = await Postgres.start();
const services = [];
try {
  const env = { ...process.env, ...pg.env() };
  await run(bin, ['migrate', '--database', pg.url('game_service_owner')], { env });
  for (let i = 0; i < users; i++)
    await run(bin, ['players', 'add', `bench${i}`, '--database', pg.url(), '--data-dir', join(out, 'data-0')], {
      env: { ...env, GAME_SERVICE_NEW_PASSWORD: `bench-password-${i}` },
    });
  const workers = String(Math.max(1, Math.floor(availableParallelism() / 2)));
  for (const n of [0, 1]) {
    const child = spawn(bin, ['serve', '--port', '0', '--access-log', 'false', '--database', pg.url(), '--data-dir',
      join(out, `data-${n}`), '--hash-workers', workers, '--hash-queue', '32'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    const base = await new Promise((ok, fail) => {
      const read = (d) => {
        output += d;
        const m = /listening on (http:\/\/[0-9.:]+)/.exec(output);
        if (m) ok(m[1]);
      };
      child.stdout.on('data', read);
      child.stderr.on('data', read);
      child.once('exit', (code) => fail(new Error(`game-service ended (${code}):\n${output}`)));
    });
    services.push({ child, base });
  }
  const result = await storm({
    label: `two instances on PostgreSQL, ${workers} hash each, 32 waiting`,
    bases: services.map((s) => s.base),
    pids: services.map((s) => s.child.pid),
    users,
    count,
  });
  if (process.env.BENCH_RESULT) (await import('node:fs')).writeFileSync(process.env.BENCH_RESULT, JSON.stringify(result));
} finally {
  for (const s of services) {
    s.child.removeAllListeners('exit');
    s.child.kill('SIGTERM');
  }
  await pg.stop();
}
