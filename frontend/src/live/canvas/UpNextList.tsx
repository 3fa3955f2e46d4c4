// The service plan as an Up next list: each entry stages its item (or applies its
// scene) on a click, Enter or Space; items dragged from the workspaces are added.
import { useState, type DragEvent, type KeyboardEvent } from 'react';
import type { DisplayItem, ScheduleEntry } from '../../store/backend';
import { useConsoleShallow } from '../../store/consoleStore';
import { hasDragItem, readDragItem } from '../../store/drag';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { CrossMark } from './CrossMark';
import { entryAction, entrySubtitle, entryTitle, isStagedEntry, type CameraNaming } from './canvasModel';

export interface UpNextListProps {
  onStage: (item: DisplayItem) => void;
  onAddToSchedule: (item: DisplayItem) => void;
  onApplyScene?: (sceneId: string) => void;
  onRemoveFromSchedule?: (entryId: string) => void;
  className?: string;
  fill?: boolean;
}

export function UpNextList({
  onStage,
  onAddToSchedule,
  onApplyScene,
  onRemoveFromSchedule,
  className,
  fill = false,
}: UpNextListProps) {
  const t = useT();
  const { entries, staged, cameraNames, availableCameras, phoneCameras } = useConsoleShallow((state) => ({
    entries: state.scheduleEntries,
    staged: state.stagedItem,
    cameraNames: state.cameraNames,
    availableCameras: state.availableCameras,
    phoneCameras: state.phoneCameras,
  }));
  const [dropping, setDropping] = useState(false);
  const naming: CameraNaming = { cameraNames, availableCameras, phoneCameras };

  const activate = (entry: ScheduleEntry) => {
    if (entryAction(entry) === 'apply' && onApplyScene && entry.scene_id) onApplyScene(entry.scene_id);
    else onStage(entry.item);
  };
  const onKey = (event: KeyboardEvent, entry: ScheduleEntry) => {
    if (event.target !== event.currentTarget) return;
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    event.stopPropagation();
    activate(entry);
  };
  const onDragOver = (event: DragEvent) => {
    if (!hasDragItem(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    setDropping(true);
  };
  const onDragLeave = (event: DragEvent) => {
    if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
    setDropping(false);
  };
  const onDrop = (event: DragEvent) => {
    setDropping(false);
    const item = readDragItem(event);
    if (!item) return;
    event.preventDefault();
    onAddToSchedule(item);
  };

  const classes = ['un-list', fill ? 'un-fill' : 'un-bounded', dropping ? 'is-dropping' : '', className ?? '']
    .filter(Boolean)
    .join(' ');
  return (
    <section
      className={classes}
      aria-label={t('canvas.upNextLabel')}
      data-testid="up-next"
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      <header className="un-header">
        <span className="un-heading">{t('canvas.upNext')}</span>
        {entries.length > 0 ? <span className="un-count">{entries.length}</span> : null}
      </header>
      {dropping ? <div className="un-drop-hint">{t('canvas.dropHint')}</div> : null}
      {entries.length === 0 ? (
        <p className="un-empty">{t('canvas.upNextEmpty')}</p>
      ) : (
        <ol className="un-rows slim-scroll">
          {entries.map((entry, index) => {
            const title = entryTitle(entry.item, naming, t);
            const subtitle = entrySubtitle(entry.item);
            const apply = entryAction(entry) === 'apply';
            const isStaged = !apply && isStagedEntry(entry.item, staged);
            return (
              <li key={entry.id} className="un-row-item">
                <div
                  role="button"
                  tabIndex={0}
                  className={`un-row${isStaged ? ' is-staged' : ''}`}
                  title={t(apply ? 'canvas.applyHint' : 'canvas.stageHint', { title })}
                  onClick={() => activate(entry)}
                  onKeyDown={(event) => onKey(event, entry)}
                >
                  <span className="un-position">{index + 1}</span>
                  <span className="un-text">
                    <span className="un-title">{title}</span>
                    <span className="un-subtitle">
                      {subtitle.pages !== null
                        ? t(subtitle.pages === 1 ? 'canvas.songPage' : 'canvas.songPages', { count: subtitle.pages })
                        : t(`kind.${subtitle.kind}` as TranslationKey)}
                    </span>
                  </span>
                  <span className={`un-chip${isStaged ? ' is-staged' : ''}`}>
                    {t(apply ? 'canvas.apply' : isStaged ? 'canvas.stagedChip' : 'canvas.stage')}
                  </span>
                </div>
                {onRemoveFromSchedule ? (
                  <button
                    type="button"
                    className="un-remove"
                    aria-label={t('canvas.removeHint', { title })}
                    title={t('canvas.removeHint', { title })}
                    onClick={() => onRemoveFromSchedule(entry.id)}
                  >
                    <CrossMark />
                  </button>
                ) : null}
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}
