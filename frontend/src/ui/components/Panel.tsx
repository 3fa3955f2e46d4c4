// Surfaces: a plain or elevated panel, and the content card of the workspaces.
import type { HTMLAttributes } from 'react';
import { StatusPill, type PillTone } from './StatusPill';

export function Panel({
  elevated = false,
  className,
  ...rest
}: HTMLAttributes<HTMLDivElement> & { elevated?: boolean }) {
  return <div className={`qv-panel${elevated ? ' is-elevated' : ''}${className ? ` ${className}` : ''}`} {...rest} />;
}

export interface ContentCardProps extends HTMLAttributes<HTMLDivElement> {
  selected?: boolean;
  missing?: boolean;
  status?: { tone: PillTone; label: string };
}

export function ContentCard({
  selected = false,
  missing = false,
  status,
  className,
  children,
  ...rest
}: ContentCardProps) {
  const state = missing ? ' is-missing' : selected ? ' is-selected' : '';
  return (
    <div className={`qv-card${state}${className ? ` ${className}` : ''}`} {...rest}>
      {status && <StatusPill className="qv-card-status" tone={status.tone} label={status.label} />}
      {children}
    </div>
  );
}
