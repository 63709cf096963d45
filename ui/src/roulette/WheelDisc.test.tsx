import { render } from '@testing-library/react';
import { LABEL_ROOM, WheelDisc } from './WheelDisc';

const item = (number: number, label: string) => ({ number, label, fill: '#4b5563', textColor: '#ffffff' });

afterEach(() => {
  delete (SVGElement.prototype as { getComputedTextLength?: unknown }).getComputedTextLength;
});

test('a label longer than its room along the radius is squeezed into it; shorter ones keep their length', () => {
  // The test DOM lays nothing out: 10 px a letter stands in for the font.
  Object.assign(SVGElement.prototype, {
    getComputedTextLength(this: SVGElement) {
      return (this.textContent ?? '').length * 10;
    },
  });
  const long = 'x'.repeat(LABEL_ROOM / 10 + 1);
  const fits = 'x'.repeat(LABEL_ROOM / 10 - 1);
  const { container, rerender } = render(<WheelDisc items={[item(1, long), item(2, fits)]} />);
  const lengths = () => [...container.querySelectorAll('text')].map((t) => [t.getAttribute('textLength'), t.getAttribute('lengthAdjust')]);
  expect(lengths()).toEqual([
    [String(LABEL_ROOM), 'spacingAndGlyphs'],
    [null, null],
  ]);

  // New names are measured afresh: the squeeze goes with the name that needed it.
  rerender(<WheelDisc items={[item(1, fits), item(2, long)]} />);
  expect(lengths()).toEqual([
    [null, null],
    [String(LABEL_ROOM), 'spacingAndGlyphs'],
  ]);
});
