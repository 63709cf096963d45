// The prize wheel's data and geometry. The service picks the prize; the wheel only has to stop with
// that prize's sector under the pointer at the top.

export interface Prize {
  id: number;
  name: string;
  rarity: string;
  type?: string;
  value?: number;
  image?: string;
}

export type RarityColors = Record<string, string>;

export interface WheelItem {
  label: string;
  number: number;
  fill: string;
  textColor: string;
}

export interface WheelData {
  prizes: Prize[];
  colors: RarityColors;
  items: WheelItem[];
}

export const FULL_TURNS = 5;
export const SPIN_TRANSITION = 'transform 4s cubic-bezier(0.17, 0.67, 0.12, 0.99)';
export const RESULT_DELAY_MS = 4200;

/** Wheel order is ascending `id`; rarities are compared in lower case from here on. */
export function buildWheel(prizes: readonly Prize[], colors: RarityColors): WheelData {
  const ordered = prizes
    .map((prize) => ({ ...prize, rarity: String(prize.rarity ?? '').toLowerCase() }))
    .sort((a, b) => Number(a.id) - Number(b.id));
  const items = ordered.map<WheelItem>((prize) => ({
    label: prize.name || 'Item',
    number: prize.id,
    fill: colors[prize.rarity] ?? colors.common ?? '',
    textColor: '#ffffff',
  }));
  const seen = new Set<number>();
  for (const item of items) {
    if (seen.has(item.number)) throw new Error('IDs duplicados encontrados nos prêmios');
    seen.add(item.number);
  }
  return { prizes: ordered, colors, items };
}

/**
 * Degrees (clockwise) that bring the middle of sector `index` under the pointer from the rest
 * position, after FULL_TURNS whole turns.
 */
export function spinRotation(index: number, count: number): number {
  const sector = 360 / count;
  const target = index * sector;
  const toTop = 360 - target + sector / 2;
  return FULL_TURNS * 360 + toTop;
}

/** At rest item i covers [(i - 1) * s, i * s] degrees clockwise from the top; item 0 sits just left of it. */
export function sectorAngles(index: number, count: number): { start: number; end: number; middle: number } {
  const sector = 360 / count;
  return { start: (index - 1) * sector, end: index * sector, middle: (index - 0.5) * sector };
}

/** A point on a circle of `radius` around (cx, cy) at `degrees` clockwise from the top. */
export function polar(cx: number, cy: number, radius: number, degrees: number): { x: number; y: number } {
  const rad = (degrees * Math.PI) / 180;
  return { x: cx + radius * Math.sin(rad), y: cy - radius * Math.cos(rad) };
}

/** SVG path of item `index`'s sector in a circle of `radius` around (r, r). */
export function sectorPath(index: number, count: number, radius: number): string {
  const { start, end } = sectorAngles(index, count);
  const a = polar(radius, radius, radius, start);
  const b = polar(radius, radius, radius, end);
  const large = end - start > 180 ? 1 : 0;
  return `M ${radius} ${radius} L ${a.x} ${a.y} A ${radius} ${radius} 0 ${large} 1 ${b.x} ${b.y} Z`;
}

interface RarityLook {
  label: string;
  border?: string;
  color: string;
}

const RARITIES: Record<string, RarityLook> = {
  legendary: { label: 'Lendário', border: '#FFA500', color: '#fb923c' },
  epic: { label: 'Épico', border: '#A335EE', color: '#c084fc' },
  rare: { label: 'Raro', border: '#0070DD', color: '#60a5fa' },
  uncommon: { label: 'Incomum', border: '#1EFF00', color: '#4ade80' },
  common: { label: 'Comum', border: '#FFFFFF', color: '#d1d5db' },
};

export function rarityLook(rarity: string): RarityLook {
  const key = rarity.toLowerCase();
  return (Object.hasOwn(RARITIES, key) ? RARITIES[key] : undefined) ?? { label: rarity, color: '#9ca3af' };
}
