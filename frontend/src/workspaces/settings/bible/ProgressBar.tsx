// The thin progress bar of the Bible sections: a download's or a set-up's percent.
export function ProgressBar({ percent, label, testId }: { percent: number; label: string; testId?: string }) {
  const shown = Math.min(100, Math.max(0, percent));
  return (
    <div
      className="qv-bible-library-bar"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(shown)}
      data-testid={testId}
    >
      <span style={{ width: `${shown}%` }} />
    </div>
  );
}
