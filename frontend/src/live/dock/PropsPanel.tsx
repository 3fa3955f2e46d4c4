// The persistent props panel: logos, pictures and clocks laid over every output.
// Every change builds the whole new list and hands it on once; the caller stores it.
import { useState, type CSSProperties, type KeyboardEvent } from 'react';
import type { PropItem } from '../../store/backend';
import { consoleStore, useConsoleStore } from '../../store/consoleStore';
import { chooseImageProp, newClock } from '../../shell/propActions';
import { Button } from '../../ui/components/Button';
import { Icon } from '../../ui/components/icons';
import { ConfirmDialog } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import {
  appendProp,
  changeProp,
  CLOCK_COLOR,
  CLOCK_FORMAT,
  opacityPercent,
  opacityValue,
  POSITION_PRESETS,
  propTitle,
  removeProp,
  visibleProps,
} from './propEdits';

export interface PropsPanelProps {
  onUpdateProps(props: PropItem[]): unknown;
}

const IMAGE_TINT = 'rgba(245,158,11,0.15)';
const CLOCK_TINT = 'rgba(148,163,184,0.15)';

function boxStyle(prop: PropItem): CSSProperties {
  return {
    left: `${prop.x ?? 0}%`,
    top: `${prop.y ?? 0}%`,
    width: `${prop.w ?? 0}%`,
    height: `${prop.h ?? 0}%`,
    opacity: prop.opacity ?? 1,
    background: prop.kind === 'clock' ? CLOCK_TINT : IMAGE_TINT,
  };
}

function OutputPreview({ props }: { props: PropItem[] }) {
  const t = useT();
  return (
    <div className="qv-props-preview-block">
      <div className="qv-props-preview-head">
        <span className="qv-dock-label">{t('dock.props.preview')}</span>
        <span className="qv-dock-caption">{t('dock.props.visibleCount', { count: props.length })}</span>
      </div>
      <div className="qv-props-preview" data-testid="props-preview">
        {props.map((prop) => (
          <div
            key={prop.id}
            className="qv-props-box"
            style={boxStyle(prop)}
            title={prop.kind === 'clock' ? prop.text || CLOCK_FORMAT : (prop.path ?? '')}
          >
            {prop.kind === 'clock' ? (
              <span className="qv-props-clock" style={{ color: prop.color || CLOCK_COLOR }}>
                {CLOCK_FORMAT}
              </span>
            ) : (
              <Icon name="image" size={16} />
            )}
          </div>
        ))}
      </div>
    </div>
  );
}

/** Keys that move a slider belong to it: the console's arrow keys would otherwise send the next item live. */
const SLIDER_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);
function keepSliderKeys(event: KeyboardEvent<HTMLInputElement>): void {
  if (SLIDER_KEYS.has(event.key)) event.stopPropagation();
}

function PropRow({
  prop,
  onChange,
  onRemove,
}: {
  prop: PropItem;
  onChange(change: Partial<PropItem>): void;
  onRemove(): void;
}) {
  const t = useT();
  const title = propTitle(prop) ?? t('dock.props.image');
  const isClock = prop.kind === 'clock';
  return (
    <li className={`qv-props-row${prop.visible ? '' : ' is-hidden'}`} data-prop-id={prop.id}>
      <div className="qv-props-row-head">
        <span className="qv-props-kind-icon" aria-hidden="true">
          {isClock ? <Icon name="clock" size={14} /> : <Icon name="image" size={14} />}
        </span>
        <span className="qv-props-title" title={title}>
          {title}
        </span>
        <span className="qv-props-kind">{isClock ? t('dock.props.addClock') : t('dock.props.image')}</span>
        <button
          type="button"
          className={`qv-icon-button tone-success qv-props-icon-button${prop.visible ? ' is-active' : ''}`}
          aria-label={prop.visible ? t('dock.props.hide', { name: title }) : t('dock.props.show', { name: title })}
          title={prop.visible ? t('dock.props.hide', { name: title }) : t('dock.props.show', { name: title })}
          aria-pressed={prop.visible}
          onClick={() => onChange({ visible: !prop.visible })}
        >
          <Icon name={prop.visible ? 'eye' : 'eyeOff'} size={14} />
        </button>
        <button
          type="button"
          className="qv-icon-button tone-live qv-props-icon-button"
          aria-label={t('dock.props.remove', { name: title })}
          title={t('dock.props.remove', { name: title })}
          onClick={onRemove}
        >
          <Icon name="trash" size={14} />
        </button>
      </div>
      <div className="qv-props-controls">
        <div className="qv-props-control" role="group" aria-label={t('dock.props.position')}>
          <span className="qv-dock-caption">{t('dock.props.position')}</span>
          <div className="qv-props-presets">
            {POSITION_PRESETS.map((preset) => (
              <button
                key={preset.label}
                type="button"
                className={`qv-segment qv-segment-small${prop.x === preset.x && prop.y === preset.y ? ' is-active' : ''}`}
                aria-pressed={prop.x === preset.x && prop.y === preset.y}
                onClick={() => onChange({ x: preset.x, y: preset.y })}
              >
                {preset.label}
              </button>
            ))}
          </div>
        </div>
        <label className="qv-props-control">
          <span className="qv-dock-caption">
            {t('dock.props.opacity')} <span className="qv-props-percent">{opacityPercent(prop)}%</span>
          </span>
          <input
            type="range"
            min={0}
            max={1}
            step={0.05}
            value={prop.opacity ?? 1}
            onChange={(event) => onChange({ opacity: opacityValue(event.target.value) })}
            onKeyDown={keepSliderKeys}
          />
        </label>
        {isClock && (
          <label className="qv-props-control">
            <span className="qv-dock-caption">{t('dock.props.format')}</span>
            <input
              className="qv-dock-input"
              type="text"
              value={prop.text ?? ''}
              placeholder={CLOCK_FORMAT}
              onChange={(event) => onChange({ text: event.target.value })}
            />
          </label>
        )}
        {isClock && (
          <label className="qv-props-control qv-props-color">
            <span className="qv-dock-caption">{t('dock.props.color')}</span>
            <input
              type="color"
              value={prop.color || CLOCK_COLOR}
              onChange={(event) => onChange({ color: event.target.value })}
            />
          </label>
        )}
      </div>
    </li>
  );
}

export function PropsPanel({ onUpdateProps }: PropsPanelProps) {
  const t = useT();
  const props = useConsoleStore((state) => state.propItems);
  const [confirming, setConfirming] = useState(false);
  const visible = visibleProps(props);

  const addImage = async () => {
    const prop = await chooseImageProp();
    // The list is read again: it may have changed while the dialog was open.
    if (prop) onUpdateProps(appendProp(consoleStore.getState().propItems, prop));
  };

  return (
    <div className="qv-props" data-testid="props-panel">
      <header className="qv-props-header">
        <h3 className="qv-dock-heading">{t('dock.props.title')}</h3>
        <div className="qv-props-header-actions">
          <Button variant="ghost" size="xs" icon="image" onClick={() => void addImage()}>
            {t('dock.props.addImage')}
          </Button>
          <Button variant="ghost" size="xs" onClick={() => onUpdateProps(appendProp(props, newClock()))}>
            {t('dock.props.addClock')}
          </Button>
          {props.length > 0 && (
            <Button variant="live-outline" size="xs" onClick={() => setConfirming(true)}>
              {t('dock.props.clearAll')}
            </Button>
          )}
        </div>
      </header>

      <div className="qv-props-body">
        {visible.length > 0 && <OutputPreview props={visible} />}
        {props.length === 0 ? (
          <p className="qv-dock-empty qv-props-empty">{t('dock.props.empty')}</p>
        ) : (
          <ul className="qv-props-list">
            {props.map((prop) => (
              <PropRow
                key={prop.id}
                prop={prop}
                onChange={(change) => onUpdateProps(changeProp(props, prop.id, change))}
                onRemove={() => onUpdateProps(removeProp(props, prop.id))}
              />
            ))}
          </ul>
        )}
      </div>

      <ConfirmDialog
        open={confirming}
        title={t('dock.props.clearTitle')}
        description={t('dock.props.clearText')}
        confirmLabel={t('dock.props.clearConfirm')}
        confirmVariant="live"
        onConfirm={() => void onUpdateProps([])}
        onClose={() => setConfirming(false)}
      />
    </div>
  );
}
