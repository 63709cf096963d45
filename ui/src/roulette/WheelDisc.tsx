import { forwardRef } from 'react';
import { polar, sectorAngles, sectorPath, type WheelItem } from './wheel';

const SIZE = 300;
const RADIUS = SIZE / 2;

/**
 * The turning part of the wheel: sectors, labels and hub. Its rotation is set by the widget on the
 * element itself, so React never resets an animation half-way.
 */
export const WheelDisc = forwardRef<HTMLDivElement, { items: WheelItem[] }>(function WheelDisc({ items }, ref) {
  const n = items.length;
  return (
    <div ref={ref} data-testid="wheel-disc" className="absolute inset-0">
      <svg viewBox={`0 0 ${SIZE} ${SIZE}`} width="100%" height="100%" aria-hidden="true">
        {items.map((item, i) => {
          const { middle } = sectorAngles(i, n);
          const at = polar(RADIUS, RADIUS, RADIUS * 0.6, middle);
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
                transform={`rotate(${middle} ${at.x} ${at.y})`}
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
