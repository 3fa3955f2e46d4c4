// "Motion" for one selected element: its entrance animation with duration and delay.
import type { SlideElement } from '../../generated/contract';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditorStore } from '../editorContext';
import { boundedNumber, chosenEntrance, ENTRANCE_TYPES, entranceOf, type EntranceType } from './elementStyle';
import { InspectorSection } from './InspectorSection';
import { editElement, removeElementField } from './inspectorEdits';

export function MotionSection({ element }: { element: SlideElement }) {
  const t = useT();
  const store = useEditorStore();
  const entrance = entranceOf(element.entrance);
  const choose = (type: EntranceType) => {
    const next = chosenEntrance(type);
    if (next) editElement(store, element.id, { entrance: { ...next } }, null);
    else removeElementField(store, element.id, 'entrance');
  };
  const timing = (field: 'duration' | 'delay', text: string) => {
    const value = boundedNumber(text, 0, Infinity);
    if (entrance && value !== null) editElement(store, element.id, { entrance: { ...entrance, [field]: value } });
  };
  return (
    <InspectorSection title={t('editor.insp.motion')} defaultOpen={false}>
      <label className="qv-editor-field qv-insp-line">
        {t('editor.insp.entrance')}
        <select value={entrance?.type ?? 'none'} onChange={(event) => choose(event.target.value as EntranceType)}>
          {ENTRANCE_TYPES.map((type) => (
            <option key={type} value={type}>
              {t(`editor.insp.entrance.${type}`)}
            </option>
          ))}
        </select>
      </label>
      <label className="qv-editor-field qv-insp-line">
        {t('editor.insp.entranceDuration')}
        <input
          type="number"
          className="qv-editor-number"
          min={0}
          step={50}
          disabled={!entrance}
          value={entrance?.duration ?? 400}
          onChange={(event) => timing('duration', event.target.value)}
        />
      </label>
      <label className="qv-editor-field qv-insp-line">
        {t('editor.insp.entranceDelay')}
        <input
          type="number"
          className="qv-editor-number"
          min={0}
          step={100}
          disabled={!entrance}
          value={entrance?.delay ?? 0}
          onChange={(event) => timing('delay', event.target.value)}
        />
      </label>
    </InspectorSection>
  );
}
