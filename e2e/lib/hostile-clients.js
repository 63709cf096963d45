// Hostile clients against a TLS address, run as a process of its own so that they cannot slow down the
// measuring side: `slow` connections that send their request header a byte every two seconds (each is
// opened again when the server closes it), and `floods` connections that send one endless header line.
// Runs for `seconds`, then prints one JSON line of what it saw and exits.
//   node hostile-clients.js PORT SLOW FLOODS SECONDS [SOURCE_ADDRESS]
import { connect, createSecureContext } from 'node:tls';

const [port, slowCount, floodCount, seconds] = process.argv.slice(2, 6).map(Number);
const localAddress = process.argv[6] || '127.0.0.2';
const until = Date.now() + seconds * 1000;
const stats = { slowOpen: 0, slowPeak: 0, slowClosedByServer: 0, floods: 0, floodBytes: 0, floodAnswers: {} };
const sockets = new Set();
// One context for all: a context of its own per connection would load the system's authorities each time,
// which costs more than the whole attack.
const secureContext = createSecureContext();

function open(onReady) {
  const s = connect({ host: '127.0.0.1', port, localAddress, secureContext, rejectUnauthorized: false }, () => onReady(s));
  sockets.add(s);
  s.on('error', () => {});
  s.on('close', () => sockets.delete(s));
  return s;
}

function slow() {
  if (Date.now() > until) return;
  let timer;
  let counted = false;
  const s = open(() => {
    counted = true;
    stats.slowPeak = Math.max(stats.slowPeak, ++stats.slowOpen);
    s.write('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ');
    timer = setInterval(() => s.write('a'), 2000);
  });
  s.on('close', () => {
    clearInterval(timer);
    if (counted) {
      stats.slowOpen--;
      if (Date.now() < until) stats.slowClosedByServer++;
    }
    setTimeout(slow, 50);
  });
}

const chunk = Buffer.alloc(64 * 1024, 'a');
function flood() {
  if (Date.now() > until) return;
  const s = open(() => {
    stats.floods++;
    s.write('GET /auth/profile HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Flood: ');
    let sent = 0;
    // Up to 50 MB of one header line, as fast as the server takes it.
    const pump = () => {
      while (sent < 50 * 1024 * 1024 && !s.destroyed) {
        sent += chunk.length;
        stats.floodBytes += chunk.length;
        if (!s.write(chunk)) return s.once('drain', pump);
      }
    };
    pump();
  });
  s.on('data', (d) => {
    const status = /^HTTP\/1\.1 (\d+)/.exec(d.toString('latin1'))?.[1];
    if (status) stats.floodAnswers[status] = (stats.floodAnswers[status] ?? 0) + 1;
    s.destroy();
  });
  s.on('close', () => setTimeout(flood, 50));
}

for (let i = 0; i < slowCount; i++) setTimeout(slow, i * 5);
for (let i = 0; i < floodCount; i++) flood();
setTimeout(() => {
  console.log(JSON.stringify(stats));
  for (const s of sockets) s.destroy();
  process.exit(0);
}, seconds * 1000 + 200);
