import { formatReais } from '@/checkout/money';
import { computeTotals, couponProblem, isAlreadyApplied, type CashPackage, type Coupon } from './coupons';

const pkg = (fields: Partial<CashPackage>): CashPackage => ({
  id: 1,
  name: 'Pacote',
  description: '',
  icon: '',
  cash: 0,
  bonus: 0,
  price: 0,
  ...fields,
});

const coupon = (fields: Partial<Coupon>): Coupon => ({ id: 1, name: 'C', type: 'bonus', status: true, ...fields });

describe('totals in centavos', () => {
  test('a package without coupons keeps its price', () => {
    const totals = computeTotals(pkg({ price: 1999, cash: 500 }), []);
    expect(totals.price).toBe(1999);
    expect(formatReais(totals.price)).toBe('R$ 19.99');
  });

  test('a bonus coupon adds a share of the base cash to the package bonus', () => {
    const totals = computeTotals(pkg({ cash: 1000, bonus: 100, price: 5000 }), [coupon({ type: 'bonus', bonus: 1000 })]);
    expect(totals).toEqual({ price: 5000, cash: 1000, bonus: 200, totalCash: 1200 });
  });

  test('a second discount applies to the already reduced price', () => {
    const tenPercent = coupon({ type: 'discount', discount: 1000 });
    expect(computeTotals(pkg({ price: 10000 }), [tenPercent]).price).toBe(9000);
    expect(computeTotals(pkg({ price: 10000 }), [tenPercent, { ...tenPercent, id: 2 }]).price).toBe(8100);
  });

  test('fractions round down and unknown coupon types change nothing', () => {
    const totals = computeTotals(pkg({ price: 999, cash: 333 }), [
      coupon({ type: 'discount', discount: 1550 }), // 999 * 15.5 % = 154.845
      coupon({ id: 2, type: 'bonus', bonus: 1550 }), // 333 * 15.5 % = 51.615
      coupon({ id: 3, type: 'gift', bonus: 9000, discount: 9000 }),
    ]);
    expect(totals).toEqual({ price: 845, cash: 333, bonus: 51, totalCash: 384 });
  });

  test('no package, nothing to pay', () => {
    expect(computeTotals(null, [coupon({ type: 'bonus', bonus: 1000 })])).toEqual({ price: 0, cash: 0, bonus: 0, totalCash: 0 });
  });

  test.each([
    [0, 'R$ 0.00'],
    [5, 'R$ 0.05'],
    [1990, 'R$ 19.90'],
    [123456, 'R$ 1234.56'],
  ])('%i centavos show as %s', (centavos, text) => {
    expect(formatReais(centavos)).toBe(text);
  });
});

describe('coupon checks', () => {
  const now = new Date('2026-06-15T12:00:00Z');

  test.each<[Partial<Coupon>, string | null]>([
    [{ initDate: '2026-06-01T00:00:00Z', endDate: '2026-07-01T00:00:00Z' }, null],
    [{ initDate: '2026-06-16T00:00:00Z', endDate: '2026-07-01T00:00:00Z' }, 'Este cupom ainda não está válido'],
    [{ initDate: '2026-05-01T00:00:00Z', endDate: '2026-06-15T11:59:59Z' }, 'Este cupom já expirou'],
    [{ status: false }, 'Este cupom está inativo'],
    // The window is looked at before the status.
    [{ status: false, endDate: '2026-01-01T00:00:00Z' }, 'Este cupom já expirou'],
  ])('%j -> %s', (fields, problem) => {
    expect(couponProblem(coupon(fields), now)).toBe(problem);
  });

  test('an applied code is recognised whatever its letter case', () => {
    const applied = [coupon({ name: 'NATAL10' })];
    expect(isAlreadyApplied(applied, 'natal10')).toBe(true);
    expect(isAlreadyApplied(applied, 'NATAL20')).toBe(false);
  });
});
