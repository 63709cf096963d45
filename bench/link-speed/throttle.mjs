// A line of fixed total speed in front of a server on 127.0.0.1: a TCP proxy whose answers, over all its
// connections together, leave at `bytesPerSecond`, however many connections share it, the way a
// player's line is shared by every download on it. Requests go through unlimited.
import { connect, createServer } from 'node:net';

export class ThrottledLine {
  // Starts on a free port in front of `port`; `base` is its address.
  static async start(port, bytesPerSecond) {
    const line = new ThrottledLine(port, bytesPerSecond);
    await new Promise((ok) => line.server.listen(0, '127.0.0.1', ok));
    line.base = `http://127.0.0.1:${line.server.address().port}`;
    return line;
  }

  constructor(port, bytesPerSecond) {
    this.rate = bytesPerSecond;
    this.tokens = 0;
    this.last = performance.now();
    // Connections waiting for the bucket to refill, first come first served.
    this.waiting = [];
    this.timer = null;
    this.sockets = new Set();
    this.server = createServer((client) => this.carry(client, port));
  }

  setRate(bytesPerSecond) {
    this.rate = bytesPerSecond;
    this.tokens = 0;
    this.last = performance.now();
  }

  refill() {
    const now = performance.now();
    // At most 50 ms of bytes saved up: an idle line does not turn into a burst.
    this.tokens = Math.min(this.tokens + ((now - this.last) / 1000) * this.rate, this.rate * 0.05);
    this.last = now;
  }

  // Each waiting connection sends one more piece once the bucket holds anything again; the debt a
  // piece leaves is waited out by all, so the rate over time is exact and each connection gets its share.
  schedule() {
    if (this.timer || this.waiting.length === 0) return;
    this.refill();
    const ms = this.tokens > 0 ? 0 : (-this.tokens / this.rate) * 1000;
    this.timer = setTimeout(() => {
      this.timer = null;
      const released = this.waiting;
      this.waiting = [];
      for (const release of released) release();
    }, ms);
  }

  carry(client, port) {
    const upstream = connect(port, '127.0.0.1');
    for (const s of [client, upstream]) {
      this.sockets.add(s);
      s.once('close', () => this.sockets.delete(s));
    }
    client.pipe(upstream);
    let forTokens = false;
    let forDrain = false;
    const goOn = () => !forTokens && !forDrain && upstream.resume();
    upstream.on('data', (piece) => {
      this.refill();
      this.tokens -= piece.length;
      if (!client.write(piece)) {
        forDrain = true;
        upstream.pause();
        client.once('drain', () => ((forDrain = false), goOn()));
      }
      if (this.tokens <= 0) {
        forTokens = true;
        upstream.pause();
        this.waiting.push(() => ((forTokens = false), goOn()));
        this.schedule();
      }
    });
    upstream.on('end', () => client.end());
    client.on('error', () => upstream.destroy());
    upstream.on('error', () => client.destroy());
    client.on('close', () => upstream.destroy());
  }

  async stop() {
    for (const s of this.sockets) s.destroy();
    clearTimeout(this.timer);
    await new Promise((ok) => this.server.close(ok));
  }
}
