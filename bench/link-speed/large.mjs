// The data of the slow line's large case, made once: one archive of 1.5 GiB from a keyed stream (AES-CTR
// with a fixed key, so every run of every machine gets the same bytes) and its manifest with the stand-in
// address of bench/window-update's manifests.
import { execFile } from 'node:child_process';
import { createCipheriv, createHash } from 'node:crypto';
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { toolsDir } from '../../e2e/lib/game-service.js';
import { PLACEHOLDER } from '../window-update/install.mjs';

const GENERATION = 'link-speed-large-1';
const SIZE = 3 << 29;
const PIECE = 1 << 24;
const VERSION = '1.0.0';

// Resolves {filesDir, text}: the folder the service serves and the manifest's text.
export async function largeArchive(dir) {
  const stamp = join(dir, 'ready');
  const manifest = join(dir, `manifest-${VERSION}.json`);
  if (!existsSync(stamp) || readFileSync(stamp, 'utf8').trim() !== GENERATION) {
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(join(dir, VERSION, 'archives'), { recursive: true });
    const cipher = createCipheriv('aes-128-ctr', createHash('md5').update(GENERATION).digest(), Buffer.alloc(16));
    const zeros = Buffer.alloc(PIECE);
    const fd = openSync(join(dir, VERSION, 'archives', 'pack0.pck'), 'w');
    for (let done = 0; done < SIZE; done += PIECE) writeSync(fd, cipher.update(zeros));
    closeSync(fd);
    const args = ['--root', join(dir, VERSION), '--version', VERSION, '--base-url', `${PLACEHOLDER}/files/${VERSION}`];
    await promisify(execFile)(join(toolsDir, 'manifest-builder', 'manifest-builder'), [...args, '--out', manifest]);
    writeFileSync(stamp, `${GENERATION}\n`);
  }
  return { filesDir: dir, text: readFileSync(manifest, 'utf8') };
}
