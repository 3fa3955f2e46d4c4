// The brand kit dialog: the stored kit (read again on every opening), a live preview,
// and "Apply to deck", which stores the kit and restyles the deck as one step.
import { useState } from 'react';
import { Button } from '../../ui/components/Button';
import { Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import { useEditorStore } from '../editorContext';
import type { EditorStore } from '../editorStore';
import { applyBrandKit, readBrandKit, writeBrandKit, type BrandKit } from './brandKit';

const COLORS: ReadonlyArray<[keyof BrandKit, TranslationKey]> = [
  ['textColor', 'editor.brand.text'],
  ['accentColor', 'editor.brand.accent'],
  ['backgroundColor', 'editor.brand.background'],
];

/** Stores the kit and brings the deck in line with it: one history step. */
export function applyBrandKitToDeck(store: EditorStore, kit: BrandKit): void {
  writeBrandKit(kit);
  const state = store.getState();
  state.change(applyBrandKit(state.deck, kit));
}

export function BrandKitDialog({ fonts, onClose }: { fonts: readonly string[]; onClose(): void }) {
  const t = useT();
  const store = useEditorStore();
  const [kit, setKit] = useState<BrandKit>(readBrandKit);
  const put = (change: Partial<BrandKit>) => setKit((current) => ({ ...current, ...change }));
  const fontChoices = [...new Set([...fonts, kit.fontFamily])];
  return (
    <Modal
      open
      onClose={onClose}
      title={t('editor.brand.title')}
      maxWidth={520}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            {t('editor.cancel')}
          </Button>
          <Button
            variant="primary"
            onClick={() => {
              applyBrandKitToDeck(store, kit);
              onClose();
            }}
          >
            {t('editor.brand.apply')}
          </Button>
        </>
      }
    >
      <p className="qv-editor-muted">{t('editor.brand.intro')}</p>
      <div className="qv-decktools-form">
        <label className="qv-editor-field">
          {t('editor.brand.name')}
          <input type="text" value={kit.name} onChange={(event) => put({ name: event.target.value })} />
        </label>
        <label className="qv-editor-field">
          {t('editor.brand.font')}
          <select value={kit.fontFamily} onChange={(event) => put({ fontFamily: event.target.value })}>
            {fontChoices.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <div className="qv-decktools-colors">
          {COLORS.map(([key, label]) => (
            <label key={key} className="qv-editor-field">
              {t(label)}
              <input type="color" value={kit[key]} onChange={(event) => put({ [key]: event.target.value })} />
            </label>
          ))}
        </div>
      </div>
      <figure
        className="qv-decktools-brand-preview"
        aria-label={t('editor.brand.previewLabel')}
        style={{ background: kit.backgroundColor, color: kit.textColor, fontFamily: kit.fontFamily }}
      >
        <strong>{t('editor.brand.previewMessage')}</strong>
        <span style={{ color: kit.accentColor }}>{t('editor.brand.previewIdentity')}</span>
        <figcaption>{t('editor.brand.previewLabel')}</figcaption>
      </figure>
      <p className="qv-editor-muted">{t('editor.brand.note')}</p>
    </Modal>
  );
}
