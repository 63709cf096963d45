import { forwardRef, useLayoutEffect, useRef } from 'react';
import { polar, sectorAngles, sectorPath, type WheelItem } from './wheel';

const SIZE = 300;
const RADIUS = SIZE / 2;
/** The hub covers the middle fifth of the diameter. */
const HUB_RADIUS = SIZE / 10;
/**
 * Labels run along their sector's middle radius, centred between the hub and the rim: across the
 * sector an eight-prize wheel has room for a few letters only, along the radius for a short name.
 */
const LABEL_RADIUS = RADIUS * 0.6;
const LABEL_MARGIN = 6;
/** The length a label may take without running under the hub or past the rim. */
export const LABEL_ROOM = 2 * Math.min(RADIUS - LABEL_RADIUS, LABEL_RADIUS - HUB_RADIUS) - 2 * LABEL_MARGIN;

/** A name longer than the room is squeezed into it rather than spilling into the next sectors. */
function fitLabels(svg: SVGSVGElement) {
  for (const text of svg.querySelectorAll('text')) {
    if (typeof text.getComputedTextLength !== 'function') return; // no layout engine to measure with
    text.removeAttribute('textLength');
    text.removeAttribute('lengthAdjust');
    if (text.getComputedTextLength() > LABEL_ROOM) {
      text.setAttribute('textLength', String(LABEL_ROOM));
      text.setAttribute('lengthAdjust', 'spacingAndGlyphs');
    }
  }
}

/**
 * The turning part of the wheel: sectors, labels and hub. Its rotation is set by the widget on the
 * element itself, so React never resets an animation half-way.
 */
export const WheelDisc = forwardRef<HTMLDivElement, { items: WheelItem[] }>(function WheelDisc({ items }, ref) {
  const svgRef = useRef<SVGSVGElement>(null);
  const n = items.length;
  useLayoutEffect(() => {
    if (svgRef.current) fitLabels(svgRef.current);
  }, [items]);
  return (
    <div ref={ref} data-testid="wheel-disc" className="absolute inset-0">
      <svg ref={svgRef} viewBox={`0 0 ${SIZE} ${SIZE}`} width="100%" height="100%" aria-hidden="true">
        {items.map((item, i) => {
          const { middle } = sectorAngles(i, n);
          const at = polar(RADIUS, RADIUS, LABEL_RADIUS, middle);
          return (
            <g key={item.number}>
              {n === 1 ? (
                <circle cx={RADIUS} cy={RADIUS} r={RADIUS} fill={item.fill} />
              ) : (
                <path d={sectorPath(i, n, RADIUS)} fill={item.fill} />
              )}
              <text
                x={at.x}
                y={at.y}
                fill={item.textColor}
                fontSize={18}
                fontWeight="bold"
                textAnchor="middle"
                dominantBaseline="middle"
                transform={`rotate(${middle - 90} ${at.x} ${at.y})`}
                style={{ filter: 'drop-shadow(1px 1px 2px rgba(0,0,0,0.8))' }}
              >
                {item.label}
              </text>
            </g>
          );
        })}
      </svg>
      <div className="absolute top-1/2 left-1/2 h-[20%] w-[20%] -translate-x-1/2 -translate-y-1/2 rounded-full border-4 border-[#374151] bg-[#1f2937]" />
    </div>
  );
});
