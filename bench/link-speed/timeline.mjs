// Where a launcher install's time goes (BENCH_TIMELINE=1): the host log's phase lines, the service's
// requests and the bytes the launcher wrote per 100 ms (what it received), each stamped when it appeared
// here, printed against the home document's start. A line of fixed speed shows its losses as 100 ms
// steps below the rate.
import { closeSync, openSync, readdirSync, readFileSync, readSync } from 'node:fs';

const STEP_MS = 100;
// The log lines that mark the run's phases (the rest of the log is one line per file).
const MARKS = /^(===|Solicitando manifesto|Manifesto recebido|Iniciando verificação de \d|Verificação completa:|Iniciando lote|Lote \d+\/\d+ concluído|Atualização concluída)/;

function descendants(pid) {
  let out = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      for (const child of readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean)) {
        out = out.concat(Number(child), descendants(Number(child)));
      }
    }
  } catch {
    // ended meanwhile
  }
  return out;
}

// Bytes the processes under `root` have written so far: a fresh install writes little but the files it
// downloads (what a process receives from a socket is not counted in /proc/*/io).
function bytesRead(root) {
  let sum = 0;
  for (const pid of descendants(root)) {
    try {
      sum += Number(/wchar: (\d+)/.exec(readFileSync(`/proc/${pid}/io`, 'utf8'))[1]);
    } catch {
      // ended meanwhile
    }
  }
  return sum;
}

export class Timeline {
  constructor(service, logPath) {
    this.logPath = logPath;
    this.timer = null;
    this.logOffset = 0;
    this.logTail = '';
    this.lines = [];
    this.requests = [];
    this.samples = [];
    this.onService = (d) => {
      const at = Date.now();
      for (const m of d.toString().matchAll(/access \S+ "(\w+) (\S+)" (\d+) (\d+)/g)) this.requests.push({ at, path: m[2], bytes: Number(m[4]) });
    };
    service.child.stdout.on('data', this.onService);
    this.service = service;
  }

  start(pid) {
    this.pid = pid;
    this.timer = setInterval(() => this.sample(), STEP_MS);
  }

  sample() {
    const at = Date.now();
    const bytes = bytesRead(this.pid);
    this.samples.push({ at, bytes });
    let fd;
    try {
      fd = openSync(this.logPath, 'r');
      const buffer = Buffer.alloc(1 << 20);
      for (let n; (n = readSync(fd, buffer, 0, buffer.length, this.logOffset)) > 0; ) {
        this.logOffset += n;
        const parts = (this.logTail + buffer.subarray(0, n).toString()).split('\n');
        this.logTail = parts.pop();
        for (const line of parts) this.lines.push({ at, text: line.replace(/^\[\d+\] /, '') });
      }
    } catch {
      // no log yet
    } finally {
      if (fd !== undefined) closeSync(fd);
    }
  }

  stop() {
    this.service.child.stdout.off('data', this.onService);
    if (this.timer === null) return;
    clearInterval(this.timer);
    this.timer = null;
    this.sample();
  }

  // The timeline from `origin` (the home document's start) to `done`, at a line of `rate` bytes per second.
  print(origin, done, rate) {
    const t = (at) => `${String(at - origin).padStart(6)} ms`;
    const out = [];
    for (const { at, text } of this.lines) if (MARKS.test(text)) out.push([at, `log  ${text.slice(0, 110)}`]);
    const files = this.requests.filter((r) => r.path.startsWith('/files/'));
    for (const r of this.requests) if (!r.path.startsWith('/files/')) out.push([r.at, `svc  ${r.path} ended (${r.bytes} B)`]);
    if (files.length > 0) {
      out.push([files[0].at, `svc  first /files/ answer ended (${files.length} in all)`]);
      out.push([files.at(-1).at, 'svc  last /files/ answer ended']);
    }
    // Bytes in per step; the transfer is from the first step that took in a tenth of a full step's worth
    // to the last such step.
    const steps = this.samples.slice(1).map((s, i) => ({ at: s.at, bytes: s.bytes - this.samples[i].bytes, ms: s.at - this.samples[i].at }));
    const full = (rate * STEP_MS) / 1000;
    const busy = steps.filter((s) => s.bytes > full / 10);
    if (busy.length > 0) {
      const first = busy[0];
      const last = busy.at(-1);
      const within = steps.filter((s) => s.at >= first.at && s.at <= last.at);
      const bytes = within.reduce((n, s) => n + s.bytes, 0);
      const span = last.at - (first.at - first.ms);
      out.push([first.at - first.ms, 'wire first bytes (step start)']);
      out.push([last.at, `wire last bytes: ${(bytes / 1e6).toFixed(0)} MB in ${span} ms = ${((bytes / span) * 1e3 / 1e6).toFixed(1)} MB/s; ` +
        `${within.filter((s) => s.bytes < 0.8 * full * (s.ms / STEP_MS)).length} of ${within.length} steps below 80 %; ` +
        `lost against the rate ${Math.round(span - (bytes / rate) * 1000)} ms`]);
      const low = within.filter((s) => s.bytes < 0.5 * full * (s.ms / STEP_MS));
      if (low.length > 0) out.push([low[0].at, `wire steps below 50 %: ${low.map((s) => s.at - origin).join(', ')}`]);
    }
    out.push([done, 'page "Jogo atualizado!!"']);
    out.sort((a, b) => a[0] - b[0]);
    console.log(out.map(([at, what]) => `  ${t(at)}  ${what}`).join('\n'));
  }
}
