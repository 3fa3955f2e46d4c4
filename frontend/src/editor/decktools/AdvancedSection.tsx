// The content of the inspector's "Advanced" section: save the current slide as a
// template, create a master from it, and the deck's masters with Edit, Apply and ✕.
import './decktools.css';
import { useState } from 'react';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditor, useEditorStore } from '../editorContext';
import { CreateMasterDialog } from './CreateMasterDialog';
import { applyMaster, deleteMaster } from './masterActions';
import { mastersOf } from './masters';
import { saveSlideAsTemplate } from './templates';

export function AdvancedSection() {
  const t = useT();
  const store = useEditorStore();
  const masters = useEditor((state) => state.deck.masters);
  const editing = useEditor((state) => state.masterId);
  const [creating, setCreating] = useState(false);
  const list = mastersOf({ masters });
  return (
    <div className="qv-decktools-advanced">
      <h4>{t('editor.advanced.template')}</h4>
      <button type="button" className="qv-editor-tool" onClick={() => void saveSlideAsTemplate(store)}>
        {t('editor.templates.save')}
      </button>
      <h4>{t('editor.master.create')}</h4>
      <button type="button" className="qv-editor-tool" onClick={() => setCreating(true)}>
        {t('editor.master.createFromSlide')}
      </button>
      <p className="qv-editor-muted">{t('editor.master.note')}</p>
      <h4>{t('editor.master.list')}</h4>
      {list.length === 0 ? (
        <p className="qv-editor-muted">{t('editor.master.none')}</p>
      ) : (
        <ul className="qv-decktools-masters">
          {list.map((master) => (
            <li key={master.id}>
              <span className="qv-decktools-master-name">{master.name}</span>
              <span className="qv-editor-muted">{t('editor.master.elements', { n: master.elements.length })}</span>
              <button
                type="button"
                className="qv-editor-tool"
                aria-pressed={editing === master.id}
                onClick={() => store.getState().editMaster(master.id)}
              >
                {editing === master.id ? t('editor.master.editing') : t('editor.master.edit')}
              </button>
              <button type="button" className="qv-editor-tool" onClick={() => applyMaster(store, master.id)}>
                {t('editor.master.apply')}
              </button>
              <button
                type="button"
                className="qv-editor-tool"
                aria-label={t('editor.master.delete', { name: master.name })}
                title={t('editor.master.delete', { name: master.name })}
                onClick={() => deleteMaster(store, master.id)}
              >
                ✕
              </button>
            </li>
          ))}
        </ul>
      )}
      {creating ? <CreateMasterDialog onClose={() => setCreating(false)} /> : null}
    </div>
  );
}
