// A proxy in front of the game service's file hosting that spoils range answers on purpose, per path,
// the way a broken cache or a dropped line does: wrong bytes in a 206 of the right length, the Range
// header ignored (the whole file with a 200), an answer cut after some bytes (the connection dropped),
// or an answer held after some bytes (nothing more, the connection kept open) until the proxy stops.
// Requests without a Range header, and paths without a fault, pass unchanged.
import { createServer, request } from 'node:http';

export class HostileProxy {
  static async start(serviceBase) {
    const proxy = new HostileProxy(new URL(serviceBase));
    await new Promise((ok) => proxy.server.listen(0, '127.0.0.1', ok));
    proxy.base = `http://127.0.0.1:${proxy.server.address().port}`;
    return proxy;
  }

  constructor(upstream) {
    this.upstream = upstream;
    this.faults = new Map(); // path -> { wrongBytes, ignoreRanges, cutAfter, holdAfter, times }
    this.requests = []; // { path, range }
    this.holding = new Set(); // paths of the answers held now
    this.server = createServer((req, res) => this.pass(req, res));
  }

  // fault: { wrongBytes: true }, { ignoreRanges: true }, { cutAfter: bytes } or { holdAfter: bytes }, with
  // `times` for how many range requests it lasts (absent: forever).
  misbehave(path, fault) {
    this.faults.set(path, { ...fault });
  }

  behave() {
    this.faults.clear();
  }

  requestsFor(path) {
    return this.requests.filter((r) => r.path === path);
  }

  // The range fault for this request, counted against its `times`.
  faultFor(path, range) {
    const fault = this.faults.get(path);
    if (!fault || range === null) return null;
    if (fault.times !== undefined) {
      if (fault.times <= 0) return null;
      fault.times -= 1;
    }
    return fault;
  }

  pass(req, res) {
    const path = decodeURIComponent(new URL(req.url, this.upstream).pathname);
    const range = req.headers.range ?? null;
    this.requests.push({ path, range });
    const fault = this.faultFor(path, range);
    const headers = { ...req.headers, host: this.upstream.host };
    if (fault?.ignoreRanges) delete headers.range;
    const out = request({ host: this.upstream.hostname, port: this.upstream.port, method: req.method, path: req.url, headers }, (up) => {
      res.writeHead(up.statusCode, up.headers);
      if (!fault || fault.ignoreRanges) {
        up.pipe(res);
        return;
      }
      const limit = fault.cutAfter ?? fault.holdAfter ?? Infinity;
      let sent = 0;
      up.on('data', (piece) => {
        if (sent >= limit) return;
        if (fault.wrongBytes) {
          piece = Buffer.from(piece);
          piece[0] ^= 0xff;
        }
        const part = piece.subarray(0, limit - sent);
        sent += part.length;
        if (sent < limit) {
          res.write(part);
          return;
        }
        // The rest of the upstream answer is read and dropped.
        if (fault.cutAfter !== undefined) {
          // The whole length announced, part of it sent, then the connection dropped.
          res.write(part, () => res.destroy());
        } else {
          res.write(part);
          this.holding.add(path);
          res.once('close', () => this.holding.delete(path));
        }
      });
      up.on('end', () => sent < limit && res.end());
    });
    out.on('error', () => res.destroy());
    req.pipe(out);
  }

  stop() {
    this.server.closeAllConnections?.();
    return new Promise((ok) => this.server.close(() => ok()));
  }
}
