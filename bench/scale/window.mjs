// bench/scale's fresh installs in the launcher's real window (WebKitWebDriver under Xvfb) from the
// reference game service: 1,000 / 10,000 / 50,000 files of 64 KiB (gen.mjs, BENCH_SCALE_MAX stops
// earlier), each beside `curl --parallel --parallel-max 100` fetching the same files with the same token
// from the same service in the same run. Per size: the install's time from the home screen's opening
// until "Jogo atualizado!!" and the version record, the CPU seconds of the host and of the web engine
// from the sign-in on, and the peaks of memory: host, web engine, and the whole process tree as RSS and
// as PSS (shared pages counted once).
// usage: node window.mjs DATA_DIR   (run by window.sh; DATA_DIR is bench/window-update's, unused here:
// the generated files, the installation and curl's copy go to $TMPDIR)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { publish } from '../../e2e/lib/game-data.js';
import { GameService, pointRunAt } from '../../e2e/lib/game-service.js';
import { DrivenHost, Run, waitFor } from '../../e2e/lib/launcher.js';
import { GameHome } from '../../e2e/pages/game-home.js';
import { LoginScreen } from '../../e2e/pages/login.js';
import { curlParallel, openssl, PHASE_TIMEOUT, PLACEHOLDER, seenSoFar, versionRecorded, waitSeen, watchScreen } from '../window-update/install.mjs';
import { cpuSeconds, cpuSpent, launcherPid, launcherTree, MemoryWatch, mib } from '../window-update/processes.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const MAX = Number(process.env.BENCH_SCALE_MAX ?? 50000);
const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
const load = () => `load ${loadavg()[0].toFixed(1)}`;

// The launcher's fresh install of `manifest` in a new project; resolves its figures.
async function launcherInstall(service, manifest) {
  const session = pointRunAt(new Run(), service);
  let host;
  try {
    host = await DrivenHost.start(session, { screenshots: false });
    const pid = launcherPid(host);
    const login = await new LoginScreen(host).open();
    await login.setRect({ width: 1024, height: 576 });
    const memoryWatch = new MemoryWatch(pid);
    const cpuBefore = cpuSeconds(launcherTree(pid));
    await login.signIn(player.name, player.password);
    const home = new GameHome(host);
    await home.waitShown();
    const done = `Jogo atualizado!! v${manifest.version}`;
    await watchScreen(home, `return { done: document.body.textContent.includes(${JSON.stringify(done)}) };`);
    await waitFor(async () => versionRecorded(session.project) === manifest.version, {
      timeout: PHASE_TIMEOUT,
      interval: 50,
      what: 'the fresh install',
    });
    const cpu = cpuSpent(cpuBefore, cpuSeconds(launcherTree(pid)));
    const memory = memoryWatch.stop();
    const seen = await waitSeen(home, 'done', 'the installed version on the screen').then(() => seenSoFar(home));
    const installed = await openssl(session.project, manifest);
    if (installed.mismatches.length > 0) throw new Error(`installed files differ: ${installed.mismatches.slice(0, 5).join(', ')}`);
    return { ms: seen.done - seen.navigationStart, cpu, memory };
  } finally {
    await host?.stop();
    session.dispose();
  }
}

async function installCase(n) {
  const dir = mkdtempSync(join(tmpdir(), `scale-${n}-`));
  try {
    // The service serves `dir` under /files/; gen.mjs puts the files in dir/files.
    execFileSync('node', [join(HERE, 'gen.mjs'), dir, `${PLACEHOLDER}/files/files`, String(n), '65536'], { stdio: 'ignore' });
    const service = await GameService.start({ users: [player, operator], filesDir: dir });
    try {
      const text = readFileSync(join(dir, 'manifest.json'), 'utf8').replaceAll(PLACEHOLDER, service.base);
      writeFileSync(join(dir, 'published.json'), text);
      await publish(service, operator, `${service.base}/files/published.json`);
      const manifest = JSON.parse(text);
      const token = await service.signIn(player.name, player.password);
      const { ms: curlMs } = await curlParallel(manifest, join(tmpdir(), 'curl-install'), token);
      const { ms, cpu, memory } = await launcherInstall(service, manifest);
      const gib = manifest.files.reduce((s, f) => s + f.size, 0) / 2 ** 30;
      const ratio = ms / curlMs;
      console.log(
        `${String(n).padStart(6)} files (${gib.toFixed(2)} GiB) | launcher ${(ms / 1000).toFixed(2)} s, curl --parallel ${(curlMs / 1000).toFixed(2)} s: ` +
          `${ratio.toFixed(2)} x curl (target <= 1.15) | host CPU ${cpu.host.toFixed(2)} s = ${((cpu.host * 1000) / n).toFixed(2)} ms/file ` +
          `(target <= 0.3), web engine CPU ${(cpu['web engine'] ?? 0).toFixed(2)} s | peak RSS host ${mib(memory.host)} (target <= 150 at 50,000), ` +
          `web engine ${mib(memory.each['web engine'] ?? 0)} (target <= 300 at 50,000), tree ${mib(memory.tree)} / PSS ${mib(memory.treePss)}; ${load()}`,
      );
      return memory.tree;
    } finally {
      await service.stop();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

console.log(`-- fresh installs of 64 KiB files in the real window (BENCH_SCALE_MAX=${MAX}); ${load()}`);
const trees = {};
for (const n of [1000, 10000, 50000]) {
  if (n > MAX) break;
  trees[n] = await installCase(n);
}
if (trees[50000]) console.log(`tree at 50,000 / tree at 1,000: ${(trees[50000] / trees[1000]).toFixed(2)} (target <= 1.25)`);
