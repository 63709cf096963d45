import { buildWheel, rarityLook, sectorAngles, spinRotation, type Prize } from './wheel';

const prize = (id: number, rarity = 'common', name = `P${id}`): Prize => ({ id, name, rarity });
const colors = { common: '#999999', epic: '#a335ee', rare: '#0070dd' };

describe('wheel order and spin', () => {
  test('prizes sit in ascending id order; a win on id 3 turns the wheel 2092.5 degrees', () => {
    const wheel = buildWheel([5, 1, 3, 2, 8, 7, 4, 6].map((id) => prize(id)), colors);
    expect(wheel.items.map((item) => item.number)).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    const index = wheel.items.findIndex((item) => item.number === 3);
    expect(index).toBe(2);
    expect(spinRotation(index, wheel.items.length)).toBe(2092.5);
  });

  test('ids sort as numbers, not as text', () => {
    const wheel = buildWheel([prize(10), prize(9), prize(100)], colors);
    expect(wheel.items.map((item) => item.number)).toEqual([9, 10, 100]);
  });

  test('every spin stops with the middle of the won sector under the pointer', () => {
    for (let n = 1; n <= 12; n++) {
      for (let b = 0; b < n; b++) {
        const rotation = spinRotation(b, n);
        expect(rotation).toBeGreaterThanOrEqual(5 * 360);
        const stop = (sectorAngles(b, n).middle + rotation) % 360;
        expect(Math.min(stop, 360 - stop)).toBeCloseTo(0, 9);
      }
    }
  });

  test('duplicate ids make the whole wheel fail', () => {
    expect(() => buildWheel([prize(1), prize(2), prize(1)], colors)).toThrow('IDs duplicados encontrados nos prêmios');
  });

  test('rarities are read in lower case; an unknown one takes the common fill', () => {
    const wheel = buildWheel([prize(1, 'EPIC'), prize(2, 'mythic'), { ...prize(3), name: '' }], colors);
    expect(wheel.prizes[0]?.rarity).toBe('epic');
    expect(wheel.items.map((item) => item.fill)).toEqual(['#a335ee', '#999999', '#999999']);
    expect(wheel.items[2]?.label).toBe('Item');
    expect(rarityLook('EPIC')).toEqual({ label: 'Épico', border: '#A335EE', color: '#c084fc' });
    expect(rarityLook('mythic')).toEqual({ label: 'mythic', color: '#9ca3af' });
  });
});
