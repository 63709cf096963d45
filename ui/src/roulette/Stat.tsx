/** A figure of the pending panels under its label. */
export function Stat({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <p className="text-sm text-subtle">{label}</p>
      <p className="text-2xl font-bold text-white">{value}</p>
    </div>
  );
}
