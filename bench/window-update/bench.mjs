// The game update client as a player meets it: the launcher's real window, driven through
// WebKitWebDriver, against the reference game service on generated data (bench/window-update/gen.mjs),
// each figure beside a plain tool measured in the same run:
//  1. fresh install of 1.0.0 (from the opening of the home screen the sign-in leads to, until
//     "Jogo atualizado!!" and the version record) against
//     `curl --parallel --parallel-max 100` fetching the same files from the same service (and, beside
//     it, curl followed by `openssl dgst -sha256` over what it fetched: the same work with the launcher's
//     checks), and the launcher's peak resident memory meanwhile;
//  2. page-to-host round trip of a tiny command;
//  3. full verification ("Verificar Cliente") against `openssl dgst -sha256` over the same files;
//  4. the update to 1.1.0 (1 % of the chunks changed): its check phase, as the screen shows it, against
//     `openssl dgst -sha256` over the installation's files;
//  5. what the launcher costs at rest: the CPU of its processes (host, web engine, network process) over
//     30 s on the sign-in screen, on the home screen with the game up to date and on the store.
// During the install it prints the CPU seconds of each launcher process and the peak of the whole
// process tree's resident memory, each beside its target.
// Phases are told from what the player sees (texts, buttons, the version record), so the figures stay
// comparable whatever the update code does underneath.
// usage: node bench.mjs DATA_DIR   (DATA_DIR as gen.mjs left it; work folders go to $TMPDIR)
import { rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';

import { publish } from '../../e2e/lib/game-data.js';
import { GameService, pointRunAt, toolsDir } from '../../e2e/lib/game-service.js';
import { DrivenHost, Run, sleep, waitFor } from '../../e2e/lib/launcher.js';
import { DonatePage } from '../../e2e/pages/donate.js';
import { GameHome } from '../../e2e/pages/game-home.js';
import { LoginScreen } from '../../e2e/pages/login.js';
import {
  curlParallel, manifests, openssl, PHASE_TIMEOUT, PLACEHOLDER, seenSoFar, VERSIONS, versionRecorded, waitSeen, watchScreen,
} from './install.mjs';
import { cpuSeconds, cpuSpent, launcherPid, launcherTree, MemoryWatch, mib, sum } from './processes.mjs';

const [dataDir] = process.argv.slice(2);
const player = { name: 'jogador', password: 'senha-do-jogador' };
const operator = { name: 'operador', password: 'senha-do-operador', operator: true };

const load = () => `load ${loadavg()[0].toFixed(1)}`;
const secs = (ms) => `${(ms / 1000).toFixed(2)} s`;
const ratio = (ref, ours) => (ref / ours).toFixed(2);
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];

// BENCH_PROFILE=1: what the page does during a phase: messages to the host by command, host events
// heard, and the screen's mutation batches (one per render that changed something).
const PROFILE = process.env.BENCH_PROFILE === '1';

function processesOf(launcher, service) {
  return { ...launcherTree(launcher), service: service.child.pid };
}

const RUN_START_LINE = '=== Iniciando processo de atualização ===';
const IDLE_MS = 30000;
const SETTLE_MS = 5000;
const IDLE_TARGET = 0.5; // % of one core, the launcher's processes together

// The launcher left alone on a screen: after SETTLE_MS for the screen's opening work to end, the CPU its
// processes use in IDLE_MS, as a share of one core. Nothing of the benchmark runs in the page meanwhile.
async function atRest(what, launcher) {
  await sleep(SETTLE_MS);
  const pids = launcherTree(launcher);
  const before = cpuSeconds(pids);
  const start = performance.now();
  await sleep(IDLE_MS);
  const spent = cpuSpent(before, cpuSeconds(pids));
  const seconds = (performance.now() - start) / 1000;
  const share = (cpu) => `${((cpu / seconds) * 100).toFixed(2)} %`;
  const total = sum(Object.values(spent));
  console.log(
    `at rest ${seconds.toFixed(0)} s on ${what}: the launcher's processes ${share(total)} of a core (target < ${IDLE_TARGET} %): ` +
      `${Object.entries(spent).map(([name, cpu]) => `${name} ${share(cpu)}`).join(', ')}; ${load()}`,
  );
}

let cpuAtStart = {};

async function startProfile(page, pids) {
  if (!PROFILE) return;
  cpuAtStart = cpuSeconds(pids);
  if (!page) return;
  await page.session.executeAsync(`
    const done = arguments[0];
    const p = (window.__benchProfile = { messages: {}, events: {}, renders: 0, started: performance.now() });
    const channel = window.webkit.messageHandlers.host;
    const post = channel.postMessage.bind(channel);
    channel.postMessage = (text) => {
      const m = JSON.parse(text);
      const name = m.cmd === '__service' ? m.service + '.' + m.message.cmd : m.cmd;
      p.messages[name] = (p.messages[name] || 0) + 1;
      return post(text);
    };
    new MutationObserver(() => p.renders++).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    const h = window.__HOST__;
    Promise.all(['download-progress', 'hash-progress'].map((event) => {
      const handler = h.transformCallback(() => (p.events[event] = (p.events[event] || 0) + 1), false);
      return h.invoke('__service', { service: 'Event', message: { cmd: 'listen', event, windowLabel: h.metadata.currentWindow.label, handler } });
    })).then(() => done(true), (e) => done(String(e)));`);
}

async function printProfile(page, phase, pids) {
  if (!PROFILE) return;
  const cpu = cpuSeconds(pids);
  console.log(`  CPU seconds in ${phase}: ${Object.keys(cpu).map((k) => `${k} ${(cpu[k] - (cpuAtStart[k] ?? 0)).toFixed(1)}`).join(', ')}`);
  if (!page) return;
  const p = await page.session.execute(`const p = window.__benchProfile; return p && { ...p, ms: performance.now() - p.started };`);
  if (!p) return;
  const messages = Object.entries(p.messages).sort((a, b) => b[1] - a[1]);
  const total = messages.reduce((n, [, c]) => n + c, 0);
  console.log(`  profile of ${phase} (${(p.ms / 1000).toFixed(1)} s): ${total} messages to the host (${messages.map(([k, c]) => `${k} ${c}`).join(', ')}); ` +
    `events ${JSON.stringify(p.events)}; ${p.renders} screen mutation batches`);
}

const texts = `
  const body = document.body.textContent;
  const buttons = [...document.querySelectorAll('button')].map((b) => [b.textContent.trim(), b.disabled]);
  const button = (label) => buttons.some(([t, off]) => t === label && !off);`;

async function main() {
  const data = await manifests(dataDir);
  const service = await GameService.start({ users: [player, operator], filesDir: dataDir });
  const manifest = {};
  for (const version of VERSIONS) {
    const text = data[version].replaceAll(PLACEHOLDER, service.base);
    writeFileSync(join(dataDir, `published-${version}.json`), text);
    manifest[version] = JSON.parse(text);
  }
  const bytes = manifest['1.0.0'].files.reduce((n, f) => n + f.size, 0);
  console.log(`data: ${manifest['1.0.0'].files.length} files, ${(bytes / 2 ** 30).toFixed(2)} GiB; ${load()}`);
  await publish(service, operator, `${service.base}/files/published-1.0.0.json`);

  const session = pointRunAt(new Run(), service);
  let host;
  try {
    // 1. Fresh install: curl first, then the launcher from the sign-in on.
    const token = await service.signIn(player.name, player.password);
    const { ms: curlMs, checkMs: curlCheckMs } = await curlParallel(manifest['1.0.0'], join(tmpdir(), 'curl-install'), token);
    host = await DrivenHost.start(session, { screenshots: false });
    const pid = launcherPid(host);
    const login = await new LoginScreen(host).open();
    await login.setRect({ width: 1024, height: 576 });
    await atRest('the sign-in screen', pid);
    const memoryWatch = new MemoryWatch(pid);
    // The install's CPU is counted from the sign-in on: the home screen's document, which it loads, is
    // part of what the page does for the install.
    const cpuBefore = cpuSeconds(launcherTree(pid));
    // Where the home screen's document load ends and the update run begins: the run's first log line.
    let cpuAtRunStart = null;
    const runStartWatch = setInterval(() => {
      if (!session.hostLog().includes(RUN_START_LINE)) return;
      cpuAtRunStart = cpuSeconds(launcherTree(pid));
      clearInterval(runStartWatch);
    }, 10);
    const start = performance.now();
    const signedInAt = Date.now();
    await login.signIn(player.name, player.password);
    const home = new GameHome(host);
    // The sign-in loads the home screen afresh, whose update run is the install; curl's token was had
    // before its clock started, so the ratio is taken from the home screen's navigation on.
    await home.waitShown();
    await startProfile(home, processesOf(pid, service));
    await watchScreen(home, `return { done: document.body.textContent.includes('Jogo atualizado!! v1.0.0') };`);
    await waitFor(async () => versionRecorded(session.project) === '1.0.0' && (await home.versionLine()) === 'Jogo atualizado!! v1.0.0', {
      timeout: PHASE_TIMEOUT,
      interval: 50,
      what: 'the fresh install',
    });
    const withSignInMs = performance.now() - start;
    const cpuAtEnd = cpuSeconds(launcherTree(pid));
    const installCpu = cpuSpent(cpuBefore, cpuAtEnd);
    const memory = memoryWatch.stop();
    clearInterval(runStartWatch);
    const installSeen = await waitSeen(home, 'done', 'the installed version on the screen').then(() => seenSoFar(home));
    const installMs = installSeen.done - installSeen.navigationStart;
    console.log(
      `fresh install: curl --parallel ${secs(curlMs)}, launcher ${secs(installMs)} from the home screen's opening ` +
        `(${secs(withSignInMs)} with the sign-in's ${secs(installSeen.navigationStart - signedInAt)}), ratio ${ratio(curlMs, installMs)} (target >= 0.85); ${load()}`,
    );
    console.log(
      `  against curl --parallel then openssl dgst -sha256 over what it fetched (${secs(curlMs + curlCheckMs)}), ` +
        `the same work with the checks: ratio ${ratio(curlMs + curlCheckMs, installMs)}`,
    );
    console.log(`peak memory of the launcher during the install: ${mib(memory.host)} (target < 300 MiB)`);
    console.log(
      `peak memory of the launcher's process tree during the install: ${mib(memory.tree)} (target < 400 MiB); ` +
        `each process's own peak: ${Object.entries(memory.each).map(([name, bytes]) => `${name} ${mib(bytes)}`).join(', ')}; ` +
        `with shared pages counted once (PSS, every 250 ms): ${mib(memory.treePss)}`,
    );
    console.log(
      `CPU seconds of the launcher's processes during the install (from the sign-in): ` +
        `${Object.entries(installCpu).map(([name, cpu]) => `${name} ${cpu.toFixed(2)}${name === 'web engine' ? ' (target <= 0.5)' : ''}`).join(', ')}`,
    );
    if (cpuAtRunStart) {
      const web = (from, to) => cpuSpent(from, to)['web engine'].toFixed(2);
      console.log(
        `  of which the web engine spent ${web(cpuBefore, cpuAtRunStart)} loading the home screen's document (from the sign-in ` +
          `to the run's first log line) and ${web(cpuAtRunStart, cpuAtEnd)} during the update run itself (target <= 0.5)`,
      );
    }
    await printProfile(home, 'the fresh install', processesOf(pid, service));
    const installed = await openssl(session.project, manifest['1.0.0']);
    if (installed.mismatches.length > 0) throw new Error(`installed files differ: ${installed.mismatches.slice(0, 5).join(', ')}`);

    // 2. Round trip of a tiny command while the launcher is idle.
    await home.session.setScriptTimeout(120000);
    const rt = await home.session.executeAsync(`
      const done = arguments[0];
      (async () => {
        const h = window.__HOST__;
        const times = [];
        for (let i = 0; i < 100; i++) await h.invoke('get_project_dir', {});
        for (let i = 0; i < 2000; i++) {
          const t = performance.now();
          await h.invoke('get_project_dir', {});
          times.push(performance.now() - t);
        }
        done(times);
      })().catch((e) => done({ error: String(e) }));`);
    if (rt.error) throw new Error(rt.error);
    console.log(
      `round trip of get_project_dir (2000 calls): p50 ${pct(rt, 50).toFixed(2)} ms, p99 ${pct(rt, 99).toFixed(2)} ms (target p99 < 5 ms); ${load()}`,
    );

    // 3. Full verification of the intact installation; the page cache is warm for both.
    const reference = await openssl(session.project, manifest['1.0.0']);
    await waitFor(() => home.clickButton('Verificar Cliente'), { what: 'an enabled "Verificar Cliente"' });
    await startProfile(home, processesOf(pid, service));
    await waitFor(() => home.clickButton('Iniciar Verificação Completa'), { what: 'the full verification button' });
    const clicked = Date.now();
    await watchScreen(home, `${texts} return { busy: button('Verificando...') || buttons.some(([t]) => t === 'Verificando...'),
      done: 'busy' in seen && button('Iniciar Verificação Completa') };`);
    const verified = await waitSeen(home, 'done', 'the end of the full verification');
    const verifyMs = verified - clicked;
    console.log(
      `full verification: openssl dgst -sha256 ${secs(reference.ms)}, launcher ${secs(verifyMs)}, ratio ${ratio(reference.ms, verifyMs)} (target >= 0.5); ${load()}`,
    );
    await printProfile(home, 'the full verification', processesOf(pid, service));
    await waitFor(() => home.clickButton('Fechar'), { what: 'the dialog\'s "Fechar"' });

    // 4. The update to 1.1.0, started by a new opening of the home screen.
    const before = await openssl(session.project, manifest['1.1.0']);
    await publish(service, operator, `${service.base}/files/published-1.1.0.json`);
    await home.open();
    await startProfile(home, processesOf(pid, service));
    await watchScreen(home, `${texts} return {
      checking: body.includes('Checando...') || body.includes('Verificando Arquivos'),
      downloading: 'checking' in seen && body.includes('Progresso total'),
      done: body.includes('Jogo atualizado!! v1.1.0'),
    };`);
    await waitFor(() => versionRecorded(session.project) === '1.1.0', { timeout: PHASE_TIMEOUT, interval: 50, what: 'version 1.1.0' });
    const seen = await waitSeen(home, 'done', 'the screen at 1.1.0').then(() => seenSoFar(home));
    const checkEnd = Math.min(seen.downloading ?? Infinity, seen.done);
    const checkMs = checkEnd - seen.navigationStart;
    console.log(
      `update to 1.1.0 (${before.mismatches.length} files differ): check phase ${secs(checkMs)} against openssl dgst -sha256 over the ` +
        `installation ${secs(before.ms)}, ratio ${ratio(before.ms, checkMs)} (target >= 0.5); whole update ${secs(seen.done - seen.navigationStart)}; ${load()}`,
    );
    await printProfile(home, 'the update to 1.1.0', processesOf(pid, service));
    const updated = await openssl(session.project, manifest['1.1.0']);
    if (updated.mismatches.length > 0) throw new Error(`updated files differ: ${updated.mismatches.slice(0, 5).join(', ')}`);

    // 5. At rest on the home screen, opened afresh (without the benchmark's watchers) with the game up
    // to date, and on the store.
    const logMark = session.hostLog().length;
    await home.open();
    await waitFor(() => /Sistema verificado e atualizado em|Atualização concluída em/.test(session.hostLog().slice(logMark)), {
      what: "the end of the opening's run",
    });
    await atRest('the home screen, game up to date', pid);
    await new DonatePage(host).open();
    await atRest('the store', pid);
  } finally {
    await host?.stop();
    session.dispose();
    await service.stop();
    for (const version of VERSIONS) rmSync(join(dataDir, `published-${version}.json`), { force: true });
  }
}

await main();
