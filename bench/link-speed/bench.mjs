// The fresh install at a player's line speed: the game files reach both the launcher and
// `curl --parallel` from a game service whose answers under /files/ leave, all together, at a fixed
// total speed (its --files-rate), at 25 MB/s and at 100 MB/s. The limit is the server's own, as a line's
// would be: it costs neither side any work, and each side's connections share it however many they open.
// The launcher's time runs in its real window (WebKitWebDriver) from the opening of the home screen the
// sign-in leads to until "Jogo atualizado!!" and the version record; curl fetches the same files with the
// same token, 100 at a time. Data, manifests and the window's watch are bench/window-update's.
// BENCH_TIMELINE=1 adds, for each launcher install, the timeline of timeline.mjs.
// BENCH_LINK_LARGE=1 runs instead one archive of 1.5 GiB through a line of 2,400 KiB/s (about 20 Mbit/s),
// against the time the line allows (its bytes over the rate; curl would take the same eleven minutes):
// the transfer outlasts the update client's batch limit, which must count only time without progress.
// usage: node bench.mjs DATA_DIR   (DATA_DIR as bench/window-update/gen.mjs left it)
import { rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

import { publish } from '../../e2e/lib/game-data.js';
import { GameService, pointRunAt } from '../../e2e/lib/game-service.js';
import { DrivenHost, Run, waitFor } from '../../e2e/lib/launcher.js';
import { GameHome } from '../../e2e/pages/game-home.js';
import { LoginScreen } from '../../e2e/pages/login.js';
import { largeArchive } from './large.mjs';
import { Timeline } from './timeline.mjs';
import {
  curlParallel, manifests, openssl, PHASE_TIMEOUT, PLACEHOLDER, seenSoFar, versionRecorded, waitSeen, watchScreen,
} from '../window-update/install.mjs';

const [dataDir] = process.argv.slice(2);
const RATES_MB = (process.env.BENCH_RATES ?? '25,100').split(',').map(Number);
const TARGET = 0.97;
const PUBLISHED = 'published-link-speed.json';
const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };
const load = () => `load ${loadavg()[0].toFixed(1)}`;
const secs = (ms) => `${(ms / 1000).toFixed(2)} s`;

// The launcher's fresh install of `version` in a new project; resolves its time from the home screen's
// opening.
async function launcherInstall(service, manifest, rate) {
  const session = pointRunAt(new Run(), service);
  const timeline = process.env.BENCH_TIMELINE === '1' ? new Timeline(service, join(session.project, '.appconfig', 'updater.log')) : null;
  let host;
  try {
    host = await DrivenHost.start(session, { screenshots: false });
    timeline?.start(host.driver.pid);
    const login = await new LoginScreen(host).open();
    await login.setRect({ width: 1024, height: 576 });
    await login.signIn(player.name, player.password);
    const home = new GameHome(host);
    await home.waitShown();
    const done = `Jogo atualizado!! v${manifest.version}`;
    await watchScreen(
      home,
      `const text = document.body.textContent;
       return { done: text.includes(${JSON.stringify(done)}), failed: text.includes('Não foi possível atualizar') };`,
    );
    await waitFor(
      async () => {
        if (versionRecorded(session.project) === manifest.version) return true;
        if ((await seenSoFar(home)).failed) throw new Error(`the install failed: ${await failureText(home)}`);
        return false;
      },
      { timeout: PHASE_TIMEOUT, interval: 500, what: 'the fresh install' },
    );
    await waitSeen(home, 'done', 'the installed version on the screen');
    const seen = await seenSoFar(home);
    timeline?.stop();
    timeline?.print(seen.navigationStart, seen.done, rate);
    const installed = await openssl(session.project, manifest);
    if (installed.mismatches.length > 0) throw new Error(`installed files differ: ${installed.mismatches.slice(0, 5).join(', ')}`);
    return seen.done - seen.navigationStart;
  } finally {
    timeline?.stop();
    await host?.stop();
    session.dispose();
  }
}

const failureText = (home) =>
  home.session.execute(`return [...document.querySelectorAll('*')].map((e) => e.textContent).filter((t) => t.startsWith('Não foi possível atualizar')).at(-1) ?? '';`);

// The service of one line speed (bytes per second) serving `filesDir`, with the manifest `text`
// published on it; resolves {service, manifest, bytes, token}.
async function serviceAt(rate, text, filesDir) {
  const service = await GameService.start({
    users: [player, operator],
    filesDir,
    args: ['--files-rate', String(Math.round(rate))],
  });
  try {
    const manifestText = text.replaceAll(PLACEHOLDER, service.base);
    writeFileSync(join(filesDir, PUBLISHED), manifestText);
    await publish(service, operator, `${service.base}/files/${PUBLISHED}`);
    const manifest = JSON.parse(manifestText);
    const bytes = manifest.files.reduce((n, f) => n + f.size, 0);
    return { service, manifest, bytes, token: await service.signIn(player.name, player.password) };
  } catch (error) {
    await service.stop();
    throw error;
  }
}

async function large() {
  const rate = 2400 * 1024;
  const { filesDir, text } = await largeArchive(join(dirname(dataDir), 'link-speed-large'));
  const { service, manifest, bytes } = await serviceAt(rate, text, filesDir);
  try {
    const lineMs = (bytes / rate) * 1000;
    console.log(`data: 1 archive of ${(bytes / 2 ** 30).toFixed(2)} GiB, line of 2,400 KiB/s allows ${secs(lineMs)}; ${load()}`);
    const ms = await launcherInstall(service, manifest, rate);
    const ratio = lineMs / ms;
    console.log(
      `launcher ${secs(ms)} (installed, verified, version recorded): line's time / launcher's ${ratio.toFixed(3)} ` +
        `(target >= ${TARGET}${ratio >= TARGET ? ', met' : ', NOT met'}); ${load()}`,
    );
  } finally {
    await service.stop();
    rmSync(join(filesDir, PUBLISHED), { force: true });
  }
}

async function main() {
  const text = (await manifests(dataDir))['1.0.0'];
  try {
    for (const mb of RATES_MB) {
      const { service, manifest, bytes, token } = await serviceAt(mb * 1e6, text, dataDir);
      try {
        if (mb === RATES_MB[0]) console.log(`data: ${manifest.files.length} files, ${(bytes / 1e6).toFixed(0)} MB; ${load()}`);
        const { ms: curlMs } = await curlParallel(manifest, join(tmpdir(), 'curl-install'), token);
        const ms = await launcherInstall(service, manifest, mb * 1e6);
        const ratio = curlMs / ms;
        console.log(
          `line of ${mb} MB/s (${secs((bytes / (mb * 1e6)) * 1000)} at full speed): curl --parallel ${secs(curlMs)}, launcher ${secs(ms)}, ` +
            `ratio ${ratio.toFixed(3)} (target >= ${TARGET}${ratio >= TARGET ? ', met' : ', NOT met'}); ${load()}`,
        );
      } finally {
        await service.stop();
      }
    }
  } finally {
    rmSync(join(dataDir, PUBLISHED), { force: true });
  }
}

await (process.env.BENCH_LINK_LARGE === '1' ? large() : main());
