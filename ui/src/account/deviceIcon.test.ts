import { deviceKind } from './deviceIcon';

it.each([
  ['Android Tablet', 'phone'],
  ['iPhone 15', 'phone'],
  ['Chrome Mobile', 'phone'],
  ['iPad Air', 'tablet'],
  ['Samsung TABLET', 'tablet'],
  ['Windows 11 Desktop', 'desktop'],
  ['MacBook', 'desktop'],
  ['Launcher Linux', 'desktop'],
  ['Smart TV', 'unknown'],
  ['', 'unknown'],
])('%j is a %s', (name, kind) => {
  expect(deviceKind(name)).toBe(kind);
});
