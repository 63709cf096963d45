import { formatBytes } from '@/shared/format';
import { limitText, parseLimit } from './DownloadControls';

describe('the download limit as the player types and reads it', () => {
  it.each([
    ['5', 5 * 1048576],
    ['2,5', 2.5 * 1048576],
    [' 0.25 ', 262144],
    ['0', 0],
    ['', null],
    ['-1', null],
    ['5 MB', null],
    ['1e3', null],
  ])('%j is %j bytes per second', (text, bytes) => {
    expect(parseLimit(text)).toBe(bytes);
  });

  it('reads 0 as no limit and others in MB/s with a decimal comma, in the megabytes of the speed shown', () => {
    expect(limitText(0)).toBe('sem limite');
    expect(limitText(2.5 * 1048576)).toBe('2,5 MB/s');
    expect(limitText(100 * 1048576)).toBe('100 MB/s');
    // 2 MB/s typed is what the speed line shows as "2 MB/s", not "1.91 MB/s".
    expect(formatBytes(parseLimit('2')!)).toBe('2 MB');
  });
});
