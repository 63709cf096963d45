// Generates a game installation of about 1 GiB in about a thousand files, and its manifest.
// usage: node gen.mjs DIR BASE_URL   (writes DIR/files/... and DIR/manifest.json)
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

const [dir, baseUrl] = process.argv.slice(2);
const CHUNK = 1 << 20;
const FILES = 1000;
const files = [];
let seed = 12345;
const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32;

for (let i = 0; i < FILES; i++) {
  // Mostly small and medium files, a few large ones, as a game client has.
  const size = i % 100 === 0 ? 24 * CHUNK + Math.floor(next() * CHUNK) : Math.floor(16384 + next() * 1.6 * CHUNK);
  const path = `data/pack${i % 10}/file${String(i).padStart(4, '0')}.pck`;
  const bytes = randomBytes(size);
  const full = join(dir, 'files', path);
  mkdirSync(dirname(full), { recursive: true });
  writeFileSync(full, bytes);
  const chunks = [];
  for (let offset = 0; offset < size; offset += CHUNK) {
    const piece = bytes.subarray(offset, Math.min(offset + CHUNK, size));
    chunks.push({ offset, size: piece.length, hash: createHash('sha256').update(piece).digest('hex'), url: `${baseUrl}/${path}` });
  }
  files.push({ path, hash: createHash('sha256').update(bytes).digest('hex'), size, downloadUrl: `${baseUrl}/${path}`, chunks });
}
writeFileSync(join(dir, 'manifest.json'), JSON.stringify({ version: 'bench-1', files }));
const total = files.reduce((s, f) => s + f.size, 0);
console.log(`generated ${files.length} files, ${(total / 2 ** 30).toFixed(2)} GiB`);
