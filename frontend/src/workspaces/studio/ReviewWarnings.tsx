// The warnings an import or a draft asks the operator to review before creating decks.
export function ReviewWarnings({ heading, warnings }: { heading: string; warnings: readonly string[] }) {
  if (warnings.length === 0) return null;
  return (
    <section className="qv-studio-warnings" aria-label={heading}>
      <h3>{heading}</h3>
      <ul>
        {warnings.map((warning, index) => (
          <li key={index}>{warning}</li>
        ))}
      </ul>
    </section>
  );
}
