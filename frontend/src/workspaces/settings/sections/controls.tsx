// Small controls shared by the display sections: rows, switches, choice
// buttons, ranges, colour pickers and font lists. Every one is a native
// control, so the keyboard reaches it the usual way.
import type { ReactNode } from 'react';
import {
  ChoiceGroup,
  FontList,
  RangeField,
  SwitchButton,
  withLook,
  type Choice,
  type ChoiceGroupProps,
  type FieldProps,
} from '../../../ui/components/FormControls';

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

export function Switch({ label, ...toggle }: Omit<FieldProps<boolean>, 'value'> & { checked: boolean }) {
  return (
    <SwitchButton {...toggle} ariaLabel={label} className="qv-set-switch">
      <span className="qv-set-switch-knob" />
    </SwitchButton>
  );
}

export type { Choice };

export function ChoiceButtons<T extends string | number>(
  props: Omit<ChoiceGroupProps<T>, 'className' | 'buttonClassName'>,
) {
  return <ChoiceGroup {...props} className="qv-set-choices" buttonClassName="qv-set-choice" />;
}

export const RangeRow = withLook(RangeField, { className: 'qv-set-range', textPrefix: 'qv-set' });

export function ColorPicker({ value, label, onChange, testId }: FieldProps<string>) {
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
}: FieldProps<string | null> & { inheritLabel?: string }) {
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
