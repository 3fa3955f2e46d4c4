// The builder's left column: the selected zone's content, follow rule, position,
// appearance and typography, and the list of all zones in stacking order.
import { useEffect, useState } from 'react';
import type { SceneZone } from '../../generated/contract';
import { Button, IconButton } from '../../ui/components/Button';
import { Icon } from '../../ui/components/icons';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { Translate } from '../../ui/i18n/translate';
import {
  byStacking,
  chooseFollow,
  explainFollow,
  fieldFontSize,
  fieldFraction,
  FOLLOW_SOURCES,
  followMismatch,
  followType,
  rectOf,
  targetIdFor,
  targetOf,
  type FollowType,
  type ItemTarget,
} from './builderLogic';
import { hintKey, sourceKey, useContentLabel } from './labels';

export interface ZoneInspectorProps {
  zones: SceneZone[];
  selected: SceneZone | null;
  fonts: string[];
  onZone(zone: SceneZone): void;
  onOpenDrawer(): void;
  onSelect(id: string): void;
  onAddZone(): void;
  onRemove(id: string): void;
  onRestack(id: string, direction: 'backward' | 'forward'): void;
}

const typeName = (t: Translate, type: FollowType) => t(sourceKey(type)).toLocaleLowerCase();

function targetName(t: Translate, name: ItemTarget['name'] | null): string {
  if (name === null) return t('sb.selectedTarget');
  return typeof name === 'string' ? name : t('sb.thisCamera');
}

/** A number field that keeps what is typed while it has focus and stores each usable value. */
function FractionField({
  label,
  value,
  kind,
  onValue,
}: {
  label: string;
  value: number;
  kind: 'position' | 'size';
  onValue(value: number): void;
}) {
  const shown = value.toFixed(2);
  const [text, setText] = useState(shown);
  const [editing, setEditing] = useState(false);
  useEffect(() => {
    if (!editing) setText(shown);
  }, [shown, editing]);
  return (
    <label className="sb-field sb-field-small">
      <span>{label}</span>
      <input
        className="qv-input"
        type="number"
        step={0.01}
        min={0}
        max={1}
        value={text}
        onFocus={() => setEditing(true)}
        onChange={(event) => {
          setText(event.target.value);
          if (event.target.value.trim() !== '' && Number.isFinite(Number(event.target.value)))
            onValue(fieldFraction(event.target.value, kind));
        }}
        onBlur={(event) => {
          setEditing(false);
          onValue(fieldFraction(event.target.value, kind));
        }}
      />
    </label>
  );
}

export function ZoneInspector(props: ZoneInspectorProps) {
  const t = useT();
  const { selected } = props;
  return (
    <aside className="sb-inspector slim-scroll" aria-labelledby="sb-inspector-title">
      <header className="sb-inspector-head">
        <h3 id="sb-inspector-title" className="sb-heading">
          {t('sb.inspector')}
        </h3>
        {selected && <span className="sb-z">z {selected.z}</span>}
      </header>
      {selected ? <ZoneDetails {...props} zone={selected} /> : <p className="sb-note">{t('sb.noSelection')}</p>}
      <ZoneList {...props} />
    </aside>
  );
}

function ZoneDetails({ zone, fonts, onZone, onOpenDrawer }: ZoneInspectorProps & { zone: SceneZone }) {
  const t = useT();
  const label = useContentLabel();
  const type = followType(zone);
  const target = targetOf(zone.item);
  const canTarget = type !== null && targetIdFor(zone.item, type) !== null;
  const explanation = explainFollow(zone);
  const place = rectOf(zone);
  const setRect = (member: 'x' | 'y' | 'w' | 'h', value: number) => onZone({ ...zone, [member]: value });
  const hasSound = zone.item.type === 'Media' || zone.item.type === 'Camera';
  const hasText = zone.item.type === 'Verse' || (zone.item.type === 'Song' && zone.item.data.style !== 'LowerThird');
  return (
    <>
      <section className="sb-section">
        <h4 className="sb-section-title">{t('sb.content')}</h4>
        <Button
          variant="ghost"
          size="sm"
          className="sb-content-button"
          onClick={onOpenDrawer}
          data-testid="zone-content"
        >
          {label(zone.item)}
        </Button>
        <h4 className="sb-section-title">{t('sb.follows')}</h4>
        <div className="sb-chip-row" role="group" aria-label={t('sb.follows')}>
          {FOLLOW_SOURCES.map((source) => (
            <button
              key={source.name}
              type="button"
              className={`sb-chip${type === source.type ? ' is-active' : ''}`}
              aria-pressed={type === source.type}
              title={t(hintKey(source.type))}
              data-follow={source.type ?? 'static'}
              onClick={() => onZone(chooseFollow(zone, source.type))}
            >
              {t(sourceKey(source.type))}
            </button>
          ))}
        </div>
        {type && canTarget && target && (
          <div className="sb-chip-row" role="group" aria-label={t('sb.match')}>
            <span className="sb-inline-label">{t('sb.match')}</span>
            <button
              type="button"
              className={`sb-chip${zone.target_id ? '' : ' is-active'}`}
              aria-pressed={!zone.target_id}
              onClick={() => onZone({ ...zone, target_id: null })}
            >
              {t('sb.matchAny', { type: typeName(t, type) })}
            </button>
            <button
              type="button"
              className={`sb-chip${zone.target_id ? ' is-active' : ''}`}
              aria-pressed={Boolean(zone.target_id)}
              onClick={() => onZone({ ...zone, target_id: target.id })}
            >
              {t('sb.matchOnly', { target: targetName(t, target.name) })}
            </button>
          </div>
        )}
        <p className="sb-note" data-testid="follow-explanation">
          {explanation.kind === 'static'
            ? t('sb.explainStatic')
            : explanation.kind === 'any'
              ? t('sb.explainAny', { type: typeName(t, explanation.type) })
              : t('sb.explainOnly', { target: targetName(t, explanation.target), type: typeName(t, explanation.type) })}
        </p>
        {type && followMismatch(zone) && (
          <p className="sb-warning" role="status">
            <Icon name="alert" size={14} /> {t('sb.mismatch', { type: typeName(t, type) })}
          </p>
        )}
      </section>
      <section className="sb-section">
        <h4 className="sb-section-title">{t('sb.position')}</h4>
        <div className="sb-grid-4">
          <FractionField label="X" value={place.x} kind="position" onValue={(value) => setRect('x', value)} />
          <FractionField label="Y" value={place.y} kind="position" onValue={(value) => setRect('y', value)} />
          <FractionField label="W" value={place.w} kind="size" onValue={(value) => setRect('w', value)} />
          <FractionField label="H" value={place.h} kind="size" onValue={(value) => setRect('h', value)} />
        </div>
        <p className="sb-note">{t('sb.positionNote')}</p>
        <p className="sb-note">{t('sb.keysNote')}</p>
      </section>
      <section className="sb-section">
        <h4 className="sb-section-title">{t('sb.appearance')}</h4>
        <label className="sb-field">
          <span>
            {t('sb.opacity')} · {Math.round((zone.opacity ?? 1) * 100)} %
          </span>
          <input
            type="range"
            min={0}
            max={100}
            value={Math.round((zone.opacity ?? 1) * 100)}
            onChange={(event) => onZone({ ...zone, opacity: Number(event.target.value) / 100 })}
          />
        </label>
        <label className="sb-field">
          <span>{t('sb.fit')}</span>
          <select
            className="qv-input"
            value={zone.fit}
            onChange={(event) => onZone({ ...zone, fit: event.target.value })}
          >
            <option value="cover">{t('sb.fit.cover')}</option>
            <option value="contain">{t('sb.fit.contain')}</option>
            <option value="fill">{t('sb.fit.fill')}</option>
          </select>
        </label>
        <label className="sb-field">
          <span>{t('sb.label')}</span>
          <input
            className="qv-input"
            value={zone.label ?? ''}
            placeholder={t('sb.labelPlaceholder')}
            onChange={(event) => onZone({ ...zone, label: event.target.value || null })}
          />
        </label>
        {hasSound && (
          <label className="sb-check">
            <input
              type="checkbox"
              checked={Boolean(zone.muted)}
              onChange={(event) => onZone({ ...zone, muted: event.target.checked ? true : null })}
            />
            <span>{t('sb.mute')}</span>
          </label>
        )}
      </section>
      {hasText && (
        <section className="sb-section">
          <h4 className="sb-section-title">{t('sb.typography')}</h4>
          <label className="sb-field">
            <span>{t('sb.fontFamily')}</span>
            <select
              className="qv-input"
              value={zone.font_family ?? ''}
              onChange={(event) => onZone({ ...zone, font_family: event.target.value || null })}
            >
              <option value="">{t('sb.inherit')}</option>
              {fonts.map((font) => (
                <option key={font} value={font}>
                  {font}
                </option>
              ))}
            </select>
          </label>
          <label className="sb-field">
            <span>{t('sb.fontSize')}</span>
            <input
              className="qv-input"
              type="number"
              step={1}
              min={8}
              max={400}
              placeholder={t('sb.inherit')}
              value={zone.font_size ?? ''}
              onChange={(event) => onZone({ ...zone, font_size: fieldFontSize(event.target.value) })}
            />
          </label>
          <p className="sb-note">{t('sb.typographyNote')}</p>
        </section>
      )}
    </>
  );
}

function ZoneList({ zones, selected, onSelect, onAddZone, onRemove, onRestack }: ZoneInspectorProps) {
  const t = useT();
  const label = useContentLabel();
  const [open, setOpen] = useState(zones.length >= 2);
  useEffect(() => {
    if (zones.length >= 2) setOpen(true);
  }, [zones.length]);
  return (
    <section className="sb-section sb-zone-list">
      <div className="sb-zone-list-head">
        <button type="button" className="sb-fold" aria-expanded={open} onClick={() => setOpen(!open)}>
          <Icon name={open ? 'chevronDown' : 'chevronRight'} size={14} />
          {t('sb.zones', { n: zones.length })}
        </button>
        <IconButton icon="layers" label={t('sb.addZoneTitle')} onClick={onAddZone} />
      </div>
      {open &&
        (zones.length === 0 ? (
          <p className="sb-note">{t('sb.zonesEmpty')}</p>
        ) : (
          <ul className="sb-zone-rows">
            {byStacking(zones).map((zone) => {
              const type = followType(zone);
              return (
                <li key={zone.id} className={`sb-zone-row${zone.id === selected?.id ? ' is-selected' : ''}`}>
                  <button type="button" className="sb-zone-pick" onClick={() => onSelect(zone.id)}>
                    <span className="sb-z">{zone.z}</span>
                    <span className="sb-zone-name">{zone.label || label(zone.item)}</span>
                    {type && (
                      <span
                        className="sb-follow-mark"
                        role="img"
                        aria-label={t('sb.followsLive', { type: typeName(t, type) })}
                        title={t('sb.followsLive', { type: typeName(t, type) })}
                      >
                        ●
                      </span>
                    )}
                  </button>
                  <span className="sb-zone-tools">
                    <IconButton
                      icon="chevronDown"
                      label={t('sb.backward')}
                      onClick={() => onRestack(zone.id, 'backward')}
                    />
                    <IconButton
                      icon="chevronUp"
                      label={t('sb.forward')}
                      onClick={() => onRestack(zone.id, 'forward')}
                    />
                    <IconButton icon="close" tone="live" label={t('sb.remove')} onClick={() => onRemove(zone.id)} />
                  </span>
                </li>
              );
            })}
          </ul>
        ))}
    </section>
  );
}
