// One folding section of the inspector: a heading button (Enter or Space folds it)
// and its content, drawn only while open.
import { useId, useState, type ReactNode } from 'react';

export function InspectorSection({
  title,
  badge,
  defaultOpen = true,
  children,
}: {
  title: string;
  badge?: ReactNode;
  defaultOpen?: boolean;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(defaultOpen);
  const bodyId = useId();
  return (
    <section className="qv-insp-section">
      <h2>
        <button
          type="button"
          className="qv-insp-section-head"
          aria-expanded={open}
          aria-controls={bodyId}
          onClick={() => setOpen(!open)}
        >
          <span aria-hidden="true">{open ? '▾' : '▸'}</span>
          <span className="qv-insp-section-title">{title}</span>
          {badge !== undefined ? <span className="qv-insp-badge">{badge}</span> : null}
        </button>
      </h2>
      {open ? (
        <div className="qv-insp-section-body" id={bodyId}>
          {children}
        </div>
      ) : null}
    </section>
  );
}

/** A labelled group of controls within a section. */
export function InspectorGroup({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="qv-insp-group" role="group" aria-label={title}>
      <h3>{title}</h3>
      {children}
    </div>
  );
}
