// Tiny game versions for scenarios: a few small files per version under <filesDir>/<version>/, and
// their manifests made by the manifest builder (as scripts/demo.sh does) under <filesDir>/manifests/.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';

import { toolsDir } from './game-service.js';

const manifestBuilder = join(toolsDir, 'manifest-builder', 'manifest-builder');

// files: { 'Velquo/data/a.pck': 'content', ... }. Resolves the manifest's address on `service`.
export async function gameVersion(service, filesDir, version, files) {
  for (const [path, content] of Object.entries(files)) {
    const file = join(filesDir, version, path);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, content);
  }
  await buildManifest(service, filesDir, version);
  return manifestAddress(service, version);
}

// Where `service` serves the manifest that buildManifest wrote for `version`.
export function manifestAddress(service, version) {
  return `${service.base}/files/manifests/${version}.json`;
}

// The manifest of the game folder <filesDir>/<version>, written to <filesDir>/manifests/<version>.json
// with its files' addresses on `service` (or under `fileBase`, another file host); `options` are further
// manifest builder options. Resolves the file's path.
export async function buildManifest(service, filesDir, version, options = [], fileBase = `${service.base}/files/${version}`) {
  mkdirSync(join(filesDir, 'manifests'), { recursive: true });
  const out = join(filesDir, 'manifests', `${version}.json`);
  const args = ['--root', join(filesDir, version), '--version', version, '--base-url', fileBase];
  await promisify(execFile)(manifestBuilder, [...args, ...options, '--out', out]);
  return out;
}

// Makes `manifestUrl` the manifest the service publishes, as an operator does through the API.
export async function publish(service, operator, manifestUrl) {
  const token = await service.signIn(operator.name, operator.password);
  const { status, body } = await service.request('POST', '/manifest/update', { token, body: { manifestUrl } });
  if (status !== 200) throw new Error(`publishing ${manifestUrl} failed (${status}): ${JSON.stringify(body)}`);
}

const releaseTool = join(toolsDir, 'updater-release');

// A manifest key pair made by the release tool, without a passphrase; `setting` is the launcher's
// UPDATER_MANIFEST_PUBKEY (and the service's --manifest-pubkey) value of its public key.
export async function manifestKey(dir, name) {
  const pub = join(dir, `${name}.pub`);
  const secret = join(dir, `${name}.key`);
  await promisify(execFile)(releaseTool, ['keygen', '--manifest', '--unencrypted', pub, secret]);
  const { stdout } = await promisify(execFile)(releaseTool, ['pubkey-setting', pub]);
  return { pub, secret, setting: stdout.trim() };
}

// Writes <manifest>.minisig as the operator does. `comment` instead signs with that trusted comment as it
// stands (the tool's generic signing, as plain minisign -t would), e.g. for an expiry already past.
export async function signManifest(key, manifest, { serial, expires = '30d', comment } = {}) {
  if (comment === undefined) {
    await promisify(execFile)(releaseTool, ['manifest-sign', '--serial', String(serial), '--expires', expires, key.secret, manifest]);
  } else {
    await promisify(execFile)(releaseTool, ['sign', key.secret, manifest, comment]);
    renameSync(`${manifest}.sig`, `${manifest}.minisig`);
  }
}

// Seeded bytes, so every run serves the same files.
export function seededBytes(size, seed) {
  const out = Buffer.alloc(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i++) {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

// The project's version record, or null while there is none (or it cannot be read).
export function readVersionRecord(project) {
  try {
    return JSON.parse(readFileSync(join(project, '.appconfig', 'version.json'), 'utf8'));
  } catch {
    return null;
  }
}

const sha256 = (buffer) => createHash('sha256').update(buffer).digest('hex');

// Paths of `manifest` whose file in the project is missing or differs from the manifest.
export function mismatchedFiles(project, manifest) {
  return manifest.files
    .filter((f) => {
      const p = join(project, f.path);
      return !existsSync(p) || sha256(readFileSync(p)) !== f.hash;
    })
    .map((f) => f.path);
}
