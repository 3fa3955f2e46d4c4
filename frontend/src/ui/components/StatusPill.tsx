// A small rounded status label with a coloured dot.
import type { HTMLAttributes } from 'react';
import { Icon, type IconName } from './icons';

export type PillTone = 'neutral' | 'live' | 'stage' | 'success' | 'warning' | 'error' | 'design' | 'audio';

export interface StatusPillProps extends HTMLAttributes<HTMLSpanElement> {
  tone?: PillTone;
  label: string;
  icon?: IconName;
  pulsing?: boolean;
}

export function StatusPill({ tone = 'neutral', label, icon, pulsing = false, className, ...rest }: StatusPillProps) {
  return (
    <span className={`qv-pill pill-${tone}${className ? ` ${className}` : ''}`} {...rest}>
      <span className={`qv-pill-dot${pulsing ? ' is-pulsing' : ''}`} aria-hidden="true" />
      {icon && <Icon name={icon} size={12} />}
      <span className="qv-pill-label">{label}</span>
    </span>
  );
}
