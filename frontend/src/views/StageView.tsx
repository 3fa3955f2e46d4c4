// The stage display until its own view arrives.

export function StageView() {
  return (
    <div className="stage">
      <span className="stage-title">Stage</span>
      <span className="stage-hint">Stage display</span>
    </div>
  );
}
