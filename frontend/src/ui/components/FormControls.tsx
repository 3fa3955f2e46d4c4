// Form controls that Settings and the lower-third designer share; each place
// gives its own class names (withLook), so each keeps its own look. Every one is
// a native control, so the keyboard reaches it the usual way.
import type { ComponentType, ReactNode } from 'react';
import { FONT_FAMILIES } from '../theme/fonts';

/** What every field takes: its name, its value, what a change does, and its test id. */
export interface FieldProps<V> {
  label: string;
  value: V;
  onChange(value: V): void;
  testId?: string;
}

/** A control with some of its props fixed (a place's class names): the place's own control. */
export function withLook<P extends object, K extends keyof P>(
  Control: ComponentType<P>,
  look: Pick<P, K>,
): (props: Omit<P, K>) => ReactNode {
  return function Looked(props) {
    return <Control {...(props as P)} {...look} />;
  };
}

export interface Choice<T extends string | number> {
  value: T;
  label: ReactNode;
  /** A tooltip, also the button's accessible name (for a label that is a sign). */
  title?: string;
}

export interface ChoiceGroupProps<T extends string | number> {
  choices: ReadonlyArray<Choice<T>>;
  current: T | null;
  onChoose(value: T): void;
  label: string;
  className: string;
  buttonClassName?: string;
  testId?: string;
  disabled?: boolean;
}

/** A row of buttons, one pressed: the current choice. */
export function ChoiceGroup<T extends string | number>({
  choices,
  current,
  onChoose,
  label,
  className,
  buttonClassName,
  testId,
  disabled,
}: ChoiceGroupProps<T>) {
  return (
    <div className={className} role="group" aria-label={label} data-testid={testId}>
      {choices.map((choice) => {
        const classes = [buttonClassName, choice.value === current ? 'is-current' : null].filter(Boolean);
        return (
          <button
            key={String(choice.value)}
            type="button"
            disabled={disabled}
            title={choice.title}
            aria-label={choice.title}
            className={classes.length > 0 ? classes.join(' ') : undefined}
            aria-pressed={choice.value === current}
            data-value={String(choice.value)}
            onClick={() => onChoose(choice.value)}
          >
            {choice.label}
          </button>
        );
      })}
    </div>
  );
}

/** The offered families, each entry drawn in its own family and the list in the chosen one;
 *  a chosen family the list lacks leads it. With `emptyLabel`, an entry of that name stands
 *  for no family (the value ''). */
export function FontList({
  value,
  label,
  onChange,
  families = FONT_FAMILIES,
  emptyLabel,
  className,
  testId,
}: FieldProps<string> & { families?: readonly string[]; emptyLabel?: string; className: string }) {
  const offered: string[] = [...families];
  if (value !== '' && !offered.includes(value)) offered.unshift(value);
  return (
    <select
      className={`qv-input ${className}`}
      aria-label={label}
      value={value}
      style={{ fontFamily: value || undefined }}
      data-testid={testId}
      onChange={(event) => onChange(event.target.value)}
    >
      {emptyLabel !== undefined && <option value="">{emptyLabel}</option>}
      {offered.map((family) => (
        <option key={family} value={family} style={{ fontFamily: family }}>
          {family}
        </option>
      ))}
    </select>
  );
}

/** A range with its label and the value as shown above it. The head is `<className>-head`;
 *  the label and value texts are `<textPrefix>-label` and `<textPrefix>-value`. */
export function RangeField({
  label,
  shown,
  value,
  min,
  max,
  step,
  onChange,
  className,
  textPrefix,
  testId,
}: FieldProps<number> & {
  shown: ReactNode;
  min: number;
  max: number;
  step: number;
  className: string;
  textPrefix: string;
}) {
  return (
    <label className={className}>
      <span className={`${className}-head`}>
        <span className={`${textPrefix}-label`}>{label}</span>
        <span className={`${textPrefix}-value`}>{shown}</span>
      </span>
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        data-testid={testId}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    </label>
  );
}

/** An on/off button (a switch to assistive technology); the place draws its inside. */
export function SwitchButton({
  checked,
  onChange,
  className,
  ariaLabel,
  testId,
  disabled,
  children,
}: Omit<FieldProps<boolean>, 'value' | 'label'> & {
  checked: boolean;
  className: string;
  ariaLabel?: string;
  disabled?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={ariaLabel}
      className={`${className}${checked ? ' is-on' : ''}`}
      data-testid={testId}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      {children}
    </button>
  );
}
