import { limitText, parseLimit } from './DownloadControls';

describe('the download limit as the player types and reads it', () => {
  it.each([
    ['5', 5_000_000],
    ['2,5', 2_500_000],
    [' 0.25 ', 250_000],
    ['0', 0],
    ['', null],
    ['-1', null],
    ['5 MB', null],
    ['1e3', null],
  ])('%j is %j bytes per second', (text, bytes) => {
    expect(parseLimit(text)).toBe(bytes);
  });

  it('reads 0 as no limit and others in MB/s with a decimal comma', () => {
    expect(limitText(0)).toBe('sem limite');
    expect(limitText(2_500_000)).toBe('2,5 MB/s');
    expect(limitText(100_000_000)).toBe('100 MB/s');
  });
});
