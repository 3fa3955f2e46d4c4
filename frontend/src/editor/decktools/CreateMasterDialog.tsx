// The "Create Master" dialog: a name field prefilled "Master {n}"; Enter or Create
// confirms (an emptied field keeps the prefilled name), Escape or Cancel closes.
import { useState } from 'react';
import { Button } from '../../ui/components/Button';
import { Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditorStore } from '../editorContext';
import { createMaster } from './masterActions';
import { defaultMasterName } from './masters';

export function CreateMasterDialog({ onClose }: { onClose(): void }) {
  const t = useT();
  const store = useEditorStore();
  const [prefilled] = useState(() => t('editor.master.defaultName', { n: defaultMasterName(store.getState().deck) }));
  const [name, setName] = useState(prefilled);
  const confirm = () => {
    onClose();
    createMaster(store, name.trim() || prefilled);
  };
  return (
    <Modal
      open
      onClose={onClose}
      title={t('editor.master.create')}
      maxWidth={420}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            {t('editor.cancel')}
          </Button>
          <Button variant="primary" onClick={confirm}>
            {t('editor.master.confirm')}
          </Button>
        </>
      }
    >
      <input
        type="text"
        className="qv-decktools-input"
        aria-label={t('editor.master.create')}
        value={name}
        autoFocus
        onChange={(event) => setName(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            confirm();
          }
        }}
      />
    </Modal>
  );
}
