// The product lockup: the mark and the word "Quorvane".
export function Lockup({ height = 28 }: { height?: number }) {
  return (
    <span className="qv-lockup" style={{ height, fontSize: Math.round(height * 0.64) }}>
      <svg width={height} height={height} viewBox="0 0 32 32" aria-hidden="true" focusable="false">
        <rect x="1" y="1" width="30" height="30" rx="8" fill="#f7b500" />
        <circle cx="15" cy="15" r="7.5" fill="none" stroke="#0b1117" strokeWidth="3.2" />
        <path d="M19 19l6 6" stroke="#0b1117" strokeWidth="3.2" strokeLinecap="round" />
      </svg>
      <span className="qv-lockup-word">Quorvane</span>
    </span>
  );
}
