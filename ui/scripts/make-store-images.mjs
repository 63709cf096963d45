// Draws the store's pictures (package chests and payment gateway marks) into public/img/. They are
// simple vector shapes rasterised here with 4x4 supersampling, so the repository holds no artwork of
// unknown origin; run `node scripts/make-store-images.mjs` after changing a shape.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const OUT = join(dirname(fileURLToPath(import.meta.url)), '..', 'public', 'img');
const SS = 4;

/** A canvas of RGBA pixels; each shape is a coverage test on (x, y) in canvas units. */
function canvas(width, height) {
  const px = new Float64Array(width * height * 4);
  return {
    width,
    height,
    px,
    fill(inside, [r, g, b, a = 1]) {
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          let hits = 0;
          for (let sy = 0; sy < SS; sy++)
            for (let sx = 0; sx < SS; sx++) if (inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS)) hits++;
          if (hits === 0) continue;
          const alpha = (a * hits) / (SS * SS);
          const i = (y * width + x) * 4;
          const keep = 1 - alpha;
          px[i] = r * alpha + px[i] * keep;
          px[i + 1] = g * alpha + px[i + 1] * keep;
          px[i + 2] = b * alpha + px[i + 2] * keep;
          px[i + 3] = alpha + px[i + 3] * keep;
        }
      }
    },
    rgba() {
      const out = Buffer.alloc(width * height * 4);
      for (let i = 0; i < width * height; i++) {
        const a = px[i * 4 + 3];
        // Stored colours are premultiplied; files want them straight.
        for (let c = 0; c < 3; c++) out[i * 4 + c] = a > 0 ? Math.round(Math.min(255, px[i * 4 + c] / a)) : 0;
        out[i * 4 + 3] = Math.round(a * 255);
      }
      return out;
    },
  };
}

const hex = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)];
const roundRect = (x0, y0, x1, y1, r) => (x, y) => {
  const cx = Math.min(Math.max(x, x0 + r), x1 - r);
  const cy = Math.min(Math.max(y, y0 + r), y1 - r);
  return x >= x0 && x <= x1 && y >= y0 && y <= y1 && (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
};
const circle = (cx, cy, r) => (x, y) => (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
const ellipse = (cx, cy, rx, ry) => (x, y) => ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1;
const not = (f) => (x, y) => !f(x, y);
const and = (...fs) => (x, y) => fs.every((f) => f(x, y));
const or = (...fs) => (x, y) => fs.some((f) => f(x, y));
const rotated = (f, cx, cy, deg) => {
  const t = (-deg * Math.PI) / 180;
  return (x, y) => f(cx + (x - cx) * Math.cos(t) - (y - cy) * Math.sin(t), cy + (x - cx) * Math.sin(t) + (y - cy) * Math.cos(t));
};

// PNG: 8-bit RGBA, no filtering, one IDAT.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function pngChunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function encodePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', deflateSync(raw, { level: 9 })),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

// WebP lossless (VP8L) without transforms: every channel coded with a flat 8-bit prefix code. Large,
// but exact and tiny to write; the pictures are small.
function encodeWebp(width, height, rgba) {
  const bytes = [];
  let acc = 0;
  let n = 0;
  const put = (value, bits) => {
    for (let i = 0; i < bits; i++) {
      acc |= ((value >>> i) & 1) << n;
      if (++n === 8) {
        bytes.push(acc);
        acc = 0;
        n = 0;
      }
    }
  };
  const putCode8 = (symbol) => {
    for (let i = 7; i >= 0; i--) put((symbol >>> i) & 1, 1);
  };
  put(0x2f, 8);
  put(width - 1, 14);
  put(height - 1, 14);
  put(1, 1); // alpha used
  put(0, 3); // version
  put(0, 1); // no transform
  put(0, 1); // no colour cache
  put(0, 1); // one prefix-code group
  const flatCode = (alphabet) => {
    put(0, 1); // normal code
    put(12 - 4, 4); // code-length code lengths, up to symbol 8 in the fixed order
    const order = [17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8];
    for (const s of order) put(s === 0 || s === 8 ? 1 : 0, 3);
    put(0, 1); // every symbol's length follows
    // Code-length symbols: 0 is coded "0", 8 is coded "1".
    for (let s = 0; s < alphabet; s++) put(s < 256 ? 1 : 0, 1);
  };
  flatCode(256 + 24); // green and lengths
  flatCode(256); // red
  flatCode(256); // blue
  flatCode(256); // alpha
  put(1, 1); // distance: simple code...
  put(0, 1); // ...of one symbol...
  put(0, 1); // ...written in one bit...
  put(0, 1); // ...symbol 0 (never used)
  for (let i = 0; i < width * height; i++) {
    putCode8(rgba[i * 4 + 1]);
    putCode8(rgba[i * 4]);
    putCode8(rgba[i * 4 + 2]);
    putCode8(rgba[i * 4 + 3]);
  }
  if (n > 0) bytes.push(acc);
  const data = Buffer.from(bytes);
  const chunk = Buffer.alloc(8);
  chunk.write('VP8L', 0, 'ascii');
  chunk.writeUInt32LE(data.length, 4);
  const pad = data.length % 2 ? Buffer.alloc(1) : Buffer.alloc(0);
  const riff = Buffer.alloc(12);
  riff.write('RIFF', 0, 'ascii');
  riff.writeUInt32LE(4 + 8 + data.length + pad.length, 4);
  riff.write('WEBP', 8, 'ascii');
  return Buffer.concat([riff, chunk, data, pad]);
}

function save(path, c) {
  const file = join(OUT, path);
  mkdirSync(dirname(file), { recursive: true });
  const rgba = c.rgba();
  writeFileSync(file, path.endsWith('.webp') ? encodeWebp(c.width, c.height, rgba) : encodePng(c.width, c.height, rgba));
  console.log(`${path} ${c.width}x${c.height}`);
}

// A chest: wooden body and lid, metal bands and lock in the tier's colours, gems on the higher tiers.
function chest({ wood, metal, glow, gems }) {
  const c = canvas(128, 128);
  if (glow) c.fill(circle(64, 66, 60), [...hex(glow), 0.35]);
  c.fill(roundRect(16, 58, 112, 110, 6), [...hex(wood)]);
  c.fill(and(ellipse(64, 58, 48, 26), (x, y) => y <= 58), [...hex(wood)]);
  c.fill((x, y) => y > 62 && y < 66 && x > 16 && x < 112, [0, 0, 0, 0.35]);
  for (const x0 of [24, 96]) c.fill(or(roundRect(x0, 40, x0 + 8, 110, 2), and(ellipse(64, 58, 48, 26), (x, y) => x >= x0 && x <= x0 + 8 && y <= 58)), [...hex(metal)]);
  c.fill(roundRect(14, 56, 114, 64, 3), [...hex(metal)]);
  c.fill(roundRect(52, 60, 76, 86, 4), [...hex(metal)]);
  c.fill(or(circle(64, 70, 4), roundRect(62, 70, 66, 80, 1)), [30, 20, 10]);
  for (const [x, y, color] of gems ?? []) c.fill(rotated(roundRect(x - 5, y - 5, x + 5, y + 5, 1), x, y, 45), [...hex(color)]);
  return c;
}

save('chest/basic.png', chest({ wood: '#8b5a2b', metal: '#9ca3af' }));
save('chest/standard.png', chest({ wood: '#7c4a21', metal: '#cbd5e1', gems: [[64, 98, '#38bdf8']] }));
save('chest/premium.png', chest({ wood: '#6b3a1a', metal: '#facc15', glow: '#fde047', gems: [[40, 98, '#22c55e'], [88, 98, '#22c55e']] }));
save('chest/ultimate.png', chest({ wood: '#3b1d5e', metal: '#fbbf24', glow: '#a855f7', gems: [[40, 98, '#ef4444'], [64, 98, '#a855f7'], [88, 98, '#ef4444']] }));

// Pix: the teal rounded diamond with a white slot across.
{
  const c = canvas(128, 128);
  const diamond = rotated(roundRect(30, 30, 98, 98, 14), 64, 64, 45);
  c.fill(diamond, [...hex('#32bcad')]);
  c.fill(and(diamond, rotated(roundRect(40, 58, 88, 70, 6), 64, 64, 45)), [255, 255, 255]);
  c.fill(and(diamond, rotated(roundRect(40, 58, 88, 70, 6), 64, 64, -45)), [255, 255, 255]);
  save('payment/pix.webp', c);
}

// Mercado Pago: a light-blue oval with two joined hands drawn as overlapping rounded bars.
function mercadoPagoMark(c, cx, cy, s) {
  c.fill(ellipse(cx, cy, 44 * s, 30 * s), [...hex('#00b1ea')]);
  c.fill(ellipse(cx, cy, 38 * s, 24 * s), [255, 255, 255]);
  c.fill(rotated(roundRect(cx - 26 * s, cy - 6 * s, cx + 4 * s, cy + 6 * s, 6 * s), cx, cy, -20), [...hex('#00b1ea')]);
  c.fill(rotated(roundRect(cx - 4 * s, cy - 6 * s, cx + 26 * s, cy + 6 * s, 6 * s), cx, cy, 20), [...hex('#2d3277')]);
}
{
  const c = canvas(128, 128);
  mercadoPagoMark(c, 64, 64, 1.2);
  save('payment/mercadopago.png', c);
}
{
  // The wide variant: the mark followed by two bars standing for the name.
  const c = canvas(256, 64);
  mercadoPagoMark(c, 40, 32, 0.75);
  c.fill(roundRect(84, 18, 236, 28, 5), [...hex('#2d3277')]);
  c.fill(roundRect(84, 36, 196, 46, 5), [...hex('#00b1ea')]);
  save('payment/mercadopago_text.png', c);
}

// PicPay: a green rounded square with a white "P" built from a stem and a ring.
{
  const c = canvas(128, 128);
  c.fill(roundRect(8, 8, 120, 120, 26), [...hex('#21c25e')]);
  c.fill(roundRect(40, 30, 54, 98, 4), [255, 255, 255]);
  c.fill(and(circle(62, 52, 24), not(circle(62, 52, 11)), (x) => x >= 47), [255, 255, 255]);
  c.fill(roundRect(47, 28, 62, 41, 1), [255, 255, 255]);
  c.fill(roundRect(47, 63, 62, 76, 1), [255, 255, 255]);
  save('payment/picpay.png', c);
}
