// The banner shown while a master is edited, with "Done" ending master editing.
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditor, useEditorStore } from '../editorContext';
import { isEditingMaster } from '../editorStore';

export function MasterEditingBanner() {
  const t = useT();
  const store = useEditorStore();
  const editing = useEditor(isEditingMaster);
  if (!editing) return null;
  return (
    <div className="qv-decktools-banner" role="status">
      <span>{t('editor.master.banner')}</span>
      <button type="button" className="qv-editor-tool" onClick={() => store.getState().editMaster(null)}>
        {t('editor.master.done')}
      </button>
    </div>
  );
}
