// The windows `design` and `studio`: a workspace this version does not offer.
// They load nothing into the store and keep nothing.

const PLACEHOLDERS = {
  design: { badge: 'D', title: 'Design Hub' },
  studio: { badge: 'A', title: 'Audio Studio' },
} as const;

export type PlaceholderLabel = keyof typeof PLACEHOLDERS;

export function PlaceholderView({ label }: { label: PlaceholderLabel }) {
  const { badge, title } = PLACEHOLDERS[label];
  return (
    <div className="placeholder">
      <div className="placeholder-badge" aria-hidden="true">
        {badge}
      </div>
      <h1 className="placeholder-title">{title}</h1>
      <p className="placeholder-text">This workspace is not available in this version of Quorvane.</p>
    </div>
  );
}
