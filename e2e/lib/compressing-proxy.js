// A proxy in front of the game service that compresses the manifest on its own, as a CDN does: it asks
// the service for the plain body and sends it on gzipped in chunks (no Content-Length), with the
// service's other headers (ETag, the signature) as they came. Every other request passes unchanged. Each
// manifest request is recorded: what the launcher asked with, what it got, and the bytes on the wire.
import { createServer, request } from 'node:http';
import { createGzip } from 'node:zlib';

export class CompressingProxy {
  static async start(serviceBase) {
    const proxy = new CompressingProxy(new URL(serviceBase));
    await new Promise((ok) => proxy.server.listen(0, '127.0.0.1', ok));
    proxy.base = `http://127.0.0.1:${proxy.server.address().port}`;
    return proxy;
  }

  constructor(upstream) {
    this.upstream = upstream;
    /** One entry per GET /manifest: {at (ms), acceptEncoding, ifNoneMatch, status, headerBytes, wireBytes}. */
    this.manifestRequests = [];
    this.server = createServer((req, res) => this.pass(req, res));
  }

  pass(req, res) {
    const manifest = req.method === 'GET' && req.url.split('?')[0] === '/manifest';
    const headers = { ...req.headers, host: this.upstream.host };
    if (manifest) headers['accept-encoding'] = 'identity';
    const out = request({ host: this.upstream.hostname, port: this.upstream.port, method: req.method, path: req.url, headers }, (up) => {
      if (!manifest) {
        res.writeHead(up.statusCode, up.headers);
        up.pipe(res);
        return;
      }
      const entry = { at: Date.now(), acceptEncoding: req.headers['accept-encoding'] ?? '', ifNoneMatch: req.headers['if-none-match'] ?? '', status: up.statusCode, wireBytes: 0 };
      this.manifestRequests.push(entry);
      const sent = { ...up.headers };
      delete sent['content-length'];
      const gzip = up.statusCode === 200 && /\bgzip\b/.test(entry.acceptEncoding);
      if (gzip) sent['content-encoding'] = 'gzip';
      res.writeHead(up.statusCode, sent);
      // The status line and headers as sent (what a 304 costs besides its empty body).
      entry.headerBytes = Buffer.byteLength(res._header ?? '');
      const count = (chunk) => (entry.wireBytes += chunk.length);
      if (gzip) {
        const z = createGzip();
        z.on('data', count);
        up.pipe(z).pipe(res);
      } else {
        up.on('data', count);
        up.pipe(res);
      }
    });
    out.on('error', () => res.destroy());
    req.pipe(out);
  }

  stop() {
    this.server.closeAllConnections?.();
    return new Promise((ok) => this.server.close(() => ok()));
  }
}
