// Draws the home screen's own pictures: one face per character class and the play plate.
// Run with `node scripts/draw-home-images.mjs` from ui/; writes into public/img/.
import { mkdirSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const SS = 4; // supersampling factor

function crc32(buf) {
  let c;
  const table = crc32.table ?? (crc32.table = Array.from({ length: 256 }, (_, n) => {
    c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  }));
  let crc = 0xffffffff;
  for (const b of buf) crc = table[(crc ^ b) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function png(width, height, rgba) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

class Canvas {
  constructor(w, h) {
    this.w = w;
    this.h = h;
    this.W = w * SS;
    this.H = h * SS;
    this.px = new Float32Array(this.W * this.H * 4);
  }
  blend(x, y, [r, g, b, a = 1]) {
    if (x < 0 || y < 0 || x >= this.W || y >= this.H) return;
    const i = (y * this.W + x) * 4;
    const p = this.px;
    const da = p[i + 3];
    const oa = a + da * (1 - a);
    if (oa === 0) return;
    p[i] = (r * a + p[i] * da * (1 - a)) / oa;
    p[i + 1] = (g * a + p[i + 1] * da * (1 - a)) / oa;
    p[i + 2] = (b * a + p[i + 2] * da * (1 - a)) / oa;
    p[i + 3] = oa;
  }
  /** Fills every pixel (in picture units) for which inside(x, y) holds; colour may be a function. */
  fill(inside, color) {
    for (let Y = 0; Y < this.H; Y++) {
      for (let X = 0; X < this.W; X++) {
        const x = (X + 0.5) / SS;
        const y = (Y + 0.5) / SS;
        if (inside(x, y)) this.blend(X, Y, typeof color === 'function' ? color(x, y) : color);
      }
    }
  }
  ellipse(cx, cy, rx, ry, color) {
    this.fill((x, y) => ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, color);
  }
  rect(x0, y0, x1, y1, color) {
    this.fill((x, y) => x >= x0 && x < x1 && y >= y0 && y < y1, color);
  }
  polygon(points, color) {
    this.fill((x, y) => {
      let inside = false;
      for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
        const [xi, yi] = points[i];
        const [xj, yj] = points[j];
        if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
      }
      return inside;
    }, color);
  }
  encode() {
    const out = Buffer.alloc(this.w * this.h * 4);
    for (let y = 0; y < this.h; y++) {
      for (let x = 0; x < this.w; x++) {
        let r = 0, g = 0, b = 0, a = 0;
        for (let sy = 0; sy < SS; sy++) {
          for (let sx = 0; sx < SS; sx++) {
            const i = ((y * SS + sy) * this.W + x * SS + sx) * 4;
            const pa = this.px[i + 3];
            r += this.px[i] * pa;
            g += this.px[i + 1] * pa;
            b += this.px[i + 2] * pa;
            a += pa;
          }
        }
        const o = (y * this.w + x) * 4;
        out[o] = a ? Math.round(r / a) : 0;
        out[o + 1] = a ? Math.round(g / a) : 0;
        out[o + 2] = a ? Math.round(b / a) : 0;
        out[o + 3] = Math.round((a / (SS * SS)) * 255);
      }
    }
    return png(this.w, this.h, out);
  }
}

const hex = (h, a = 1) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16), a];
const mix = (c1, c2, t) => c1.map((v, i) => (i < 3 ? v + (c2[i] - v) * t : 1));

// Class: background tint, skin, hair/headgear colour, headgear shape, eye colour.
const CLASSES = [
  ['guerreiro', '#7f1d1d', '#e0b48a', '#9ca3af', 'helm', '#1f2937'],
  ['mago', '#1e3a8a', '#e8c39e', '#3b82f6', 'pointed', '#60a5fa'],
  ['feiticeira', '#581c87', '#f1d0b5', '#d8b4fe', 'long', '#a855f7'],
  ['barbaro', '#78350f', '#c68e62', '#57534e', 'horns', '#111827'],
  ['arqueiro', '#14532d', '#e3b98f', '#166534', 'hood', '#15803d'],
  ['sacerdote', '#854d0e', '#f3d2b3', '#fde68a', 'halo', '#92400e'],
  ['mercenario', '#3f3f46', '#d6a77a', '#27272a', 'band', '#7f1d1d'],
  ['espiritualista', '#134e4a', '#e6c2a0', '#5eead4', 'feathers', '#0f766e'],
  ['arcano', '#312e81', '#d9b99b', '#a5b4fc', 'crown', '#6366f1'],
  ['mistico', '#4a044e', '#eccab0', '#f0abfc', 'veil', '#c026d3'],
  ['retalhador', '#450a0a', '#cfa07a', '#b91c1c', 'mask', '#fca5a5'],
  ['tormentador', '#0c0a09', '#bfa38a', '#44403c', 'spikes', '#ef4444'],
];

function face([name, bg, skin, gear, shape, eye], w = 64, h = 64) {
  const c = new Canvas(w, h);
  const s = w / 64;
  const cx = w / 2;
  const cy = h / 2 + 4 * s;
  const bgc = hex(bg);
  c.rect(0, 0, w, h, (x, y) => mix(mix(bgc, [255, 255, 255, 1], 0.18), bgc, Math.min(1, Math.hypot(x - cx, y - h * 0.35) / (w * 0.7))));
  // shoulders
  c.ellipse(cx, h + 6 * s, 26 * s, 22 * s, mix(hex(gear), [0, 0, 0, 1], 0.35));
  // neck and head
  c.rect(cx - 5 * s, cy + 8 * s, cx + 5 * s, cy + 18 * s, mix(hex(skin), [0, 0, 0, 1], 0.15));
  if (shape === 'long' || shape === 'veil') c.ellipse(cx, cy + 2 * s, 17 * s, 22 * s, hex(gear));
  c.ellipse(cx, cy, 12 * s, 15 * s, hex(skin));
  // eyes and mouth
  c.ellipse(cx - 4.5 * s, cy - 1 * s, 2 * s, 1.6 * s, [255, 255, 255, 1]);
  c.ellipse(cx + 4.5 * s, cy - 1 * s, 2 * s, 1.6 * s, [255, 255, 255, 1]);
  c.ellipse(cx - 4.5 * s, cy - 1 * s, 1.1 * s, 1.1 * s, hex(eye));
  c.ellipse(cx + 4.5 * s, cy - 1 * s, 1.1 * s, 1.1 * s, hex(eye));
  c.rect(cx - 3 * s, cy + 7 * s, cx + 3 * s, cy + 8 * s, mix(hex(skin), [90, 30, 30, 1], 0.6));
  const g = hex(gear);
  const top = cy - 15 * s;
  switch (shape) {
    case 'helm':
      c.ellipse(cx, cy - 6 * s, 14 * s, 11 * s, g);
      c.rect(cx - 14 * s, cy - 6 * s, cx - 9 * s, cy + 8 * s, g);
      c.rect(cx + 9 * s, cy - 6 * s, cx + 14 * s, cy + 8 * s, g);
      c.rect(cx - 1.5 * s, cy - 6 * s, cx + 1.5 * s, cy + 3 * s, g);
      break;
    case 'pointed':
      c.polygon([[cx - 17 * s, cy - 7 * s], [cx + 17 * s, cy - 7 * s], [cx + 6 * s, top - 14 * s], [cx + 12 * s, top - 20 * s], [cx - 2 * s, top - 8 * s]], g);
      c.rect(cx - 17 * s, cy - 9 * s, cx + 17 * s, cy - 6 * s, mix(g, [0, 0, 0, 1], 0.3));
      break;
    case 'long':
      c.ellipse(cx, top + 5 * s, 13 * s, 7 * s, g);
      break;
    case 'horns':
      c.ellipse(cx, top + 5 * s, 13 * s, 7 * s, g);
      c.polygon([[cx - 10 * s, top + 4 * s], [cx - 22 * s, top - 8 * s], [cx - 6 * s, top + 1 * s]], [240, 230, 210, 1]);
      c.polygon([[cx + 10 * s, top + 4 * s], [cx + 22 * s, top - 8 * s], [cx + 6 * s, top + 1 * s]], [240, 230, 210, 1]);
      c.ellipse(cx, cy + 11 * s, 9 * s, 5 * s, g);
      break;
    case 'hood':
      c.polygon([[cx - 17 * s, cy + 14 * s], [cx - 15 * s, top], [cx, top - 8 * s], [cx + 15 * s, top], [cx + 17 * s, cy + 14 * s], [cx + 11 * s, cy + 14 * s], [cx + 11 * s, cy - 8 * s], [cx - 11 * s, cy - 8 * s], [cx - 11 * s, cy + 14 * s]], g);
      break;
    case 'halo':
      c.ellipse(cx, top + 4 * s, 12 * s, 6 * s, g);
      c.fill((x, y) => {
        const d = ((x - cx) / (14 * s)) ** 2 + ((y - (top - 6 * s)) / (4 * s)) ** 2;
        return d <= 1 && d >= 0.55;
      }, [253, 224, 71, 1]);
      break;
    case 'band':
      c.ellipse(cx, top + 5 * s, 13 * s, 7 * s, g);
      c.rect(cx - 12.5 * s, cy - 8 * s, cx + 12.5 * s, cy - 5 * s, hex('#b91c1c'));
      c.rect(cx - 3 * s, cy + 2 * s, cx - 2 * s, cy + 6 * s, [120, 60, 50, 1]);
      break;
    case 'feathers':
      c.ellipse(cx, top + 5 * s, 13 * s, 7 * s, mix(g, [0, 0, 0, 1], 0.5));
      for (const dx of [-8, -3, 3, 8]) c.ellipse(cx + dx * s, top - 4 * s, 2.2 * s, 8 * s, g);
      break;
    case 'crown':
      c.ellipse(cx, top + 5 * s, 13 * s, 7 * s, mix(g, [0, 0, 0, 1], 0.4));
      c.polygon([[cx - 12 * s, top + 2 * s], [cx - 12 * s, top - 8 * s], [cx - 6 * s, top - 2 * s], [cx, top - 10 * s], [cx + 6 * s, top - 2 * s], [cx + 12 * s, top - 8 * s], [cx + 12 * s, top + 2 * s]], g);
      break;
    case 'veil':
      c.rect(cx - 12 * s, cy + 3 * s, cx + 12 * s, cy + 14 * s, mix(g, [0, 0, 0, 1], 0.2));
      c.ellipse(cx, top + 4 * s, 13 * s, 6 * s, g);
      break;
    case 'mask':
      c.ellipse(cx, top + 5 * s, 13 * s, 7 * s, [30, 20, 20, 1]);
      c.rect(cx - 12 * s, cy - 4 * s, cx + 12 * s, cy + 2 * s, g);
      c.ellipse(cx - 4.5 * s, cy - 1 * s, 1.6 * s, 1.2 * s, hex(eye));
      c.ellipse(cx + 4.5 * s, cy - 1 * s, 1.6 * s, 1.2 * s, hex(eye));
      break;
    case 'spikes':
      c.ellipse(cx, cy - 6 * s, 14 * s, 11 * s, g);
      for (const dx of [-10, -5, 0, 5, 10]) c.polygon([[cx + (dx - 2.5) * s, top + 2 * s], [cx + dx * s, top - 10 * s], [cx + (dx + 2.5) * s, top + 2 * s]], mix(g, [255, 255, 255, 1], 0.2));
      break;
  }
  return c;
}

// A 5 x 7 pixel alphabet for the plate's word.
const GLYPHS = {
  J: ['00111', '00010', '00010', '00010', '10010', '10010', '01100'],
  O: ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
  G: ['01110', '10001', '10000', '10111', '10001', '10001', '01111'],
  A: ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
  R: ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
};

function playPlate() {
  const w = 320;
  const h = 64;
  const c = new Canvas(w, h);
  const inside = (inset) => (x, y) => {
    const r = 14 - inset;
    const x0 = inset, y0 = inset, x1 = w - inset, y1 = h - inset;
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const qx = Math.max(x0 + r - x, 0, x - (x1 - r));
    const qy = Math.max(y0 + r - y, 0, y - (y1 - r));
    return qx * qx + qy * qy <= r * r;
  };
  c.fill(inside(0), (x, y) => mix(hex('#a3e635'), hex('#365314'), y / h));
  c.fill(inside(3), (x, y) => mix(hex('#14532d'), hex('#052e16'), y / h));
  c.fill(inside(6), (x, y) => mix(hex('#22c55e'), hex('#15803d'), Math.min(1, y / h + Math.abs(x - w / 2) / w)));
  c.fill((x, y) => inside(6)(x, y) && y < h * 0.42, [255, 255, 255, 0.12]);
  const word = 'JOGAR';
  const px = 5;
  const textW = word.length * 5 * px + (word.length - 1) * 2 * px;
  let x0 = (w - textW) / 2;
  const y0 = (h - 7 * px) / 2;
  for (const ch of word) {
    const rows = GLYPHS[ch];
    rows.forEach((row, ry) => {
      [...row].forEach((bit, rx) => {
        if (bit === '1') {
          c.rect(x0 + rx * px + 2, y0 + ry * px + 2, x0 + (rx + 1) * px + 2, y0 + (ry + 1) * px + 2, [5, 46, 22, 0.8]);
          c.rect(x0 + rx * px, y0 + ry * px, x0 + (rx + 1) * px, y0 + (ry + 1) * px, [240, 253, 244, 1]);
        }
      });
    });
    x0 += 7 * px;
  }
  return c;
}

const out = new URL('../public/img/', import.meta.url);
mkdirSync(new URL('faces/', out), { recursive: true });
for (const cls of CLASSES) {
  const canvas = cls[0] === 'retalhador' ? face(cls, 75, 100) : face(cls);
  writeFileSync(new URL(`faces/${cls[0]}.png`, out), canvas.encode());
}
writeFileSync(new URL('play_velquo.png', out), playPlate().encode());
console.log('faces and play plate written');
