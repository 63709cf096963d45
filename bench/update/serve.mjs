// A plain file server for the install benchmark: GET /manifest (with its ETag), and HEAD / GET (with Range) of files.
// usage: node serve.mjs DIR PORT
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { join, normalize } from 'node:path';

const [dir, port] = process.argv.slice(2);
createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  const file = url.pathname === '/manifest' ? join(dir, 'manifest.json') : join(dir, 'files', normalize(decodeURIComponent(url.pathname.replace(/^\/files\//, ''))));
  let size;
  try {
    size = statSync(file).size;
  } catch {
    res.writeHead(404).end();
    return;
  }
  // The manifest carries a tag, as the game service's does, and an unchanged one is answered 304.
  const etag = url.pathname === '/manifest' ? `W/"${size}-${statSync(file).mtimeMs}"` : undefined;
  if (etag && req.headers['if-none-match'] === etag) return res.writeHead(304, { ETag: etag }).end();
  const range = /^bytes=(\d+)-(\d+)$/.exec(req.headers.range ?? '');
  const start = range ? Number(range[1]) : 0;
  const end = range ? Math.min(Number(range[2]), size - 1) : size - 1;
  res.writeHead(range ? 206 : 200, {
    'Content-Length': end - start + 1,
    'Content-Type': url.pathname === '/manifest' ? 'application/json' : 'application/octet-stream',
    ...(range ? { 'Content-Range': `bytes ${start}-${end}/${size}` } : {}),
    ...(etag ? { ETag: etag } : {}),
  });
  if (req.method === 'HEAD' || size === 0) return res.end();
  createReadStream(file, { start, end }).pipe(res);
}).listen(Number(port), '127.0.0.1', () => console.log('ready'));
