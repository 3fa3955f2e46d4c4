// "Arrange" for several selected elements: group, ungroup and the three horizontal
// alignments against the slide (each element alone).
import { useT } from '../../ui/i18n/LocaleProvider';
import { editorActionAvailable, runEditorAction } from '../editorActions';
import { useEditorStore } from '../editorContext';
import { alignSelection, type Alignment } from '../elementOps';
import { InspectorSection } from './InspectorSection';

const HORIZONTAL: readonly Alignment[] = ['left', 'center', 'right'];

export function ArrangeSection({ count }: { count: number }) {
  const t = useT();
  const store = useEditorStore();
  const align = (how: Alignment) =>
    store.getState().editElements((list) => alignSelection(list, store.getState().selection, how));
  return (
    <InspectorSection title={t('editor.insp.arrange')}>
      <div className="qv-editor-buttons">
        <button
          type="button"
          disabled={!editorActionAvailable(store, 'group')}
          onClick={() => runEditorAction(store, 'group')}
        >
          {t('editor.insp.groupN', { n: count })}
        </button>
        <button type="button" onClick={() => runEditorAction(store, 'ungroup')}>
          {t('editor.insp.ungroup')}
        </button>
      </div>
      <div className="qv-editor-buttons">
        {HORIZONTAL.map((how) => (
          <button key={how} type="button" onClick={() => align(how)}>
            {t(`editor.insp.align.${how}`)}
          </button>
        ))}
      </div>
    </InspectorSection>
  );
}
