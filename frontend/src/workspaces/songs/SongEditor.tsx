// The song editor: a working copy against its baseline (useSongDraft), credits from a
// field table, sections, the sung order, display defaults, and a local preview. A failed
// save keeps the dialog and its working copy; closing with changes asks first.
import { useState } from 'react';
import type { Song } from '../../generated/contract';
import { useConsoleShallow } from '../../store/consoleStore';
import { parseLyrics } from '../../songs/parseLyrics';
import { countSongPages } from '../../songs/songFunctions';
import { Button } from '../../ui/components/Button';
import { SaveStatus } from '../../ui/components/SaveStatus';
import { Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import { ArrangementPanel } from './editor/ArrangementPanel';
import { DisplayDefaults } from './editor/DisplayDefaults';
import { EditorPreview } from './editor/EditorPreview';
import { SectionList } from './editor/SectionList';
import { useSongDraft, type SongDraft } from './editor/useSongDraft';
import { applyParsedLyrics, ruleSentence } from './songLibrary';

type TextKey = Parameters<ReturnType<typeof useT>>[0];
type CreditMember = 'title' | 'author' | 'key' | 'copyright' | 'ccli';

/** The credit fields: the member each edits, its label and its placeholder. */
const CREDIT_FIELDS: Record<'main' | 'publishing', Array<[CreditMember, TextKey, TextKey]>> = {
  main: [
    ['title', 'songs.editor.title', 'songs.editor.titlePh'],
    ['author', 'songs.editor.author', 'songs.editor.authorPh'],
    ['key', 'songs.editor.key', 'songs.editor.keyPh'],
  ],
  publishing: [
    ['copyright', 'songs.editor.copyright', 'songs.editor.copyrightPh'],
    ['ccli', 'songs.editor.ccli', 'songs.editor.ccliPh'],
  ],
};

export function SongEditor({ song, onClose, onSaved }: { song: Song; onClose(): void; onSaved(song: Song): void }) {
  const t = useT();
  const store = useConsoleShallow((state) => ({ perDisplay: state.ltLinesPerDisplay, saved: state.ltSavedTemplates }));
  const draft = useSongDraft(song, onClose, onSaved);
  const { working, phase } = draft;
  const [advanced, setAdvanced] = useState(false);
  const style = working.style === 'FullSlide' ? 'FullSlide' : 'LowerThird';
  const pageCount = countSongPages(working, style, store.perDisplay);

  const footer = draft.askDiscard ? (
    <>
      <span>{t('songs.editor.discardConfirm')}</span>
      <Button variant="ghost" onClick={draft.keepEditing}>
        {t('songs.editor.keepEditing')}
      </Button>
      <Button variant="live" onClick={onClose}>
        {t('songs.editor.discard')}
      </Button>
    </>
  ) : (
    <>
      <SaveStatus state={draft.saveState} />
      <Button variant="ghost" disabled={phase === 'saving'} onClick={draft.close}>
        {t('songs.editor.cancel')}
      </Button>
      <Button loading={phase === 'saving'} disabled={!draft.check.valid} onClick={() => void draft.save()}>
        {t('songs.editor.save')}
      </Button>
    </>
  );

  return (
    <Modal
      open
      onClose={draft.close}
      title={t(working.id ? 'songs.editor.editTitle' : 'songs.editor.newTitle')}
      footer={footer}
      maxWidth={1100}
      className="qv-song-editor"
    >
      <div className="qv-song-editor-body">
        <div className="qv-song-editor-form">
          {!working.id && <PasteLyrics draft={draft} />}
          <CreditFields fields={CREDIT_FIELDS.main} draft={draft} />
          <details>
            <summary>{t('songs.editor.publishing')}</summary>
            <CreditFields fields={CREDIT_FIELDS.publishing} draft={draft} />
          </details>
          <h3>{t('songs.editor.sections')}</h3>
          <p className="qv-lib-muted">
            {t('songs.editor.sectionCount', {
              sections: working.sections.length,
              pages: pageCount,
              where: t(style === 'FullSlide' ? 'songs.editor.atFull' : 'songs.editor.atLower'),
            })}
          </p>
          <SectionList draft={draft} />
          <details open={advanced} onToggle={(event) => setAdvanced((event.target as HTMLDetailsElement).open)}>
            <summary>
              {t('songs.editor.advanced')} <span className="qv-lib-muted">{t('songs.editor.advancedHint')}</span>
            </summary>
            <ArrangementPanel draft={draft} />
            <DisplayDefaults working={working} templates={store.saved} edit={draft.edit} />
          </details>
          {draft.check.messages.length > 0 && (
            <ul className="qv-song-checks" role="status">
              {draft.check.messages.map((message) => (
                <li key={message}>{ruleSentence(message, t)}</li>
              ))}
            </ul>
          )}
        </div>
        <EditorPreview working={working} startMode={song.style === 'FullSlide' ? 'full' : 'overlay'} />
      </div>
    </Modal>
  );
}

/** A new song's "Paste lyrics": the text becomes the song's sections. */
function PasteLyrics({ draft }: { draft: SongDraft }) {
  const t = useT();
  const [paste, setPaste] = useState('');
  const [pasteError, setPasteError] = useState<string | null>(null);
  const useLyrics = () => {
    const { result } = parseLyrics(paste);
    if (result.sections.length === 0) {
      setPasteError(t('songs.editor.noSections'));
      return;
    }
    draft.change((now) => applyParsedLyrics(now, result));
    setPaste('');
    setPasteError(null);
  };
  return (
    <fieldset className="qv-lib-box">
      <legend>{t('songs.editor.pasteLyrics')}</legend>
      <p className="qv-lib-muted">{t('songs.editor.pasteHint')}</p>
      <textarea
        aria-label={t('songs.editor.pasteLyrics')}
        rows={4}
        value={paste}
        onChange={(event) => setPaste(event.target.value)}
      />
      <Button size="sm" variant="ghost" disabled={paste.trim() === ''} onClick={useLyrics}>
        {t('songs.editor.useLyrics')}
      </Button>
      {pasteError && <p role="alert">{pasteError}</p>}
    </fieldset>
  );
}

/** Text fields of the song's credits, one per row of the field table. */
function CreditFields({ fields, draft }: { fields: Array<[CreditMember, TextKey, TextKey]>; draft: SongDraft }) {
  const t = useT();
  return (
    <div className="qv-songs-fields">
      {fields.map(([member, label, placeholder]) => (
        <label key={member}>
          <span>{t(label)}</span>
          <input
            className="qv-input"
            placeholder={t(placeholder)}
            value={draft.working[member] ?? ''}
            onChange={(event) => draft.edit({ [member]: event.target.value })}
          />
        </label>
      ))}
    </div>
  );
}
