// Small controls shared by the display sections: rows, switches, choice
// buttons, ranges, colour pickers and font lists. Every one is a native
// control, so the keyboard reaches it the usual way.
import type { ReactNode } from 'react';
import { ChoiceGroup, FontList, RangeField, type Choice } from '../../../ui/components/FormControls';

export function SectionBlock({ title, children, testId }: { title?: string; children: ReactNode; testId?: string }) {
  return (
    <section className="qv-set-block" data-testid={testId}>
      {title !== undefined && <h4 className="qv-set-heading">{title}</h4>}
      {children}
    </section>
  );
}

export function Divider() {
  return <hr className="qv-set-divider" />;
}

export function Row({ label, desc, children }: { label: ReactNode; desc?: ReactNode; children?: ReactNode }) {
  return (
    <div className="qv-set-row">
      <div className="qv-set-row-text">
        <div className="qv-set-label">{label}</div>
        {desc !== undefined && <div className="qv-set-desc">{desc}</div>}
      </div>
      {children !== undefined && <div className="qv-set-row-control">{children}</div>}
    </div>
  );
}

export function Switch({
  checked,
  label,
  onChange,
  testId,
}: {
  checked: boolean;
  label: string;
  onChange(next: boolean): void;
  testId?: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      className={`qv-set-switch${checked ? ' is-on' : ''}`}
      data-testid={testId}
      onClick={() => onChange(!checked)}
    >
      <span className="qv-set-switch-knob" />
    </button>
  );
}

export type { Choice };

export function ChoiceButtons<T extends string | number>(props: {
  choices: ReadonlyArray<Choice<T>>;
  current: T | null;
  onChoose(value: T): void;
  label: string;
  testId?: string;
  disabled?: boolean;
}) {
  return <ChoiceGroup {...props} className="qv-set-choices" buttonClassName="qv-set-choice" />;
}

export function RangeRow({
  label,
  shown,
  value,
  min,
  max,
  step,
  onChange,
  testId,
}: {
  label: string;
  shown: string;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange(value: number): void;
  testId?: string;
}) {
  return (
    <RangeField
      label={label}
      shown={shown}
      value={value}
      min={min}
      max={max}
      step={step}
      onChange={onChange}
      className="qv-set-range"
      textPrefix="qv-set"
      testId={testId}
    />
  );
}

export function ColorPicker({
  value,
  label,
  onChange,
  testId,
}: {
  value: string;
  label: string;
  onChange(color: string): void;
  testId?: string;
}) {
  return (
    <input
      type="color"
      className="qv-set-color"
      aria-label={label}
      value={value}
      data-testid={testId}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}

/** The offered families, each entry drawn in its own family and the list in the chosen one. */
export function FontSelect({
  value,
  label,
  onChange,
  inheritLabel,
  testId,
}: {
  value: string | null;
  label: string;
  onChange(family: string | null): void;
  inheritLabel?: string;
  testId?: string;
}) {
  return (
    <FontList
      value={value ?? ''}
      label={label}
      emptyLabel={inheritLabel}
      className="qv-set-font"
      testId={testId}
      onChange={(family) => onChange(family === '' ? null : family)}
    />
  );
}
