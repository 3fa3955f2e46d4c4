// Form controls that Settings and the lower-third designer share; each place
// gives its own class names, so each keeps its own look. Every one is a native
// control, so the keyboard reaches it the usual way.
import type { ReactNode } from 'react';
import { FONT_FAMILIES } from '../theme/fonts';

export interface Choice<T extends string | number> {
  value: T;
  label: ReactNode;
  /** A tooltip, also the button's accessible name (for a label that is a sign). */
  title?: string;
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
}: {
  choices: ReadonlyArray<Choice<T>>;
  current: T | null;
  onChoose(value: T): void;
  label: string;
  className: string;
  buttonClassName?: string;
  testId?: string;
  disabled?: boolean;
}) {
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
}: {
  value: string;
  label: string;
  onChange(family: string): void;
  families?: readonly string[];
  emptyLabel?: string;
  className: string;
  testId?: string;
}) {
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
}: {
  label: string;
  shown: ReactNode;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange(value: number): void;
  className: string;
  textPrefix: string;
  testId?: string;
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
