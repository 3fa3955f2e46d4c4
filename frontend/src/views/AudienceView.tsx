// An audience window (output, overflow, capture) until the renderer arrives:
// black, with the window's name small in a corner, or the monitor test
// pattern while the operator has it up.

export interface AudienceViewProps {
  label: string;
  testPatternActive: boolean;
}

// Colour bars, left to right, at 75 % intensity.
const BARS = ['#bfbfbf', '#bfbf00', '#00bfbf', '#00bf00', '#bf00bf', '#bf0000', '#0000bf'];

export function AudienceView({ label, testPatternActive }: AudienceViewProps) {
  return (
    <div className="audience" data-window={label}>
      {testPatternActive ? (
        <div className="test-pattern" data-testid="test-pattern" aria-label="Test pattern">
          <div className="test-pattern-bars">
            {BARS.map((color) => (
              <div key={color} className="test-pattern-bar" style={{ background: color }} />
            ))}
          </div>
          <div className="test-pattern-caption">
            <span className="test-pattern-title">Quorvane</span>
            <span className="test-pattern-label">{label}</span>
          </div>
        </div>
      ) : (
        <span className="audience-label">{label}</span>
      )}
    </div>
  );
}
