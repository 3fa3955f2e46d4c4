// "Style" for one selected shape, picture or video. A picture's border is written
// as one record (colour and width); a colour chosen while it has none brings it in
// at width 1 so the choice shows.
import type { ReactNode } from 'react';
import type { SlideElement } from '../../generated/contract';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditorStore } from '../editorContext';
import { borderOf, boundedNumber, changedBorder } from './elementStyle';
import { InspectorGroup, InspectorSection } from './InspectorSection';
import { editElement } from './inspectorEdits';

const SHAPES = ['rect', 'rounded', 'circle', 'line', 'triangle'] as const;
const FITS = ['contain', 'cover', 'fill'] as const;
const POSITIONS = [
  'top left',
  'top center',
  'top right',
  'center left',
  'center',
  'center right',
  'bottom left',
  'bottom center',
  'bottom right',
] as const;
const FILTERS = ['none', 'grayscale', 'sepia', 'blur', 'brightness'] as const;

const hex = (value: unknown, fallback: string) =>
  typeof value === 'string' && /^#[0-9a-f]{6}$/i.test(value) ? value : fallback;

function NumberField({
  label,
  value,
  min,
  max,
  unit,
  onChange,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  unit?: string;
  onChange(value: number): void;
}) {
  return (
    <label className="qv-editor-field qv-insp-line">
      {label}
      <input
        type="number"
        className="qv-editor-number"
        min={min}
        max={max}
        value={value}
        onChange={(event) => {
          const next = boundedNumber(event.target.value, min, max);
          if (next !== null) onChange(next);
        }}
      />
      {unit}
    </label>
  );
}

function Choice<T extends string>({
  label,
  value,
  options,
  name,
  onChange,
}: {
  label: string;
  value: T;
  options: readonly T[];
  name(option: T): string;
  onChange(value: T): void;
}) {
  return (
    <label className="qv-editor-field qv-insp-line">
      {label}
      <select value={value} onChange={(event) => onChange(event.target.value as T)}>
        {options.map((option) => (
          <option key={option} value={option}>
            {name(option)}
          </option>
        ))}
      </select>
    </label>
  );
}

// A colour with its line width in pixels (a shape's stroke, a picture's border).
function ColorWidthField({
  label,
  widthLabel,
  color,
  width,
  onColor,
  onWidth,
}: {
  label: string;
  widthLabel: string;
  color: string;
  width: number;
  onColor(color: string): void;
  onWidth(width: number): void;
}) {
  const t = useT();
  return (
    <label className="qv-editor-field qv-insp-line">
      {label}
      <input type="color" value={color} onChange={(event) => onColor(event.target.value)} />
      <input
        type="number"
        className="qv-editor-number"
        min={0}
        max={50}
        aria-label={widthLabel}
        value={width}
        onChange={(event) => {
          const next = boundedNumber(event.target.value, 0, 50);
          if (next !== null) onWidth(next);
        }}
      />
      {t('editor.insp.px')}
    </label>
  );
}

function OpacityField({ element }: { element: SlideElement }) {
  const t = useT();
  const store = useEditorStore();
  const opacity = typeof element.opacity === 'number' ? element.opacity : 1;
  return (
    <label className="qv-editor-field qv-insp-range">
      {t('editor.insp.opacity')}
      <input
        type="range"
        min={0}
        max={1}
        step={0.05}
        value={opacity}
        onChange={(event) => editElement(store, element.id, { opacity: Number(event.target.value) })}
      />
      <span className="qv-editor-nowrap">{Math.round(opacity * 100)}%</span>
    </label>
  );
}

function ShapeStyle({ element }: { element: SlideElement }) {
  const t = useT();
  const store = useEditorStore();
  const shape = SHAPES.find((one) => one === element.shape) ?? 'rect';
  const set = (change: Partial<SlideElement>) => editElement(store, element.id, change);
  return (
    <>
      <Choice
        label={t('editor.insp.shape')}
        value={shape}
        options={SHAPES}
        name={(one) => t(`editor.shape.${one}`)}
        onChange={(one) => editElement(store, element.id, { shape: one }, null)}
      />
      {shape !== 'line' ? (
        <label className="qv-editor-field qv-insp-line">
          {t('editor.insp.fill')}
          <input
            type="color"
            value={hex(element.fillColor, '#6366f1')}
            onChange={(event) => set({ fillColor: event.target.value })}
          />
        </label>
      ) : null}
      <ColorWidthField
        label={t('editor.insp.stroke')}
        widthLabel={t('editor.insp.strokeWidth')}
        color={hex(element.strokeColor, '#000000')}
        width={element.strokeWidth ?? 0}
        onColor={(color) => set({ strokeColor: color })}
        onWidth={(width) => set({ strokeWidth: width })}
      />
      {shape === 'rect' || shape === 'rounded' ? (
        <NumberField
          label={t('editor.insp.radius')}
          value={element.borderRadius ?? 0}
          min={0}
          max={96}
          onChange={(radius) => set({ borderRadius: radius })}
        />
      ) : null}
    </>
  );
}

function ImageStyle({ element }: { element: SlideElement }) {
  const t = useT();
  const store = useEditorStore();
  const set = (change: Partial<SlideElement>, key?: string | null) => editElement(store, element.id, change, key);
  const filter = FILTERS.find((one) => one === element.filter) ?? 'none';
  const border = borderOf(element.border);
  const setBorder = (change: { color?: string; width?: number }) =>
    set({ border: { ...changedBorder(element.border, change) } });
  return (
    <InspectorGroup title={t('editor.insp.image')}>
      <OpacityField element={element} />
      <Choice
        label={t('editor.insp.fit')}
        value={FITS.find((fit) => fit === element.objectFit) ?? 'contain'}
        options={FITS}
        name={(fit) => t(`editor.insp.fit.${fit}`)}
        onChange={(fit) => set({ objectFit: fit }, null)}
      />
      <Choice
        label={t('editor.insp.position')}
        value={POSITIONS.find((position) => position === element.objectPosition) ?? 'center'}
        options={POSITIONS}
        name={(position) => t(`editor.insp.pos.${position}`)}
        onChange={(position) => set({ objectPosition: position }, null)}
      />
      <Choice
        label={t('editor.insp.filter')}
        value={filter}
        options={FILTERS}
        name={(one) => t(`editor.insp.filter.${one}`)}
        onChange={(one) => set({ filter: one === 'none' ? null : one }, null)}
      />
      {filter !== 'none' ? (
        <NumberField
          label={t('editor.insp.strength')}
          value={element.filterValue ?? 100}
          min={0}
          max={100}
          onChange={(value) => set({ filterValue: value })}
        />
      ) : null}
      <NumberField
        label={t('editor.insp.radius')}
        value={element.borderRadius ?? 0}
        min={0}
        max={96}
        onChange={(radius) => set({ borderRadius: radius })}
      />
      <ColorWidthField
        label={t('editor.insp.border')}
        widthLabel={t('editor.insp.borderWidth')}
        color={hex(border.color, '#ffffff')}
        width={border.width}
        onColor={(color) => setBorder({ color })}
        onWidth={(width) => setBorder({ width })}
      />
    </InspectorGroup>
  );
}

function VideoStyle({ element }: { element: SlideElement }) {
  const t = useT();
  const store = useEditorStore();
  return (
    <InspectorGroup title={t('editor.insp.video')}>
      <OpacityField element={element} />
      <Choice
        label={t('editor.insp.fit')}
        value={FITS.find((fit) => fit === element.objectFit) ?? 'contain'}
        options={FITS}
        name={(fit) => t(`editor.insp.fit.${fit}`)}
        onChange={(fit) => editElement(store, element.id, { objectFit: fit }, null)}
      />
    </InspectorGroup>
  );
}

export function StyleSection({ element }: { element: SlideElement }) {
  const t = useT();
  let body: ReactNode = null;
  if (element.kind === 'shape') body = <ShapeStyle element={element} />;
  else if (element.kind === 'image') body = <ImageStyle element={element} />;
  else if (element.kind === 'video') body = <VideoStyle element={element} />;
  if (!body) return null;
  return <InspectorSection title={t('editor.insp.style')}>{body}</InspectorSection>;
}
