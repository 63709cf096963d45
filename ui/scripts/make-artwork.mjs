// Draws the UI's own background artwork into public/img/ from fixed seeds, so the pictures are
// reproducible and owe nothing to anyone: `node scripts/make-artwork.mjs`.
// Shapes are drawn at twice the size and averaged down for smooth edges.
import { writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import jpeg from 'jpeg-js';

const OUT = join(dirname(fileURLToPath(import.meta.url)), '..', 'public', 'img');
const SS = 2; // supersampling factor

function rng(seed) {
  // mulberry32
  return () => {
    seed |= 0;
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

class Canvas {
  constructor(w, h) {
    this.w = w * SS;
    this.h = h * SS;
    this.px = new Float32Array(this.w * this.h * 3);
  }
  blend(x, y, [r, g, b], a) {
    if (x < 0 || y < 0 || x >= this.w || y >= this.h || a <= 0) return;
    const i = (y * this.w + x) * 3;
    const p = this.px;
    p[i] += (r - p[i]) * a;
    p[i + 1] += (g - p[i + 1]) * a;
    p[i + 2] += (b - p[i + 2]) * a;
  }
  /** Paints every pixel with fn(x, y) in output coordinates, returning [rgb, alpha]. */
  shade(fn) {
    for (let y = 0; y < this.h; y++)
      for (let x = 0; x < this.w; x++) {
        const [c, a] = fn(x / SS, y / SS);
        this.blend(x, y, c, a);
      }
  }
  polygon(points, color, alpha = 1) {
    const pts = points.map(([x, y]) => [x * SS, y * SS]);
    const ys = pts.map((p) => p[1]);
    const y0 = Math.max(0, Math.floor(Math.min(...ys)));
    const y1 = Math.min(this.h - 1, Math.ceil(Math.max(...ys)));
    for (let y = y0; y <= y1; y++) {
      const cy = y + 0.5;
      const xs = [];
      for (let i = 0; i < pts.length; i++) {
        const [ax, ay] = pts[i];
        const [bx, by] = pts[(i + 1) % pts.length];
        if ((ay <= cy && by > cy) || (by <= cy && ay > cy)) xs.push(ax + ((cy - ay) / (by - ay)) * (bx - ax));
      }
      xs.sort((a, b) => a - b);
      for (let k = 0; k + 1 < xs.length; k += 2)
        for (let x = Math.max(0, Math.ceil(xs[k] - 0.5)); x < Math.min(this.w, xs[k + 1] - 0.5); x++)
          this.blend(x, y, color, alpha);
    }
  }
  ellipse(cx, cy, rx, ry, color, alpha = 1, rot = 0) {
    const n = 48;
    const c = Math.cos(rot);
    const s = Math.sin(rot);
    const pts = [];
    for (let i = 0; i < n; i++) {
      const t = (i / n) * Math.PI * 2;
      const x = Math.cos(t) * rx;
      const y = Math.sin(t) * ry;
      pts.push([cx + x * c - y * s, cy + x * s + y * c]);
    }
    this.polygon(pts, color, alpha);
  }
  line(x0, y0, x1, y1, width, color, alpha = 1) {
    const dx = x1 - x0;
    const dy = y1 - y0;
    const len = Math.hypot(dx, dy) || 1;
    const nx = (-dy / len) * (width / 2);
    const ny = (dx / len) * (width / 2);
    this.polygon([[x0 + nx, y0 + ny], [x1 + nx, y1 + ny], [x1 - nx, y1 - ny], [x0 - nx, y0 - ny]], color, alpha);
  }
  /** Averages the supersampled pixels down to RGBA bytes. */
  rgba() {
    const w = this.w / SS;
    const h = this.h / SS;
    const out = Buffer.alloc(w * h * 4);
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++) {
        const acc = [0, 0, 0];
        for (let sy = 0; sy < SS; sy++)
          for (let sx = 0; sx < SS; sx++) {
            const i = ((y * SS + sy) * this.w + x * SS + sx) * 3;
            for (let k = 0; k < 3; k++) acc[k] += this.px[i + k];
          }
        const o = (y * w + x) * 4;
        for (let k = 0; k < 3; k++) out[o + k] = Math.max(0, Math.min(255, Math.round(acc[k] / (SS * SS))));
        out[o + 3] = 255;
      }
    return { data: out, width: w, height: h };
  }
}

const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);
const smooth = (t) => t * t * (3 - 2 * t);

/** Rows of conifers, far ones pale and small, near ones dark and tall. */
function forest(cv, w, h, rand, { rows, top, bottom, far, near }) {
  for (let r = 0; r < rows; r++) {
    const depth = r / Math.max(1, rows - 1);
    const base = top + (bottom - top) * depth;
    const color = mix(far, near, depth);
    const size = 40 + depth * 130;
    for (let x = -20; x < w + 20; x += size * (0.35 + rand() * 0.3)) {
      const tall = size * (0.8 + rand() * 0.7);
      const half = tall * (0.18 + rand() * 0.06);
      const tiers = 4;
      for (let t = 0; t < tiers; t++) {
        const ty = base - (tall * t) / tiers;
        const hw = half * (1 - t / (tiers + 1));
        cv.polygon([[x - hw, ty], [x + hw, ty], [x, ty - tall / 2.2]], color);
      }
      cv.line(x, base, x, base + 30, size * 0.04, color);
    }
    cv.polygon([[0, base], [w, base], [w, h], [0, h]], color);
  }
}

function fog(cv, rand, w, h, count, color, alpha) {
  for (let i = 0; i < count; i++) {
    cv.ellipse(rand() * w, h * (0.35 + rand() * 0.5), 80 + rand() * 160, 10 + rand() * 20, color, alpha);
  }
}

/** A winged archer drawing a bow, seen from the side, as a lit silhouette. */
function archer(cv, cx, cy, s) {
  const body = [16, 26, 22];
  const rim = [120, 190, 140];
  // Glow behind the figure.
  for (let i = 8; i > 0; i--) cv.ellipse(cx, cy - 20 * s, 60 * s * i * 0.35, 80 * s * i * 0.35, [60, 110, 80], 0.05);
  // Wings: fans of long feathers from the shoulder.
  for (const side of [-1, 1]) {
    for (let f = 0; f < 9; f++) {
      const ang = -Math.PI / 2 - side * (0.25 + f * 0.16);
      const len = (150 - f * 8) * s;
      const fx = cx + 8 * s * side + Math.cos(ang) * len * 0.5;
      const fy = cy - 70 * s + Math.sin(ang) * len * 0.5;
      cv.ellipse(fx, fy, len * 0.5, 9 * s, side < 0 ? [30, 52, 42] : [22, 40, 32], 0.95, ang);
      cv.ellipse(fx, fy, len * 0.5, 2 * s, rim, 0.25, ang);
    }
  }
  // Legs, torso, head.
  cv.polygon([[cx - 14 * s, cy - 10 * s], [cx - 26 * s, cy + 110 * s], [cx - 14 * s, cy + 110 * s], [cx, cy + 10 * s]], body);
  cv.polygon([[cx + 4 * s, cy - 10 * s], [cx + 22 * s, cy + 110 * s], [cx + 34 * s, cy + 108 * s], [cx + 16 * s, cy - 6 * s]], body);
  cv.ellipse(cx, cy - 45 * s, 24 * s, 50 * s, body);
  cv.ellipse(cx + 2 * s, cy - 112 * s, 15 * s, 18 * s, body);
  cv.ellipse(cx - 4 * s, cy - 116 * s, 10 * s, 12 * s, rim, 0.15);
  // Arms to the bow on the left, the string hand at the cheek.
  cv.line(cx - 6 * s, cy - 75 * s, cx - 80 * s, cy - 80 * s, 9 * s, body);
  cv.line(cx + 6 * s, cy - 75 * s, cx - 14 * s, cy - 100 * s, 8 * s, body);
  // Bow: an arc of short segments, and its string.
  const bx = cx - 70 * s;
  const by = cy - 80 * s;
  let prev = null;
  for (let i = 0; i <= 24; i++) {
    const t = -1.1 + (2.2 * i) / 24;
    const p = [bx - Math.cos(t) * 34 * s, by + Math.sin(t) * 95 * s];
    if (prev) cv.line(prev[0], prev[1], p[0], p[1], 5 * s, [70, 48, 28]);
    prev = p;
  }
  const top = [bx - Math.cos(-1.1) * 34 * s, by + Math.sin(-1.1) * 95 * s];
  const bottom = [bx - Math.cos(1.1) * 34 * s, by + Math.sin(1.1) * 95 * s];
  cv.line(top[0], top[1], cx - 14 * s, cy - 100 * s, 1.5 * s, [200, 210, 200], 0.8);
  cv.line(bottom[0], bottom[1], cx - 14 * s, cy - 100 * s, 1.5 * s, [200, 210, 200], 0.8);
  // Arrow with a glowing tip.
  cv.line(cx - 14 * s, cy - 100 * s, bx - 60 * s, by - 4 * s, 2.5 * s, [180, 160, 120]);
  cv.ellipse(bx - 62 * s, by - 4 * s, 6 * s, 3 * s, [190, 255, 210], 0.9, 0.3);
}

function sceneSky(cv, top, bottom) {
  cv.shade((_, y) => [mix(top, bottom, smooth(Math.min(1, y / 576))), 1]);
}

function bg() {
  const w = 901;
  const h = 576;
  const rand = rng(901576);
  const cv = new Canvas(w, h);
  sceneSky(cv, [14, 38, 30], [4, 12, 9]);
  cv.shade((x, y) => [[90, 150, 110], 0.25 * Math.max(0, 1 - Math.hypot(x - 650, y - 160) / 380)]);
  forest(cv, w, h, rand, { rows: 4, top: 300, bottom: 560, far: [24, 52, 40], near: [5, 14, 10] });
  fog(cv, rand, w, h, 14, [80, 120, 100], 0.06);
  archer(cv, 720, 360, 1.15);
  return cv.rgba();
}

function emblem(cv, cx, cy, r) {
  for (let i = 6; i > 0; i--) cv.ellipse(cx, cy, r * (1 + i * 0.18), r * (1 + i * 0.18), [60, 140, 100], 0.05);
  cv.ellipse(cx, cy, r, r, [150, 200, 170]);
  cv.ellipse(cx, cy, r * 0.88, r * 0.88, [10, 24, 18]);
  cv.polygon([[cx, cy - r * 0.8], [cx + r * 0.8, cy], [cx, cy + r * 0.8], [cx - r * 0.8, cy]], [24, 56, 42]);
  // A skull at the centre: cranium, jaw, eyes, nose.
  const bone = [220, 226, 210];
  cv.ellipse(cx, cy - r * 0.1, r * 0.38, r * 0.34, bone);
  cv.polygon([[cx - r * 0.24, cy + r * 0.1], [cx + r * 0.24, cy + r * 0.1], [cx + r * 0.18, cy + r * 0.42], [cx - r * 0.18, cy + r * 0.42]], bone);
  cv.ellipse(cx - r * 0.14, cy - r * 0.08, r * 0.09, r * 0.1, [10, 24, 18]);
  cv.ellipse(cx + r * 0.14, cy - r * 0.08, r * 0.09, r * 0.1, [10, 24, 18]);
  cv.polygon([[cx, cy + r * 0.04], [cx + r * 0.05, cy + r * 0.14], [cx - r * 0.05, cy + r * 0.14]], [10, 24, 18]);
  for (let k = -2; k <= 2; k++) cv.line(cx + k * r * 0.07, cy + r * 0.26, cx + k * r * 0.07, cy + r * 0.4, r * 0.02, [10, 24, 18]);
}

function caveira() {
  const w = 225;
  const h = 576;
  const rand = rng(225576);
  const cv = new Canvas(w, h);
  sceneSky(cv, [10, 28, 22], [3, 8, 6]);
  forest(cv, w, h, rand, { rows: 3, top: 230, bottom: 520, far: [20, 44, 34], near: [4, 10, 8] });
  fog(cv, rand, w, h, 6, [80, 120, 100], 0.07);
  emblem(cv, w / 2, 400, 62);
  return cv.rgba();
}

function embers() {
  const w = 901;
  const h = 453;
  const rand = rng(901453);
  const cv = new Canvas(w, h);
  cv.shade((x, y) => {
    const n = Math.sin(x * 0.05) * Math.sin(y * 0.07) * 3;
    return [[10 + n, 7 + n * 0.5, 6], 1];
  });
  cv.shade((_, y) => [[70, 20, 6], 0.35 * smooth(y / h)]);
  for (let i = 0; i < 420; i++) {
    const y = h * Math.sqrt(rand());
    const x = rand() * w;
    const heat = rand();
    const r = 0.6 + heat * 2.2;
    const color = mix([150, 40, 10], [255, 190, 80], heat);
    cv.ellipse(x, y, r * 3, r * 3, color, 0.05 + 0.05 * heat);
    cv.ellipse(x, y, r, r, color, 0.25 + 0.5 * heat);
  }
  return cv.rgba();
}

mkdirSync(OUT, { recursive: true });
const png = new PNG({ width: 901, height: 576 });
const scene = bg();
scene.data.copy(png.data);
writeFileSync(join(OUT, 'bg.png'), PNG.sync.write(png));
writeFileSync(join(OUT, 'caveira.jpg'), jpeg.encode(caveira(), 88).data);
writeFileSync(join(OUT, 'bottom-fon-home.jpg'), jpeg.encode(embers(), 85).data);
console.log('artwork written to', OUT);
