// Buttons of the console: one look per variant, four sizes, a loading state. A loading
// button refuses presses but stays focusable, so the keyboard focus is not thrown back
// to the top of the page while its action runs.
import type { ButtonHTMLAttributes, ReactNode } from 'react';
import { Icon, Spinner, type IconName } from './icons';

export type ButtonVariant =
  'primary' | 'live' | 'live-outline' | 'stage' | 'stage-outline' | 'success' | 'warning' | 'ghost' | 'bare';
export type ButtonSize = 'xs' | 'sm' | 'md' | 'lg';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  icon?: IconName;
  children?: ReactNode;
}

export function Button({
  variant = 'primary',
  size = 'md',
  loading = false,
  icon,
  disabled,
  className,
  children,
  type = 'button',
  onClick,
  ...rest
}: ButtonProps) {
  return (
    <button
      type={type}
      className={`qv-button qv-button-${variant} qv-button-${size}${className ? ` ${className}` : ''}`}
      disabled={disabled}
      aria-disabled={loading || undefined}
      aria-busy={loading || undefined}
      onClick={(event) => {
        if (loading) event.preventDefault();
        else onClick?.(event);
      }}
      {...rest}
    >
      {loading ? <Spinner /> : icon ? <Icon name={icon} size={14} /> : null}
      {children !== undefined && <span className="qv-button-text">{children}</span>}
    </button>
  );
}

export type Tone = 'neutral' | 'live' | 'stage' | 'success' | 'warning';

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'children'> {
  label: string;
  icon: IconName;
  active?: boolean;
  tone?: Tone;
  loading?: boolean;
  iconSize?: number;
}

export function IconButton({
  label,
  icon,
  active,
  tone = 'neutral',
  loading = false,
  iconSize = 15,
  disabled,
  className,
  type = 'button',
  onClick,
  ...rest
}: IconButtonProps) {
  return (
    <button
      type={type}
      className={`qv-icon-button tone-${tone}${active ? ' is-active' : ''}${className ? ` ${className}` : ''}`}
      aria-label={label}
      title={label}
      aria-pressed={typeof active === 'boolean' ? active : undefined}
      disabled={disabled}
      aria-disabled={loading || undefined}
      aria-busy={loading || undefined}
      onClick={(event) => {
        if (loading) event.preventDefault();
        else onClick?.(event);
      }}
      {...rest}
    >
      {loading ? <Spinner size={iconSize} /> : <Icon name={icon} size={iconSize} />}
    </button>
  );
}
