// The song editor: a working copy against its baseline, credits, sections, the sung
// order, display defaults, and a local preview. A failed save keeps the dialog and
// its working copy; closing with changes asks first.
import { useEffect, useMemo, useState } from 'react';
import type { LyricSection, Song, SongArrangementStep } from '../../generated/contract';
import { useConsoleShallow } from '../../store/consoleStore';
import { newUuid } from '../../store/items';
import { parseLyrics } from '../../songs/parseLyrics';
import {
  buildSongPages,
  countSongPages,
  normalizeSong,
  songDisplayItem,
  songLowerThirdTemplate,
  validateSong,
} from '../../songs/songFunctions';
import { FittedLowerThird } from '../../live/lowerThird/FittedLowerThird';
import { Button, IconButton } from '../../ui/components/Button';
import { ChoiceGroup, FontList } from '../../ui/components/FormControls';
import { SaveStatus, type SaveState } from '../../ui/components/SaveStatus';
import { Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useFonts } from '../../ui/theme/useFonts';
import { BackgroundEditor } from '../media/BackgroundEditor';
import { uploadMedia } from '../media/mediaActions';
import { FittedSongPage, pageLowerThird, usePreviewSettings } from './SongRunner';
import {
  applyParsedLyrics,
  linesFromText,
  nextVerseLabel,
  ruleSentence,
  saveSong,
  withSections,
  withSteps,
} from './songLibrary';

const LABEL_SUGGESTIONS = ['Verse', 'Chorus', 'Bridge', 'Tag', 'Pre-Chorus', 'Intro', 'Outro', 'Instrumental'];
const WEIGHTS: Array<[string, Parameters<ReturnType<typeof useT>>[0]]> = [
  ['', 'songs.editor.weightDefault'],
  ['normal', 'songs.editor.weightNormal'],
  ['bold', 'songs.editor.weightBold'],
  ['500', 'songs.editor.weightMedium'],
  ['700', 'songs.editor.weightBold700'],
  ['900', 'songs.editor.weightBlack'],
];

const sameLines = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((line, at) => line === b[at]);

/** A section's lines as one text. The box keeps what the operator types (the blank line
 *  that Enter leaves at the end) while the section keeps its lines without it; lines
 *  changed from elsewhere (pasted lyrics, an undone delete) replace the text. */
function LinesBox({
  label,
  placeholder,
  lines,
  onLines,
}: {
  label: string;
  placeholder: string;
  lines: readonly string[];
  onLines(lines: string[]): void;
}) {
  const [text, setText] = useState(() => lines.join('\n'));
  const shown = sameLines(linesFromText(text), lines) ? text : lines.join('\n');
  return (
    <textarea
      aria-label={label}
      placeholder={placeholder}
      rows={Math.max(3, shown.split('\n').length + 1)}
      value={shown}
      onChange={(event) => {
        setText(event.target.value);
        onLines(linesFromText(event.target.value));
      }}
    />
  );
}

const swap = <T,>(list: readonly T[], a: number, b: number): T[] => {
  const next = [...list];
  [next[a], next[b]] = [next[b], next[a]];
  return next;
};

export function SongEditor({ song, onClose, onSaved }: { song: Song; onClose(): void; onSaved(song: Song): void }) {
  const t = useT();
  const preview = usePreviewSettings();
  const own = useConsoleShallow((state) => ({ fontSize: state.settings.font_size, media: state.media }));
  const store = { ...preview, ...own };
  const { availableFonts } = useFonts();
  const [baseline, setBaseline] = useState(() => normalizeSong(song));
  const [working, setWorking] = useState(() => normalizeSong(song));
  const [phase, setPhase] = useState<'idle' | 'saving' | 'failed'>('idle');
  const [askDiscard, setAskDiscard] = useState(false);
  const [folded, setFolded] = useState<Set<string>>(new Set());
  const [advanced, setAdvanced] = useState(false);
  const [paste, setPaste] = useState('');
  const [pasteError, setPasteError] = useState<string | null>(null);
  const [previewMode, setPreviewMode] = useState<'full' | 'overlay'>(song.style === 'FullSlide' ? 'full' : 'overlay');
  const [previewPage, setPreviewPage] = useState(0);
  // The song as it was before the last "Delete section", while nothing else has changed since.
  const [deleted, setDeleted] = useState<{ before: Song; label: string } | null>(null);
  useEffect(() => {
    const fresh = normalizeSong(song);
    setBaseline(fresh);
    setWorking(fresh);
    setPhase('idle');
    setAskDiscard(false);
    setDeleted(null);
  }, [song]);

  const changed = JSON.stringify(working) !== JSON.stringify(baseline);
  const saveState: SaveState =
    phase === 'saving' ? 'saving' : phase === 'failed' ? 'failed' : changed ? 'unsaved' : 'idle';
  const check = validateSong(working);
  const change = (next: (now: Song) => Song) => {
    setWorking(next);
    setDeleted(null);
    if (phase === 'failed') setPhase('idle');
  };
  const edit = (patch: Partial<Song>) => change((now) => ({ ...now, ...patch }));
  const editSections = (sections: LyricSection[]) => change((now) => withSections(now, sections));
  const editSteps = (steps: SongArrangementStep[]) => change((now) => withSteps(now, steps));
  const deleteSection = (at: number) => {
    editSections(working.sections.filter((_, where) => where !== at));
    setDeleted({ before: working, label: working.sections[at].label });
  };
  // The whole song as it was, so the section is back in its place and in the sung order.
  const undoDelete = () => {
    if (!deleted) return;
    change(() => deleted.before);
  };

  const close = () => {
    if (phase === 'saving') return;
    if (changed) setAskDiscard(true);
    else onClose();
  };
  const save = async () => {
    setPhase('saving');
    const saved = await saveSong(working);
    if (saved) onSaved(saved);
    else setPhase('failed');
  };
  const useLyrics = () => {
    const { result } = parseLyrics(paste);
    if (result.sections.length === 0) {
      setPasteError(t('songs.editor.noSections'));
      return;
    }
    change((now) => applyParsedLyrics(now, result));
    setPaste('');
    setPasteError(null);
  };

  const style = working.style === 'FullSlide' ? 'FullSlide' : 'LowerThird';
  const pageCount = countSongPages(working, style, store.perDisplay);
  const previewStyle = previewMode === 'full' ? 'FullSlide' : 'LowerThird';
  const previewPages = useMemo(
    () => buildSongPages(working, previewStyle, store.perDisplay),
    [working, previewStyle, store.perDisplay],
  );
  const shownPage = Math.min(previewPage, Math.max(0, previewPages.length - 1));
  const page = previewPages[shownPage];
  const ownTemplate = working.lt_template_id
    ? store.saved.find((template) => template.id === working.lt_template_id)
    : undefined;
  const template = ownTemplate ?? songLowerThirdTemplate(null, store.songs, store.saved, store.template);
  const sections = working.sections;
  const steps = working.arrangement_steps ?? [];

  const footer = askDiscard ? (
    <>
      <span>{t('songs.editor.discardConfirm')}</span>
      <Button variant="ghost" onClick={() => setAskDiscard(false)}>
        {t('songs.editor.keepEditing')}
      </Button>
      <Button variant="live" onClick={onClose}>
        {t('songs.editor.discard')}
      </Button>
    </>
  ) : (
    <>
      <SaveStatus state={saveState} />
      <Button variant="ghost" disabled={phase === 'saving'} onClick={close}>
        {t('songs.editor.cancel')}
      </Button>
      <Button loading={phase === 'saving'} disabled={!check.valid} onClick={() => void save()}>
        {t('songs.editor.save')}
      </Button>
    </>
  );

  return (
    <Modal
      open
      onClose={close}
      title={t(working.id ? 'songs.editor.editTitle' : 'songs.editor.newTitle')}
      footer={footer}
      maxWidth={1100}
      className="qv-song-editor"
    >
      <div className="qv-song-editor-body">
        <div className="qv-song-editor-form">
          {!working.id && (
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
          )}
          <div className="qv-songs-fields">
            <Field
              label={t('songs.editor.title')}
              placeholder={t('songs.editor.titlePh')}
              value={working.title}
              onChange={(title) => edit({ title })}
            />
            <Field
              label={t('songs.editor.author')}
              placeholder={t('songs.editor.authorPh')}
              value={working.author ?? ''}
              onChange={(author) => edit({ author })}
            />
            <Field
              label={t('songs.editor.key')}
              placeholder={t('songs.editor.keyPh')}
              value={working.key ?? ''}
              onChange={(key) => edit({ key })}
            />
          </div>
          <details>
            <summary>{t('songs.editor.publishing')}</summary>
            <div className="qv-songs-fields">
              <Field
                label={t('songs.editor.copyright')}
                placeholder={t('songs.editor.copyrightPh')}
                value={working.copyright ?? ''}
                onChange={(copyright) => edit({ copyright })}
              />
              <Field
                label={t('songs.editor.ccli')}
                placeholder={t('songs.editor.ccliPh')}
                value={working.ccli ?? ''}
                onChange={(ccli) => edit({ ccli })}
              />
            </div>
          </details>
          <h3>{t('songs.editor.sections')}</h3>
          <p className="qv-lib-muted">
            {t('songs.editor.sectionCount', {
              sections: sections.length,
              pages: pageCount,
              where: t(style === 'FullSlide' ? 'songs.editor.atFull' : 'songs.editor.atLower'),
            })}
          </p>
          <datalist id="qv-song-labels">
            {LABEL_SUGGESTIONS.map((label) => (
              <option key={label} value={label} />
            ))}
          </datalist>
          <ol className="qv-song-sections">
            {sections.map((section, at) => {
              const id = section.id ?? String(at);
              const open = !folded.has(id);
              const put = (patch: Partial<LyricSection>) =>
                editSections(sections.map((known, where) => (where === at ? { ...known, ...patch } : known)));
              return (
                <li key={id} className="qv-lib-box" data-testid="editor-section">
                  <div className="qv-lib-row">
                    <IconButton
                      icon={open ? 'chevronUp' : 'chevronDown'}
                      label={t(open ? 'songs.editor.collapse' : 'songs.editor.expand')}
                      onClick={() =>
                        setFolded((now) => {
                          const next = new Set(now);
                          if (open) next.add(id);
                          else next.delete(id);
                          return next;
                        })
                      }
                    />
                    <input
                      className="qv-input"
                      aria-label={t('songs.editor.sectionLabel')}
                      list="qv-song-labels"
                      value={section.label}
                      onChange={(event) => put({ label: event.target.value })}
                    />
                    <span className="qv-lib-muted">{t('songs.editor.lineCount', { count: section.lines.length })}</span>
                    <IconButton
                      icon="chevronUp"
                      label={t('songs.editor.moveUp')}
                      disabled={at === 0}
                      onClick={() => editSections(swap(sections, at, at - 1))}
                    />
                    <IconButton
                      icon="chevronDown"
                      label={t('songs.editor.moveDown')}
                      disabled={at === sections.length - 1}
                      onClick={() => editSections(swap(sections, at, at + 1))}
                    />
                    <IconButton
                      icon="layers"
                      label={t('songs.editor.duplicate')}
                      onClick={() => {
                        const next = [...sections];
                        next.splice(at + 1, 0, {
                          id: newUuid(),
                          label: `${section.label} (copy)`,
                          lines: [...section.lines],
                        });
                        editSections(next);
                      }}
                    />
                    <IconButton
                      icon="trash"
                      label={t('songs.editor.deleteSection')}
                      onClick={() => deleteSection(at)}
                    />
                  </div>
                  {open && (
                    <LinesBox
                      label={`${section.label} · ${t('songs.editor.linesPh')}`}
                      placeholder={t('songs.editor.linesPh')}
                      lines={section.lines}
                      onLines={(lines) => put({ lines })}
                    />
                  )}
                </li>
              );
            })}
          </ol>
          {deleted && (
            <p className="qv-lib-row qv-song-undo" role="status" data-testid="section-deleted">
              <span>{t('songs.editor.sectionDeleted', { label: deleted.label || t('songs.runner.lyrics') })}</span>
              <Button size="sm" variant="ghost" onClick={undoDelete} autoFocus>
                {t('songs.editor.undoDelete')}
              </Button>
            </p>
          )}
          <Button
            size="sm"
            variant="ghost"
            onClick={() => editSections([...sections, { id: newUuid(), label: nextVerseLabel(sections), lines: [''] }])}
          >
            {t('songs.editor.addSection')}
          </Button>
          <details open={advanced} onToggle={(event) => setAdvanced((event.target as HTMLDetailsElement).open)}>
            <summary>
              {t('songs.editor.advanced')} <span className="qv-lib-muted">{t('songs.editor.advancedHint')}</span>
            </summary>
            <h4>{t('songs.editor.arrangement')}</h4>
            <div className="qv-lib-row qv-songs-wrap">
              {sections.map((section, at) => (
                <Button
                  key={section.id ?? at}
                  size="xs"
                  variant="ghost"
                  aria-label={t('songs.editor.addStep', { label: section.label })}
                  onClick={() => editSteps([...steps, { section_id: section.id as string }])}
                >
                  + {section.label}
                </Button>
              ))}
              <Button
                size="xs"
                variant="ghost"
                disabled={sections.length === 0}
                onClick={() => editSteps(sections.map((section) => ({ section_id: section.id as string })))}
              >
                {t('songs.editor.resetOrder')}
              </Button>
              <Button size="xs" variant="ghost" disabled={steps.length === 0} onClick={() => editSteps([])}>
                {t('songs.editor.clearOrder')}
              </Button>
            </div>
            {steps.length === 0 ? (
              <p className="qv-lib-muted">{t('songs.editor.naturalOrder')}</p>
            ) : (
              <ol className="qv-song-steps" data-testid="editor-steps">
                {steps.map((step, at) => (
                  <li key={`${step.section_id}:${at}`} className="qv-lib-row">
                    <span>
                      {at + 1}.{' '}
                      {sections.find((section) => section.id === step.section_id)?.label ??
                        t('songs.editor.missingSection')}
                    </span>
                    <IconButton
                      icon="chevronUp"
                      label={t('songs.editor.stepUp')}
                      disabled={at === 0}
                      onClick={() => editSteps(swap(steps, at, at - 1))}
                    />
                    <IconButton
                      icon="chevronDown"
                      label={t('songs.editor.stepDown')}
                      disabled={at === steps.length - 1}
                      onClick={() => editSteps(swap(steps, at, at + 1))}
                    />
                    <IconButton
                      icon="layers"
                      label={t('songs.editor.stepDuplicate')}
                      onClick={() => {
                        const next = [...steps];
                        next.splice(at + 1, 0, { ...step });
                        editSteps(next);
                      }}
                    />
                    <IconButton
                      icon="trash"
                      label={t('songs.editor.stepRemove')}
                      onClick={() => editSteps(steps.filter((_, where) => where !== at))}
                    />
                  </li>
                ))}
              </ol>
            )}
            <h4>{t('songs.editor.displayDefaults')}</h4>
            <div className="qv-songs-fields">
              <label>
                <span>{t('songs.editor.outputMode')}</span>
                <select className="qv-input" value={style} onChange={(event) => edit({ style: event.target.value })}>
                  <option value="LowerThird">{t('songs.use.lyricsOverlay')}</option>
                  <option value="FullSlide">{t('songs.use.fullScreen')}</option>
                </select>
              </label>
              <label>
                <span>{t('songs.editor.font')}</span>
                <FontList
                  className="qv-songs-font"
                  label={t('songs.editor.font')}
                  value={working.font ?? ''}
                  families={availableFonts}
                  emptyLabel={t('songs.editor.themeDefault')}
                  onChange={(font) => edit({ font: font || null })}
                />
              </label>
              <label>
                <span>{t('songs.editor.fontSize')}</span>
                <input
                  className="qv-input"
                  type="number"
                  min={1}
                  step={1}
                  value={working.font_size ?? store.fontSize ?? ''}
                  onChange={(event) => {
                    const size = Number(event.target.value);
                    edit({ font_size: event.target.value === '' || !(size >= 1) ? null : size });
                  }}
                />
              </label>
              <label>
                <span>{t('songs.editor.fontWeight')}</span>
                <select
                  className="qv-input"
                  value={working.font_weight ?? ''}
                  onChange={(event) => edit({ font_weight: event.target.value || null })}
                >
                  {WEIGHTS.map(([value, key]) => (
                    <option key={value} value={value}>
                      {t(key)}
                    </option>
                  ))}
                </select>
              </label>
              <label>
                <span>{t('songs.editor.color')}</span>
                <input
                  type="color"
                  value={working.color ?? '#ffffff'}
                  onChange={(event) => edit({ color: event.target.value })}
                />
              </label>
              <label>
                <span>{t('songs.editor.template')}</span>
                <select
                  className="qv-input"
                  value={working.lt_template_id ?? ''}
                  onChange={(event) => edit({ lt_template_id: event.target.value || null })}
                >
                  <option value="">{t('songs.editor.inheritTemplate')}</option>
                  {store.saved.map((saved) => (
                    <option key={saved.id} value={saved.id}>
                      {saved.name}
                    </option>
                  ))}
                </select>
              </label>
            </div>
            <p className="qv-lib-muted">{t('songs.editor.templateHint')}</p>
            <h4>{t('songs.editor.background')}</h4>
            <p className="qv-lib-muted">
              {t('songs.editor.backgroundNote')} {t('songs.editor.backgroundInherit')}
            </p>
            <BackgroundEditor
              label={t('songs.editor.background')}
              value={working.background}
              onChange={(background) => edit({ background })}
              media={store.media}
              onUpload={() => uploadMedia({ importing: t('media.importing'), added: t('media.added') })}
            />
          </details>
          {check.messages.length > 0 && (
            <ul className="qv-song-checks" role="status">
              {check.messages.map((message) => (
                <li key={message}>{ruleSentence(message, t)}</li>
              ))}
            </ul>
          )}
        </div>
        <aside className="qv-song-editor-preview">
          <ChoiceGroup<'full' | 'overlay'>
            className="qv-songs-filter"
            buttonClassName="qv-lib-chip"
            label={t('songs.runner.mode')}
            current={previewMode}
            choices={[
              { value: 'full', label: t('songs.editor.previewFull') },
              { value: 'overlay', label: t('songs.editor.previewOverlay') },
            ]}
            onChoose={(value) => {
              setPreviewMode(value);
              setPreviewPage(0);
            }}
          />
          <span className="qv-lib-muted">
            {page
              ? t('songs.editor.previewPosition', {
                  label: page.sectionLabel || t('songs.runner.lyrics'),
                  page: shownPage + 1,
                  count: previewPages.length,
                })
              : t('songs.runner.noPages')}
          </span>
          <div className="qv-song-preview">
            {previewMode === 'full' ? (
              page ? (
                <FittedSongPage
                  page={
                    songDisplayItem(
                      { ...working, title: working.title || t('songs.editor.untitled') },
                      shownPage,
                      'FullSlide',
                      store.perDisplay,
                    ).data
                  }
                  labels={store.labels}
                  referenceHeight={store.referenceHeight}
                />
              ) : (
                <span className="qv-lib-muted">{t('songs.runner.noPreview')}</span>
              )
            ) : (
              <FittedLowerThird
                lowerThird={{
                  data: page
                    ? pageLowerThird(working, page, store.perDisplay)
                    : {
                        kind: 'Nameplate',
                        data: { name: working.title || t('songs.editor.untitled'), title: working.author ?? '' },
                      },
                  template,
                }}
                referenceHeight={store.referenceHeight ?? 1080}
                appDataDir={store.appDataDir}
              />
            )}
          </div>
          {!page && previewMode === 'overlay' && <span className="qv-lib-muted">{t('songs.runner.noPreview')}</span>}
          <div className="qv-lib-row">
            <Button size="sm" variant="ghost" disabled={shownPage === 0} onClick={() => setPreviewPage(shownPage - 1)}>
              {t('songs.editor.prev')}
            </Button>
            <Button
              size="sm"
              variant="ghost"
              disabled={shownPage >= previewPages.length - 1}
              onClick={() => setPreviewPage(shownPage + 1)}
            >
              {t('songs.editor.next')}
            </Button>
          </div>
          <p className="qv-lib-muted">{t('songs.editor.previewLocal')}</p>
        </aside>
      </div>
    </Modal>
  );
}

function Field({
  label,
  placeholder,
  value,
  onChange,
}: {
  label: string;
  placeholder: string;
  value: string;
  onChange(value: string): void;
}) {
  return (
    <label>
      <span>{label}</span>
      <input
        className="qv-input"
        placeholder={placeholder}
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}
