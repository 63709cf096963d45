// Generates, once, the game data of the window update benchmark: version 1.0.0 of about 1 GiB in 1000
// files, and version 1.1.0 in which 1 % of the 1 MiB chunks differ. The bytes come from a keyed stream
// (AES-CTR with fixed keys), so every run of every machine gets the same installation.
// usage: node gen.mjs DIR   (writes DIR/1.0.0/..., DIR/1.1.0/... and DIR/ready when done)
import { createCipheriv, createHash } from 'node:crypto';
import { existsSync, linkSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

// Bump when the data below changes, so an old generation is made again.
const GENERATION = 'window-update-1';
const CHUNK = 1 << 20;
const FILES = 1000;
const CHANGED_SHARE = 0.01;

const [dir] = process.argv.slice(2);
if (!dir) throw new Error('usage: node gen.mjs DIR');
const stamp = join(dir, 'ready');
if (existsSync(stamp) && readFileSync(stamp, 'utf8').trim() === GENERATION) process.exit(0);
rmSync(dir, { recursive: true, force: true });

let seed = 20261215;
const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32;

function stream(key, size) {
  const iv = Buffer.alloc(16);
  iv.writeUInt32BE(key, 12);
  return createCipheriv('aes-128-ctr', createHash('md5').update(GENERATION).digest(), iv).update(Buffer.alloc(size));
}

function write(version, path, bytes) {
  const full = join(dir, version, path);
  mkdirSync(dirname(full), { recursive: true });
  writeFileSync(full, bytes);
}

// Mostly small and medium files and a few large ones, as a game client has.
const files = [];
for (let i = 0; i < FILES; i++) {
  const size = i % 100 === 0 ? 24 * CHUNK + Math.floor(next() * CHUNK) : Math.floor(16384 + next() * 1.6 * CHUNK);
  files.push({ path: `data/pack${i % 10}/file${String(i).padStart(4, '0')}.pck`, size });
}
const chunks = files.flatMap((f, i) => Array.from({ length: Math.ceil(f.size / CHUNK) }, (_, c) => [i, c]));
const changed = new Map();
const want = Math.ceil(chunks.length * CHANGED_SHARE);
while ([...changed.values()].reduce((n, s) => n + s.size, 0) < want) {
  const [file, chunk] = chunks[Math.floor(next() * chunks.length)];
  if (!changed.has(file)) changed.set(file, new Set());
  changed.get(file).add(chunk);
}

let total = 0;
files.forEach((f, i) => {
  const bytes = stream(i + 1, f.size);
  total += f.size;
  write('1.0.0', f.path, bytes);
  const full = join(dir, '1.1.0', f.path);
  mkdirSync(dirname(full), { recursive: true });
  if (!changed.has(i)) {
    linkSync(join(dir, '1.0.0', f.path), full);
    return;
  }
  for (const c of changed.get(i)) {
    const start = c * CHUNK;
    const end = Math.min(start + CHUNK, f.size);
    stream(100000 + i * 1000 + c, end - start).copy(bytes, start);
  }
  writeFileSync(full, bytes);
});
writeFileSync(stamp, `${GENERATION}\n`);
console.log(
  `generated ${FILES} files, ${(total / 2 ** 30).toFixed(2)} GiB; 1.1.0 changes ${want} of ${chunks.length} chunks in ${changed.size} files`,
);
