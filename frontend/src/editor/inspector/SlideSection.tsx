// The "Slide" section: background, theme, theme presets, transition and speaker
// notes of the shown slide. While a master is edited the background goes to the
// master, the transition is not offered and the notes are not kept.
import type { JsonValue } from '../../generated/contract';
import type { EditorSlide } from '../../slides/layouts';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditorStore } from '../editorContext';
import type { Background } from './background';
import { BackgroundGroup } from './BackgroundGroup';
import { TRANSITION_TYPES, transitionOf, type TransitionType } from './elementStyle';
import { InspectorGroup, InspectorSection } from './InspectorSection';
import { editSlide } from './inspectorEdits';
import { PresetsGroup, ThemeGroup } from './ThemeGroups';

export interface SlideSectionProps {
  slide: EditorSlide;
  theme: JsonValue | null;
  fonts: readonly string[];
  defaultOpen: boolean;
  editingMaster: boolean;
  onMasterBackground?(background: Background): void;
  onPickMedia(kind: 'image' | 'video', deliver: (path: string) => void): void;
}

export function SlideSection({
  slide,
  theme,
  fonts,
  defaultOpen,
  editingMaster,
  onMasterBackground,
  onPickMedia,
}: SlideSectionProps) {
  const t = useT();
  const store = useEditorStore();
  const transition = transitionOf(slide.transition as JsonValue | undefined);
  const setBackground = (background: Background, key?: string) => {
    if (editingMaster && onMasterBackground) onMasterBackground(background);
    else editSlide(store, { background }, key ? `${key}:${slide.id}` : undefined);
  };
  const setTransition = (type: TransitionType, duration: number, key?: string) =>
    editSlide(store, { transition: { type, duration } }, key);
  const notes = typeof slide.notes === 'string' ? slide.notes : '';

  return (
    <InspectorSection title={t('editor.insp.slide')} defaultOpen={defaultOpen}>
      <BackgroundGroup background={slide.background} onChange={setBackground} onPickMedia={onPickMedia} />
      <ThemeGroup theme={theme} fonts={fonts} />
      <PresetsGroup theme={theme} />
      {editingMaster ? null : (
        <InspectorGroup title={t('editor.insp.transition')}>
          <select
            aria-label={t('editor.insp.transition')}
            value={transition.type}
            onChange={(event) => setTransition(event.target.value as TransitionType, transition.duration)}
          >
            {TRANSITION_TYPES.map((type) => (
              <option key={type} value={type}>
                {t(`editor.insp.transition.${type}`)}
              </option>
            ))}
          </select>
          <label className="qv-editor-field qv-insp-range">
            {t('editor.insp.duration')}
            <input
              type="range"
              min={0}
              max={2000}
              step={50}
              value={transition.duration}
              onChange={(event) => setTransition(transition.type, Number(event.target.value), `transition:${slide.id}`)}
            />
            <span className="qv-editor-nowrap">{t('editor.insp.ms', { n: transition.duration })}</span>
          </label>
        </InspectorGroup>
      )}
      <InspectorGroup title={t('editor.insp.notes')}>
        <textarea
          className="qv-insp-notes"
          aria-label={t('editor.insp.notes')}
          placeholder={t('editor.insp.notesPlaceholder')}
          value={notes}
          readOnly={editingMaster}
          onChange={(event) => {
            if (!editingMaster) editSlide(store, { notes: event.target.value }, `notes:${slide.id}`);
          }}
        />
      </InspectorGroup>
    </InspectorSection>
  );
}
