// The scenes panel: captures the current state as a scene, opens a scene (or a
// new one) in the builder, and applies, plans or deletes stored scenes. Shown as
// the "scenes" workspace and as the Scenes tool of the Live Tools dock.
import { useState } from 'react';
import type { Scene } from '../../generated/contract';
import { addSceneToPlan, applyScene, captureScene, deleteScene } from '../../shell/sceneActions';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { itemLabel } from '../../store/items';
import { Button, IconButton } from '../../ui/components/Button';
import { StatusPill } from '../../ui/components/StatusPill';
import { ConfirmDialog } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { Translate } from '../../ui/i18n/translate';
import { newBuilderScene } from '../scene-builder/builderLogic';
import { applyLines, applyNeedsConfirmation, captureName, summarizeScene, type ApplyLine } from './sceneLogic';
import './scenes.css';

export interface ScenesPanelProps {
  /** The workspace id, when the workspace host mounts the panel. */
  id?: string;
  /** The dock's narrower form: no subtitle, tighter rows. */
  compact?: boolean;
}

function openInBuilder(scene: Scene): void {
  consoleStore.getState().setSceneBuilderScene(scene);
  consoleStore.getState().setActiveTab('scene-builder');
}

export function ScenesPanel({ compact = false }: ScenesPanelProps) {
  const t = useT();
  const state = useConsoleShallow((store) => ({
    scenes: store.scenes,
    settings: store.settings,
    liveItem: store.liveItem,
    propsOnAir: store.propItems.length,
    lowerThirdVisible: store.ltVisible,
  }));
  const [name, setName] = useState('');
  const [capturing, setCapturing] = useState(false);
  const [confirmApply, setConfirmApply] = useState<Scene | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<Scene | null>(null);
  const onAir = { settings: state.settings, propsOnAir: state.propsOnAir, lowerThirdVisible: state.lowerThirdVisible };

  const capture = async () => {
    setCapturing(true);
    await captureScene(captureName(name, state.scenes.length));
    setName('');
    setCapturing(false);
  };
  const apply = (scene: Scene) => {
    if (applyNeedsConfirmation(scene, onAir)) setConfirmApply(scene);
    else void applyScene(scene.id);
  };

  return (
    <section className={`sc-panel${compact ? ' is-compact' : ''}`} aria-labelledby="sc-panel-title">
      <header className="sc-head">
        <div>
          <h2 id="sc-panel-title" className="sc-title">
            {t('scenes.title')}
          </h2>
          {!compact && <p className="sc-subtitle">{t('scenes.subtitle')}</p>}
        </div>
        <Button
          variant="ghost"
          size="sm"
          icon="layers"
          onClick={() => openInBuilder(newBuilderScene(consoleStore.getState().settings))}
        >
          {t('ws.scene-builder')}
        </Button>
      </header>
      <form
        className="sc-capture"
        onSubmit={(event) => {
          event.preventDefault();
          void capture();
        }}
      >
        <input
          className="qv-input sc-capture-name"
          value={name}
          placeholder={t('scenes.namePlaceholder')}
          aria-label={t('scenes.namePlaceholder')}
          onChange={(event) => setName(event.target.value)}
        />
        <Button type="submit" variant="primary" size="sm" icon="record" loading={capturing}>
          {t('scenes.captureCurrent')}
        </Button>
      </form>
      {state.scenes.length === 0 ? (
        <div className="sc-empty" data-testid="scenes-empty">
          <p className="qv-empty-title">{t('scenes.empty')}</p>
          <p className="qv-empty-text">{t('scenes.emptyHint')}</p>
        </div>
      ) : (
        <ul className="sc-list slim-scroll" aria-label={t('scenes.list')}>
          {state.scenes.map((scene) => (
            <SceneRow
              key={scene.id}
              scene={scene}
              t={t}
              currentTheme={state.settings.theme}
              chips={sceneChips(scene, state.settings, t)}
              onEdit={() => openInBuilder(scene)}
              onPlan={() => void addSceneToPlan(scene)}
              onApply={() => apply(scene)}
              onDelete={() => setConfirmDelete(scene)}
            />
          ))}
        </ul>
      )}
      <ConfirmDialog
        open={confirmApply !== null}
        title={t('scenes.applyTitle')}
        description={confirmApply ? t('scenes.applyDesc', { name: confirmApply.name }) : ''}
        extra={
          confirmApply ? (
            <ul className="qv-confirm-list">
              <li>
                {state.liveItem
                  ? t('scenes.currentlyLive', { label: itemLabel(state.liveItem) })
                  : t('scenes.nothingLive')}
              </li>
              {applyLines(confirmApply, onAir).map((line) => (
                <li key={line.kind}>{applyLineText(line, t)}</li>
              ))}
            </ul>
          ) : null
        }
        confirmLabel={t('scenes.applyConfirm')}
        confirmVariant="live"
        onConfirm={async () => {
          if (confirmApply) await applyScene(confirmApply.id);
        }}
        onClose={() => setConfirmApply(null)}
      />
      <ConfirmDialog
        open={confirmDelete !== null}
        title={t('scenes.deleteTitle')}
        description={
          confirmDelete?.name ? t('scenes.deleteDesc', { name: confirmDelete.name }) : t('scenes.deleteDescUnnamed')
        }
        confirmLabel={t('scenes.deleteConfirm')}
        confirmVariant="live"
        onConfirm={async () => {
          if (confirmDelete) await deleteScene(confirmDelete.id);
        }}
        onClose={() => setConfirmDelete(null)}
      />
    </section>
  );
}

export default ScenesPanel;

function applyLineText(line: ApplyLine, t: Translate): string {
  switch (line.kind) {
    case 'props':
      return t(line.count === 1 ? 'scenes.linePropsOne' : 'scenes.linePropsMany', { n: line.count });
    case 'hidesLowerThird':
      return t('scenes.lineHidesLt');
    case 'camera':
      return t('scenes.lineCamera');
    case 'sceneLowerThird':
      return t('scenes.lineSceneLt');
    case 'zones':
      return t('scenes.lineZones', { n: line.count });
    case 'settings':
      return t('scenes.lineSettings');
    case 'blackout':
      return t('scenes.lineBlackout');
  }
}

function sceneChips(scene: Scene, settings: Parameters<typeof summarizeScene>[1], t: Translate): string[] {
  const summary = summarizeScene(scene, settings);
  const chips: string[] = [];
  if (summary.props > 0)
    chips.push(t(summary.props === 1 ? 'scenes.propOne' : 'scenes.propMany', { n: summary.props }));
  if (summary.hasLowerThird) chips.push(t('scenes.chipLowerThird'));
  if (summary.hasCamera) chips.push(t('scenes.chipCamera'));
  if (summary.zones > 0) chips.push(t('scenes.chipSplit', { n: summary.zones }));
  for (const chip of summary.settingsChips) {
    if (chip.kind === 'theme') chips.push(t('scenes.chipTheme', { theme: chip.theme }));
    else if (chip.kind === 'background') chips.push(t('scenes.chipBackground', { type: chip.type }));
    else chips.push(t('scenes.chipSettings'));
  }
  if (chips.length === 0) chips.push(t('scenes.chipNone'));
  return chips;
}

function SceneRow({
  scene,
  t,
  currentTheme,
  chips,
  onEdit,
  onPlan,
  onApply,
  onDelete,
}: {
  scene: Scene;
  t: Translate;
  currentTheme: string;
  chips: string[];
  onEdit(): void;
  onPlan(): void;
  onApply(): void;
  onDelete(): void;
}) {
  const props = scene.props.length;
  const meta =
    t(props === 1 ? 'scenes.propOne' : 'scenes.propMany', { n: props }) +
    (scene.lower_third_data ? t('scenes.metaLt') : '') +
    t('scenes.metaTheme', {
      theme: scene.settings.theme === currentTheme ? t('scenes.themeSame') : scene.settings.theme,
    });
  return (
    <li className="sc-row" data-scene-id={scene.id}>
      <div className="sc-row-main">
        <span className="sc-row-name">{scene.name}</span>
        <span className="sc-row-meta">{meta}</span>
        <span className="sc-chips">
          {chips.map((chip) => (
            <StatusPill key={chip} label={chip} tone={chip === t('scenes.chipNone') ? 'neutral' : 'design'} />
          ))}
        </span>
      </div>
      <div className="sc-row-actions">
        <IconButton icon="layers" label={t('scenes.edit')} onClick={onEdit} />
        <IconButton
          icon="calendar"
          label={t('scenes.addToPlanNamed', { name: scene.name })}
          title={t('scenes.addToPlan')}
          onClick={onPlan}
        />
        <Button variant="live-outline" size="sm" onClick={onApply}>
          {t('scenes.apply')}
        </Button>
        <IconButton icon="close" tone="live" label={t('scenes.delete')} onClick={onDelete} />
      </div>
    </li>
  );
}
