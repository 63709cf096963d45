// A small file server on 127.0.0.1 that misbehaves on purpose, per path, the way real file hosts do:
// a status a given number of times, a body cut short (the connection dropped after some bytes), wrong
// bytes of the right size on every request, or Range requests answered with the whole file. Serves
// GET and HEAD with single byte ranges from a folder; counts the requests per path. It can also go
// down (every connection dropped, nothing listening) and come back on the same port, as a file host
// that is restarted does.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export class FaultyFileServer {
  // root: the folder whose files are served under "/".
  static async start(root) {
    const server = new FaultyFileServer(root);
    await new Promise((ok) => server.http.listen(0, '127.0.0.1', ok));
    server.base = `http://127.0.0.1:${server.http.address().port}`;
    return server;
  }

  constructor(root) {
    this.root = root;
    this.faults = new Map(); // path -> { status, times, cutAfter, wrongBytes, noRanges }
    this.requests = []; // { path, range }
    this.http = createServer((req, res) => this.answer(req, res));
    // A stalled client never holds the test up.
    this.http.setTimeout(30000, (socket) => socket.destroy());
  }

  // fault: { status }, { cutAfter: bytes } (of a whole answer), { cutRangeAfter: bytes } (of a range
  // answer), { wrongBytes: true } or { noRanges: true }, with `times` for how many GET requests it lasts
  // (absent: forever).
  misbehave(path, fault) {
    this.faults.set(path, { ...fault });
  }

  behave() {
    this.faults.clear();
  }

  answer(req, res) {
    const path = decodeURIComponent(new URL(req.url, this.base).pathname);
    const range = req.headers.range ?? null;
    this.requests.push({ path, range });
    // A fault with `times` applies to that many GET requests, then the path behaves.
    let fault = this.faults.get(path) ?? {};
    if (fault.times !== undefined && req.method === 'GET') {
      if (fault.times <= 0) fault = {};
      else fault.times -= 1;
    }
    if (fault.status) {
      res.writeHead(fault.status, { 'Content-Type': 'text/plain' }).end('falha de teste');
      return;
    }
    let body;
    try {
      body = readFileSync(join(this.root, path));
    } catch {
      res.writeHead(404).end();
      return;
    }
    if (fault.wrongBytes && body.length > 0) {
      body = Buffer.from(body);
      body[body.length - 1] ^= 0xff;
    }
    let status = 200;
    const headers = { 'Content-Type': 'application/octet-stream', 'Accept-Ranges': fault.noRanges ? 'none' : 'bytes' };
    const m = /^bytes=(\d+)-(\d*)$/.exec(range ?? '');
    if (m && !fault.noRanges) {
      const first = Number(m[1]);
      const last = m[2] === '' ? body.length - 1 : Math.min(Number(m[2]), body.length - 1);
      if (first >= body.length) {
        res.writeHead(416, { 'Content-Range': `bytes */${body.length}` }).end();
        return;
      }
      headers['Content-Range'] = `bytes ${first}-${last}/${body.length}`;
      body = body.subarray(first, last + 1);
      status = 206;
    }
    headers['Content-Length'] = String(body.length);
    res.writeHead(status, headers);
    if (req.method === 'HEAD') {
      res.end();
    } else if ((fault.cutAfter !== undefined && status === 200) || (fault.cutRangeAfter !== undefined && status === 206)) {
      // The whole length announced, part of it sent, then the connection dropped.
      res.write(body.subarray(0, status === 200 ? fault.cutAfter : fault.cutRangeAfter), () => res.destroy());
    } else {
      res.end(body);
    }
  }

  // Requests received for `path`, in order.
  requestsFor(path) {
    return this.requests.filter((r) => r.path === path);
  }

  // Stops listening and drops every connection under way: a client finds the port refusing.
  async down() {
    this.port = this.http.address().port;
    await this.stop();
  }

  // Listens again on the port it had.
  up() {
    return new Promise((ok, fail) => {
      this.http.once('error', fail);
      this.http.listen(this.port, '127.0.0.1', () => {
        this.http.off('error', fail);
        ok();
      });
    });
  }

  stop() {
    this.http.closeAllConnections?.();
    return new Promise((ok) => this.http.close(() => ok()));
  }
}
