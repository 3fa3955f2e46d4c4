// Pieces the workspace's dialogs share: the warnings an import or a draft asks the operator
// to review, and the sentence of a failure, shown where the operator is looking.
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

export function FailureLine({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p className="qv-studio-error" role="alert">
      {text}
    </p>
  );
}
