// The canvas's small cross, drawn a little bolder than the shared close icon so it
// reads at 12 pixels on a monitor's header and an Up next row.
export function CrossMark() {
  return (
    <svg width="12" height="12" viewBox="0 0 24 24" aria-hidden="true">
      <path d="M6 6l12 12M18 6 6 18" stroke="currentColor" strokeWidth="2.5" strokeLinecap="round" />
    </svg>
  );
}
