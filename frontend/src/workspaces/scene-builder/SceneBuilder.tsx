// The scene builder: a scene's name, layout presets and zones on a 16:9 canvas,
// the zone inspector and content drawer, and save, apply and close. Every change
// marks the scene unsaved and goes to the host at once.
import { useState } from 'react';
import type { SceneZone } from '../../generated/contract';
import type { DisplayItem, Scene } from '../../store/backend';
import { Button, IconButton } from '../../ui/components/Button';
import { ConfirmDialog } from '../../ui/dialogs/Modal';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useFonts } from '../../ui/theme/useFonts';
import { BuilderCanvas } from './BuilderCanvas';
import {
  ADDED_ZONE,
  LAYOUT_PRESETS,
  newZone,
  pickContent,
  presetZones,
  removeZone,
  restackZone,
  withZones,
  zonesOf,
  type LayoutPreset,
  type Rect,
} from './builderLogic';
import { ZoneContentDrawer } from './ZoneContentDrawer';
import { ZoneInspector } from './ZoneInspector';
import './sceneBuilder.css';

export interface SceneBuilderProps {
  scene: Scene;
  onChange(scene: Scene): void;
  onSave(scene: Scene): Promise<boolean>;
  onApply(sceneId: string): Promise<boolean>;
  onClose(): void;
}

export function SceneBuilder({ scene, onChange, onSave, onApply, onClose }: SceneBuilderProps) {
  const t = useT();
  const { availableFonts } = useFonts();
  const zones = zonesOf(scene);
  const [unsaved, setUnsaved] = useState(false);
  const [saving, setSaving] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(zones[0]?.id ?? null);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [replacing, setReplacing] = useState<LayoutPreset | null>(null);
  const [applyOpen, setApplyOpen] = useState(false);
  const [discardOpen, setDiscardOpen] = useState(false);
  const selected = zones.find((zone) => zone.id === selectedId) ?? null;
  const named = scene.name.trim() !== '';

  const change = (next: Scene) => {
    setUnsaved(true);
    onChange(next);
  };
  const setZones = (next: SceneZone[]) => change(withZones(scene, next));
  const updateZone = (zone: SceneZone) => setZones(zones.map((known) => (known.id === zone.id ? zone : known)));
  const setRect = (id: string, rect: Rect) =>
    setZones(zones.map((known) => (known.id === id ? { ...known, ...rect } : known)));

  const applyPreset = (preset: LayoutPreset) => {
    const next = presetZones(preset);
    setZones(next);
    setSelectedId(next[0]?.id ?? null);
  };
  const addZone = () => {
    const zone = newZone(zones.length, ADDED_ZONE);
    setZones([...zones, zone]);
    setSelectedId(zone.id);
  };
  const remove = (id: string) => {
    const next = removeZone(zones, id);
    setZones(next);
    if (id === selectedId) setSelectedId(next[0]?.id ?? null);
  };
  const pick = (item: DisplayItem) => {
    if (selected) updateZone(pickContent(selected, item));
    setDrawerOpen(false);
  };
  const save = async () => {
    setSaving(true);
    const saved = await onSave(scene);
    setSaving(false);
    if (saved) setUnsaved(false);
  };

  return (
    <div className="sb-root" data-testid="scene-builder">
      <header className="sb-bar">
        <input
          className="qv-input sb-name"
          value={scene.name}
          placeholder={t('sb.name')}
          aria-label={t('sb.name')}
          onChange={(event) => change({ ...scene, name: event.target.value })}
        />
        {unsaved && <span className="sb-unsaved">{t('sb.unsaved')}</span>}
        <div className="sb-presets" role="group" aria-label={t('sb.layout')}>
          <span className="sb-inline-label">{t('sb.layout')}</span>
          {LAYOUT_PRESETS.map((preset) => (
            <button
              key={preset.id}
              type="button"
              className="sb-chip"
              data-preset={preset.id}
              onClick={() => (zones.length > 0 ? setReplacing(preset) : applyPreset(preset))}
            >
              {t(`sb.preset.${preset.id}` as TranslationKey)}
            </button>
          ))}
        </div>
        <Button variant="ghost" size="sm" icon="layers" title={t('sb.addZoneTitle')} onClick={addZone}>
          {t('sb.addZone')}
        </Button>
        <span className="sb-bar-gap" />
        <Button
          variant="primary"
          size="sm"
          icon="save"
          disabled={!named || saving}
          title={named ? t('sb.saveTitle') : t('sb.saveNeedsName')}
          onClick={() => void save()}
        >
          {saving ? '…' : t('sb.save')}
        </Button>
        <Button
          variant="live"
          size="sm"
          disabled={!named || zones.length === 0}
          title={named && zones.length > 0 ? t('sb.applyTitle') : t('sb.applyNeeds')}
          onClick={() => setApplyOpen(true)}
        >
          {t('sb.apply')}
        </Button>
        <IconButton icon="close" label={t('sb.close')} onClick={() => (unsaved ? setDiscardOpen(true) : onClose())} />
      </header>
      <div className="sb-body">
        <ZoneInspector
          zones={zones}
          selected={selected}
          fonts={availableFonts}
          onZone={updateZone}
          onOpenDrawer={() => setDrawerOpen(true)}
          onSelect={setSelectedId}
          onAddZone={addZone}
          onRemove={remove}
          onRestack={(id, direction) => setZones(restackZone(zones, id, direction))}
        />
        <BuilderCanvas scene={scene} selectedId={selectedId} onSelect={setSelectedId} onZoneRect={setRect} />
        {drawerOpen && selected && <ZoneContentDrawer onPick={pick} onClose={() => setDrawerOpen(false)} />}
      </div>
      <ConfirmDialog
        open={replacing !== null}
        title={t('sb.replaceTitle')}
        description={replacing ? t('sb.replaceDesc', { name: t(`sb.preset.${replacing.id}` as TranslationKey) }) : ''}
        confirmLabel={t('sb.replaceConfirm')}
        onConfirm={() => {
          if (replacing) applyPreset(replacing);
        }}
        onClose={() => setReplacing(null)}
      />
      <ConfirmDialog
        open={applyOpen}
        title={t('sb.applyDialogTitle')}
        description={t('sb.applyDialogDesc')}
        extra={
          <ul className="qv-confirm-list">
            <li>{t('sb.lineReplaces')}</li>
            <li>{t('scenes.lineSettings')}</li>
            {scene.settings.is_blanked && <li>{t('sb.lineBlackout')}</li>}
          </ul>
        }
        confirmLabel={t('sb.saveApply')}
        confirmVariant="live"
        onConfirm={async () => {
          if (await onApply(scene.id)) setUnsaved(false);
        }}
        onClose={() => setApplyOpen(false)}
      />
      <ConfirmDialog
        open={discardOpen}
        title={t('sb.discardTitle')}
        description={t('sb.discardDesc', { name: scene.name.trim() || t('sb.untitled') })}
        confirmLabel={t('sb.discardConfirm')}
        confirmVariant="live"
        onConfirm={onClose}
        onClose={() => setDiscardOpen(false)}
      />
    </div>
  );
}
