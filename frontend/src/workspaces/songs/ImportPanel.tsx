// The import panel: lyrics pasted or read from a file, parsed, reviewed (credits
// editable), then stored as a new song that opens in the runner.
import { useEffect, useRef, useState } from 'react';
import type { Song } from '../../generated/contract';
import { invokeShell, messageOf } from '../../store/backend';
import { parseLyrics, type LyricFormat, type ParseResult } from '../../songs/parseLyrics';
import { Button, IconButton } from '../../ui/components/Button';
import { chooseOneFile } from '../../ui/dialogs/chooseFile';
import { useT } from '../../ui/i18n/LocaleProvider';
import { hasChords, importSong, ruleSentence, type ImportCredits } from './songLibrary';

export const LYRIC_FILE_FILTER = { name: 'Lyrics', extensions: ['txt', 'cho', 'pro', 'chordpro', 'xml', 'json'] };

/** The text of a lyric file chosen in the shell's open dialog; null when none was chosen. */
export async function chooseLyricFile(title: string): Promise<string | null> {
  const path = await chooseOneFile(title, LYRIC_FILE_FILTER);
  if (path === null) return null;
  // The shell reads regular files only, up to its own bound.
  return invokeShell('plugin:fs|read_text_file', { path });
}

interface Review {
  detected: LyricFormat;
  result: ParseResult;
  credits: ImportCredits;
}

export function ImportPanel({ onClose, onImported }: { onClose(): void; onImported(song: Song): void }) {
  const t = useT();
  const [text, setText] = useState('');
  const [review, setReview] = useState<Review | null>(null);
  const [fileError, setFileError] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  const reviewBox = useRef<HTMLDivElement>(null);
  const reviewed = review !== null;
  // On a short screen the review opens below the fold; bring its start into view.
  useEffect(() => {
    if (reviewed) reviewBox.current?.scrollIntoView?.({ block: 'start', behavior: 'smooth' });
  }, [reviewed]);

  const openFile = async () => {
    setFileError(null);
    try {
      const read = await chooseLyricFile(t('songs.importPanel.openFile'));
      if (read !== null) {
        setText(read);
        setReview(null);
      }
    } catch (error) {
      setFileError(t('songs.importPanel.fileFailed', { message: messageOf(error) }));
    }
  };
  const reviewParse = () => {
    const { detected, result } = parseLyrics(text);
    setReview({
      detected,
      result,
      credits: {
        title: result.title,
        author: result.author ?? '',
        copyright: result.copyright ?? '',
        ccli: result.ccli ?? '',
        key: result.key ?? '',
      },
    });
  };
  const runImport = async () => {
    if (!review) return;
    setImporting(true);
    const song = await importSong(review.result.sections, review.credits, review.result.order);
    setImporting(false);
    if (song) onImported(song);
  };
  const credit = (field: keyof ImportCredits, label: string, placeholder?: string) =>
    review && (
      <label>
        <span>{label}</span>
        <input
          className="qv-input"
          placeholder={placeholder}
          value={review.credits[field]}
          onChange={(event) => setReview({ ...review, credits: { ...review.credits, [field]: event.target.value } })}
        />
      </label>
    );

  return (
    <section className="qv-lib-box qv-song-import" aria-label={t('songs.import')} data-testid="song-import">
      <header className="qv-lib-header">
        <div>
          <strong>{t('songs.import')}</strong>
          <p className="qv-lib-muted">{t('songs.importPanel.hint')}</p>
        </div>
        <IconButton icon="close" label={t('songs.importPanel.close')} onClick={onClose} />
      </header>
      <textarea
        aria-label={t('songs.importPanel.text')}
        rows={8}
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
      {hasChords(text) && <p className="qv-songs-note">{t('songs.importPanel.chords')}</p>}
      {fileError && <p role="alert">{fileError}</p>}
      <div className="qv-lib-row">
        <Button variant="ghost" icon="upload" onClick={() => void openFile()}>
          {t('songs.importPanel.openFile')}
        </Button>
        <Button disabled={text.trim() === ''} onClick={reviewParse}>
          {t('songs.importReview')}
        </Button>
      </div>
      {review && (
        <div className="qv-song-review" data-testid="import-review" ref={reviewBox}>
          {review.result.warnings.map((warning) => (
            <p key={warning} className="qv-songs-note" role="status">
              {ruleSentence(warning, t)}
            </p>
          ))}
          <div className="qv-songs-fields">
            {credit('title', t('songs.editor.title'))}
            {credit('author', t('songs.editor.author'))}
            {credit('key', t('songs.editor.key'), t('songs.editor.keyPh'))}
            {credit('copyright', t('songs.editor.copyright'))}
            {credit('ccli', t('songs.editor.ccli'))}
          </div>
          <p className="qv-lib-muted">
            {t('songs.importPanel.detected', { count: review.result.sections.length, format: review.detected })}
          </p>
          {review.result.order && (
            <p className="qv-lib-muted" data-testid="import-order">
              {t('songs.importPanel.order', {
                order: review.result.order.map((at) => review.result.sections[at]?.label ?? '').join(' · '),
              })}
            </p>
          )}
          <ul className="qv-songs-grid">
            {review.result.sections.map((section, at) => (
              <li key={at} className="qv-lib-card qv-song-card">
                <strong>{section.label || t('songs.importPanel.section', { number: at + 1 })}</strong>
                {section.lines.slice(0, 4).map((line, row) => (
                  <span key={row}>{line}</span>
                ))}
                {section.lines.length > 4 && (
                  <span className="qv-lib-muted">
                    {t('songs.importPanel.more', { count: section.lines.length - 4 })}
                  </span>
                )}
              </li>
            ))}
          </ul>
          <div className="qv-lib-row">
            <Button variant="ghost" onClick={() => setReview(null)}>
              {t('songs.editor.cancel')}
            </Button>
            <Button
              loading={importing}
              disabled={review.credits.title.trim() === '' || review.result.sections.length === 0}
              onClick={() => void runImport()}
            >
              {t('songs.import')}
            </Button>
          </div>
        </div>
      )}
    </section>
  );
}
