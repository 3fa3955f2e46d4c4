// The designer's small controls. Each is a native control or a button, so Tab
// reaches it and Space, Enter or the arrow keys work it as usual.
import { useId, useState, type ReactNode } from 'react';
import { ChoiceGroup, FontList, RangeField, type Choice as BaseChoice } from '../../ui/components/FormControls';
import { pickerColor, wholeNumber } from './templateLogic';

export function FoldSection({
  title,
  initiallyOpen = true,
  children,
  testId,
}: {
  title: string;
  initiallyOpen?: boolean;
  children: ReactNode;
  testId?: string;
}) {
  const [open, setOpen] = useState(initiallyOpen);
  const bodyId = useId();
  return (
    <section className="qv-ltd-section" data-testid={testId}>
      <h3 className="qv-ltd-section-head">
        <button type="button" aria-expanded={open} aria-controls={bodyId} onClick={() => setOpen(!open)}>
          <span>{title}</span>
          <span className="qv-ltd-fold" aria-hidden="true">
            {open ? '▾' : '▸'}
          </span>
        </button>
      </h3>
      {open && (
        <div className="qv-ltd-section-body" id={bodyId}>
          {children}
        </div>
      )}
    </section>
  );
}

export function Field({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <div className="qv-ltd-field">
      <span className="qv-ltd-label">{label}</span>
      <div className="qv-ltd-field-control">{children}</div>
    </div>
  );
}

export function Slider({
  label,
  value,
  min,
  max,
  step = 1,
  unit = '',
  onChange,
  testId,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  unit?: string;
  onChange(value: number): void;
  testId?: string;
}) {
  const decimals = step < 1;
  const shown = decimals ? String(Math.round(value * 10) / 10) : String(Math.round(value));
  return (
    <RangeField
      label={label}
      shown={
        <>
          {shown}
          {unit}
        </>
      }
      value={value}
      min={min}
      max={max}
      step={step}
      onChange={(read) => onChange(decimals ? Math.round(read * 10) / 10 : Math.round(read))}
      className="qv-ltd-slider"
      textPrefix="qv-ltd"
      testId={testId}
    />
  );
}

export function Toggle({
  label,
  checked,
  onChange,
  testId,
}: {
  label: string;
  checked: boolean;
  onChange(next: boolean): void;
  testId?: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      className={`qv-ltd-toggle${checked ? ' is-on' : ''}`}
      data-testid={testId}
      onClick={() => onChange(!checked)}
    >
      <span className="qv-ltd-toggle-track" aria-hidden="true">
        <span className="qv-ltd-toggle-knob" />
      </span>
      <span className="qv-ltd-label">{label}</span>
    </button>
  );
}

export type Choice = BaseChoice<string> & { label: string };

export function Choices({
  label,
  choices,
  current,
  onChoose,
  testId,
}: {
  label: string;
  choices: readonly Choice[];
  current: string;
  onChoose(value: string): void;
  testId?: string;
}) {
  return (
    <ChoiceGroup
      label={label}
      choices={choices}
      current={current}
      onChoose={onChoose}
      className="qv-ltd-choices"
      testId={testId}
    />
  );
}

/** A native colour picker (black when the value is not "#rrggbb") and the value as held, in capitals. */
export function ColorField({
  label,
  value,
  onChange,
  testId,
}: {
  label: string;
  value: unknown;
  onChange(color: string): void;
  testId?: string;
}) {
  return (
    <div className="qv-ltd-color">
      <span className="qv-ltd-label">{label}</span>
      <input
        type="color"
        aria-label={label}
        value={pickerColor(value)}
        data-testid={testId}
        onChange={(event) => onChange(event.target.value)}
      />
      <span className="qv-ltd-color-text">{typeof value === 'string' ? value.toUpperCase() : ''}</span>
    </div>
  );
}

export function FontField({
  label,
  value,
  families,
  onChange,
  testId,
}: {
  label: string;
  value: string;
  families?: readonly string[];
  onChange(family: string): void;
  testId?: string;
}) {
  return (
    <FontList
      value={value}
      label={label}
      families={families}
      className="qv-ltd-font"
      testId={testId}
      onChange={onChange}
    />
  );
}

/** A whole-number field; the typed text is read as a whole number inside the range. */
export function NumberField({
  label,
  value,
  min,
  max,
  onChange,
  testId,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  onChange(value: number): void;
  testId?: string;
}) {
  return (
    <label className="qv-ltd-number">
      <span className="qv-ltd-label">{label}</span>
      <input
        type="number"
        className="qv-input"
        min={min}
        max={max}
        step={1}
        value={value}
        data-testid={testId}
        onChange={(event) => onChange(wholeNumber(event.target.value, min, max))}
      />
    </label>
  );
}

export function TextField({
  label,
  value,
  placeholder,
  onChange,
  testId,
}: {
  label: string;
  value: string;
  placeholder?: string;
  onChange(text: string): void;
  testId?: string;
}) {
  return (
    <label className="qv-ltd-text">
      <span className="qv-ltd-label">{label}</span>
      <input
        type="text"
        className="qv-input"
        value={value}
        placeholder={placeholder}
        data-testid={testId}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}
