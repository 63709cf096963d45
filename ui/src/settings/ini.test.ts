import { describe, expect, it } from 'vitest';
import { parseIni, serializeIni, withValue } from './ini';

const asObject = (text: string) =>
  [...parseIni(text)].map(([name, keys]) => [name, [...keys]] as const);

describe('reading the settings file', () => {
  it.each([
    ['sections and keys in order', '[Video]\nA=1\nB = 2\n[Audio]\nC=3', [['Video', [['A', '1'], ['B', '2']]], ['Audio', [['C', '3']]]]],
    ['CRLF line breaks read like LF', '[Video]\r\nA=1\r\nB=2\r\n', [['Video', [['A', '1'], ['B', '2']]]]],
    ['a=b=c keeps only the second piece', '[S]\na=b=c', [['S', [['a', 'b']]]]],
    ['lines before the first section, comments and blanks dropped', 'x=1\n; note\n\n[S]\n# c\n  k  =  v  ', [['S', [['k', 'v']]]]],
    ['a repeated key keeps its first position and the last value', '[S]\na=1\nb=2\na=3', [['S', [['a', '3'], ['b', '2']]]]],
    ['a repeated section starts afresh at its first position', '[A]\nx=1\n[B]\ny=2\n[A]\nz=3', [['A', [['z', '3']]], ['B', [['y', '2']]]]],
    ['"[]" opens a nameless section that takes no keys', '[]\nk=v\n[S]\na=1', [['', []], ['S', [['a', '1']]]]],
    ['a key in two sections stays separate', '[A]\nk=1\n[B]\nk=2', [['A', [['k', '1']]], ['B', [['k', '2']]]]],
    ['empty text', '', []],
  ])('%s', (_name, text, expected) => {
    expect(asObject(text)).toEqual(expected);
  });
});

describe('writing the settings file', () => {
  it.each([
    ['key = value lines, a blank line between sections, no final line break', '[A]\nx=1\ny=2\n[B]\nz=3', '[A]\nx = 1\ny = 2\n\n[B]\nz = 3'],
    ['CRLF written back with LF only', '[A]\r\nx=1\r\n', '[A]\nx = 1'],
    ['a section without keys is its header and a line feed', '[]\n[A]\nx=1', '[]\n\n\n[A]\nx = 1'],
    ['a=b=c written back as a = b', '[S]\na=b=c', '[S]\na = b'],
  ])('%s', (_name, text, expected) => {
    expect(serializeIni(parseIni(text))).toBe(expected);
  });

  it('changes one value without touching the original model', () => {
    const model = parseIni('[Video]\nShadow=0\nSight=2');
    const changed = withValue(model, 'Video', 'Shadow', '1');
    expect(serializeIni(changed)).toBe('[Video]\nShadow = 1\nSight = 2');
    expect(model.get('Video')!.get('Shadow')).toBe('0');
  });
});
