// Shown while a window has nothing else to show yet.

export function StartupView() {
  return (
    <div className="startup">
      <span className="startup-brand">Quorvane</span>
      <span className="startup-text">Preparing Quorvane…</span>
    </div>
  );
}
