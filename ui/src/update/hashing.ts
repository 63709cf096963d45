import { sha256 } from '@noble/hashes/sha2.js';

/** SHA-256 of bytes as 64 lowercase hexadecimal digits. */
export function sha256Hex(bytes: ArrayLike<number>): string {
  const digest = sha256(bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes as ArrayLike<number>));
  let out = '';
  for (const b of digest) out += b.toString(16).padStart(2, '0');
  return out;
}
