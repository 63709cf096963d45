// A game installation of a given shape from a fixed seed, and its manifest (1 MiB chunks).
// usage: node gen.mjs DIR BASE_URL COUNT SIZE [LARGE_COUNT LARGE_SIZE]
//   COUNT files of SIZE bytes, then LARGE_COUNT files of LARGE_SIZE bytes (the archives).
// Writes DIR/files/... and DIR/manifest.json. The bytes come from a seeded generator, so every run
// serves the same installation.
import { createHash } from 'node:crypto';
import { closeSync, mkdirSync, openSync, writeFileSync, writeSync } from 'node:fs';
import { dirname, join } from 'node:path';

const [dir, baseUrl, count, size, largeCount = '0', largeSize = '0'] = process.argv.slice(2);
const CHUNK = 1 << 20;
const block = Buffer.alloc(CHUNK);
let seed = 0x9e3779b9;
// xorshift32, four bytes a step: fast enough for gigabytes.
function fill(buffer, length) {
  const words = new Uint32Array(buffer.buffer, buffer.byteOffset, Math.ceil(length / 4));
  for (let i = 0; i < words.length; i++) {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    words[i] = seed >>> 0;
  }
}

const files = [];
function addFile(path, length) {
  const full = join(dir, 'files', path);
  mkdirSync(dirname(full), { recursive: true });
  const fd = openSync(full, 'w');
  const whole = createHash('sha256');
  const chunks = [];
  for (let offset = 0; offset < length; offset += CHUNK) {
    const n = Math.min(CHUNK, length - offset);
    fill(block, n);
    const piece = block.subarray(0, n);
    writeSync(fd, piece);
    whole.update(piece);
    chunks.push({ offset, size: n, hash: createHash('sha256').update(piece).digest('hex'), url: `${baseUrl}/${path}` });
  }
  closeSync(fd);
  files.push({ path, hash: whole.digest('hex'), size: length, downloadUrl: `${baseUrl}/${path}`, chunks });
}

for (let i = 0; i < Number(largeCount); i++) addFile(`archives/pack${i}.pck`, Number(largeSize));
for (let i = 0; i < Number(count); i++) addFile(`data/d${String(i % 100).padStart(2, '0')}/f${String(i).padStart(6, '0')}.pck`, Number(size));
writeFileSync(join(dir, 'manifest.json'), JSON.stringify({ version: 'scale-1', files }));
const total = files.reduce((s, f) => s + f.size, 0);
console.log(`generated ${files.length} files, ${(total / 2 ** 30).toFixed(2)} GiB`);
