import { formatBytes, formatElapsed, formatTimeLeft, shortName } from './format';

describe('text formats', () => {
  it.each([
    [0, '0 B'],
    [512, '512 B'],
    [1536, '1.5 KB'],
    [2 * 1024 * 1024, '2 MB'],
    [1.25 * 1024 ** 3, '1.25 GB'],
    [1234567, '1.18 MB'],
  ])('byte size %d -> %s', (bytes, text) => expect(formatBytes(bytes)).toBe(text));

  it.each([
    [3600, '60m 0s'],
    [3660, '1h 1m'],
    [59, '59s'],
    [61.7, '1m 1s'],
    [7322, '2h 2m'],
  ])('time left %d -> %s', (seconds, text) => expect(formatTimeLeft(seconds)).toBe(text));

  it.each([
    [0, '0s'],
    [59999, '59s'],
    [60000, '1m 0s'],
    [3725000, '62m 5s'],
  ])('elapsed %d ms -> %s', (ms, text) => expect(formatElapsed(1000, 1000 + ms)).toBe(text));

  it.each([
    ['a/b/c.pck', 'b/c.pck'],
    ['c.pck', 'c.pck'],
    ['', 'Aguardando download...'],
  ])('short name of %j is %j', (path, text) => expect(shortName(path)).toBe(text));
});
