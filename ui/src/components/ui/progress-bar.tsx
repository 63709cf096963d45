/**
 * An 8 px bar filled to `percent`, named for screen readers by `label`. The width changes without a
 * transition: during a run the figures change ten times a second, and a 300 ms animation restarted at
 * each change kept the window repainting every frame for as long as the run lasted.
 */
export function ProgressBar({ percent, color, label }: { percent: number; color: string; label: string }) {
  const shown = Math.min(Math.max(percent, 0), 100);
  return (
    <div
      className="h-2 w-full overflow-hidden rounded-full bg-[#27272a]"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(shown * 10) / 10}
    >
      <div className="h-full rounded-full" style={{ width: `${shown}%`, background: color }} />
    </div>
  );
}
