// The designer's small controls. Each is a native control or a button, so Tab
// reaches it and Space, Enter or the arrow keys work it as usual.
import { useId, useState, type InputHTMLAttributes, type ReactNode } from 'react';
import {
  ChoiceGroup,
  FontList,
  RangeField,
  SwitchButton,
  withLook,
  type Choice as BaseChoice,
  type FieldProps,
} from '../../ui/components/FormControls';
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
}: FieldProps<number> & { min: number; max: number; step?: number; unit?: string }) {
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

export function Toggle({ label, ...toggle }: Omit<FieldProps<boolean>, 'value'> & { checked: boolean }) {
  return (
    <SwitchButton {...toggle} className="qv-ltd-toggle">
      <span className="qv-ltd-toggle-track" aria-hidden="true">
        <span className="qv-ltd-toggle-knob" />
      </span>
      <span className="qv-ltd-label">{label}</span>
    </SwitchButton>
  );
}

export type Choice = BaseChoice<string> & { label: string };

export const Choices = withLook(ChoiceGroup<string>, { className: 'qv-ltd-choices' });

/** A native colour picker (black when the value is not "#rrggbb") and the value as held, in capitals. */
export function ColorField({ label, value, onChange, testId }: Omit<FieldProps<string>, 'value'> & { value: unknown }) {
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

export const FontField = withLook(FontList, { className: 'qv-ltd-font' });

/** A labelled text box of the designer. */
function LabelledInput({
  label,
  className,
  testId,
  ...input
}: { label: string; className: string; testId?: string } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className={className}>
      <span className="qv-ltd-label">{label}</span>
      <input className="qv-input" data-testid={testId} {...input} />
    </label>
  );
}

/** A whole-number field; the typed text is read as a whole number inside the range. */
export function NumberField({ min, max, onChange, ...field }: FieldProps<number> & { min: number; max: number }) {
  return (
    <LabelledInput
      {...field}
      className="qv-ltd-number"
      type="number"
      min={min}
      max={max}
      step={1}
      onChange={(event) => onChange(wholeNumber(event.target.value, min, max))}
    />
  );
}

export function TextField({ onChange, ...field }: FieldProps<string> & { placeholder?: string }) {
  return (
    <LabelledInput {...field} className="qv-ltd-text" type="text" onChange={(event) => onChange(event.target.value)} />
  );
}
