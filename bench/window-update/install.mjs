// What the window benchmarks share about a fresh install: the generated data's manifests, the plain
// tools it is compared with (curl --parallel, openssl dgst) and the launcher's window watched from
// inside the page. bench.mjs of this folder and bench/link-speed use it.
import { execFile } from 'node:child_process';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { toolsDir } from '../../e2e/lib/game-service.js';
import { waitFor } from '../../e2e/lib/launcher.js';

const run = promisify(execFile);
export const PLACEHOLDER = 'http://bench.invalid';
export const VERSIONS = ['1.0.0', '1.1.0'];
export const PHASE_TIMEOUT = 15 * 60 * 1000;

// Manifests are made once per generation, with a stand-in address that each run points at its server;
// resolves {version: text}.
export async function manifests(dataDir) {
  const out = {};
  for (const version of VERSIONS) {
    const file = join(dataDir, `manifest-${version}.json`);
    if (!existsSync(file)) {
      const args = ['--root', join(dataDir, version), '--version', version, '--base-url', `${PLACEHOLDER}/files/${version}`];
      await run(join(toolsDir, 'manifest-builder', 'manifest-builder'), [...args, '--out', `${file}.part`]);
      await run('mv', [`${file}.part`, file]);
    }
    out[version] = readFileSync(file, 'utf8');
  }
  return out;
}

export async function timed(fn) {
  const start = performance.now();
  await fn();
  return performance.now() - start;
}

// openssl over the files of `root` named by `manifest`; resolves {ms, mismatches} (files whose digest
// differs from the manifest's).
export async function openssl(root, manifest) {
  const list = join(tmpdir(), 'openssl-list');
  writeFileSync(list, manifest.files.map((f) => f.path).join('\0'));
  let stdout = '';
  const ms = await timed(async () => {
    ({ stdout } = await run('sh', ['-c', `cd "$1" && xargs -0 openssl dgst -sha256 -r < "$2"`, 'sh', root, list], {
      maxBuffer: 1 << 26,
    }));
  });
  const got = new Map(stdout.trim().split('\n').map((line) => [line.slice(66).replace(/^\*/, ''), line.slice(0, 64)]));
  return { ms, mismatches: manifest.files.filter((f) => got.get(f.path) !== f.hash).map((f) => f.path) };
}

// The same files with the same bearer token the launcher sends, 100 at a time; resolves {ms, checkMs}
// where checkMs is openssl's over what curl fetched (the launcher's checks).
export async function curlParallel(manifest, into, token) {
  const config = join(tmpdir(), 'curl.cfg');
  const auth = `header = "Authorization: Bearer ${token}"\n`;
  writeFileSync(config, auth + manifest.files.map((f) => `url = "${f.downloadUrl}"\noutput = "${join(into, f.path)}"`).join('\n'));
  const ms = await timed(() =>
    run('curl', ['--silent', '--fail', '--parallel', '--parallel-max', '100', '--create-dirs', '-K', config]),
  );
  const { ms: checkMs } = await openssl(into, manifest);
  rmSync(into, { recursive: true, force: true });
  return { ms, checkMs };
}

export function versionRecorded(project) {
  try {
    return JSON.parse(readFileSync(join(project, '.appconfig', 'version.json'), 'utf8')).version;
  } catch {
    return null;
  }
}

// Watches the screen from inside the page every 25 ms and keeps the first moment (Date.now()) each
// named condition held; `conditions` is the body of a function returning {name: boolean}.
// Watches the screen from inside the page and keeps the first moment (Date.now()) each named condition
// held; `conditions` is the body of a function returning {name: boolean}. The conditions are looked at
// whenever the document changes (not on a timer, which would cost the page CPU the launcher's figures
// would carry), and stop being looked at once all of them have held.
export function watchScreen(page, conditions) {
  return page.session.execute(
    `const test = new Function('seen', arguments[0]);
     const seen = (window.__benchSeen = { navigationStart: Math.round(performance.timeOrigin) });
     window.__benchWatch?.disconnect();
     const look = () => {
       let now = Date.now();
       const all = Object.entries(test(seen));
       for (const [name, holds] of all) if (holds && !(name in seen)) seen[name] = now;
       if (all.every(([name]) => name in seen)) window.__benchWatch.disconnect();
     };
     window.__benchWatch = new MutationObserver(look);
     window.__benchWatch.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
     look();`,
    conditions,
  );
}

export const seenSoFar = (page) => page.session.execute(`return window.__benchSeen || {};`);

export async function waitSeen(page, name, what, timeout = PHASE_TIMEOUT) {
  return waitFor(async () => (await seenSoFar(page))[name], { timeout, interval: 200, what });
}
