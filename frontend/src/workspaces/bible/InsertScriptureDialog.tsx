// The Insert Scripture dialog of the slide editor: a translation row, the quick
// picker (Enter picks the passage) or a text search over the current translation.
import { useState, type FormEvent } from 'react';
import type { Verse } from '../../generated/contract';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import { searchVerses } from './bibleApi';
import { QuickBiblePicker } from './QuickBiblePicker';
import { verseOf } from './readerLogic';
import { enabledVersions } from '../settings/bible/versionsLogic';
import './bible.css';

export interface InsertScriptureDialogProps {
  onSelect(verse: Verse): void;
  onClose(): void;
}

export function InsertScriptureDialog({ onSelect, onClose }: InsertScriptureDialogProps) {
  const t = useT();
  const { books, version, available, settings } = useConsoleShallow((state) => ({
    books: state.books,
    version: state.bibleVersion,
    available: state.availableVersions,
    settings: state.settings,
  }));
  const [mode, setMode] = useState<'quick' | 'semantic'>('quick');
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<Verse[]>([]);
  const [error, setError] = useState<string | null>(null);
  const disabled = settings.disabled_bible_versions ?? [];
  const pick = (item: Parameters<typeof verseOf>[0]) => {
    const verse = verseOf(item);
    if (verse) onSelect(verse);
  };

  const search = async (event: FormEvent) => {
    event.preventDefault();
    if (query.trim().length === 0) return;
    setError(null);
    try {
      const answer = await searchVerses(query, version);
      setResults(Array.isArray(answer?.results) ? answer.results : []);
    } catch (failure) {
      console.error('Insert Scripture search failed:', failure);
      const message = failure instanceof Error ? failure.message : failure ? String(failure) : 'Unknown error';
      setError(t('insert.failed', { error: message }));
    }
  };

  return (
    <Modal open onClose={onClose} title={t('insert.title')} maxWidth={680}>
      <div className="qv-insert" data-testid="insert-scripture">
        <div className="qv-insert-row" role="group" aria-label={t('bible.translation')}>
          {enabledVersions(available, disabled).map((code) => (
            <Button
              key={code}
              size="sm"
              variant={code === version ? 'stage' : 'ghost'}
              aria-pressed={code === version}
              onClick={() => consoleStore.getState().setBibleVersion(code)}
            >
              {code}
            </Button>
          ))}
        </div>
        <div className="qv-insert-row" role="tablist">
          {(['quick', 'semantic'] as const).map((name) => (
            <Button
              key={name}
              size="sm"
              role="tab"
              aria-selected={mode === name}
              variant={mode === name ? 'primary' : 'ghost'}
              onClick={() => setMode(name)}
            >
              {t(name === 'quick' ? 'insert.quick' : 'insert.semantic')}
            </Button>
          ))}
        </div>
        {mode === 'quick' ? (
          <>
            <QuickBiblePicker books={books} version={version} onStage={pick} onLive={pick} autoFocus />
            <p className="qv-bible-muted">{t('insert.quickBody')}</p>
          </>
        ) : (
          <>
            <form className="qv-insert-search" onSubmit={(event) => void search(event)}>
              <input
                autoFocus
                value={query}
                placeholder={t('insert.searchPlaceholder')}
                aria-label={t('insert.searchPlaceholder')}
                onChange={(event) => setQuery(event.target.value)}
              />
              <Button type="submit" size="md">
                {t('insert.search')}
              </Button>
            </form>
            {error && (
              <p className="qv-insert-error" role="alert">
                {error}
              </p>
            )}
            <div className="qv-insert-results slim-scroll">
              {results.map((verse) => (
                <button
                  key={`${verse.book}-${verse.chapter}-${verse.verse}-${verse.version}`}
                  type="button"
                  className="qv-insert-result"
                  onClick={() => onSelect(verse)}
                >
                  <strong>
                    {verse.book} {verse.chapter}:{verse.verse} {verse.version}
                  </strong>
                  <span>{verse.text}</span>
                </button>
              ))}
              {query.trim() !== '' && results.length === 0 && !error && (
                <p className="qv-bible-muted">{t('insert.noResults')}</p>
              )}
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}
