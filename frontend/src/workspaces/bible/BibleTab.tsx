// The Scripture workspace: the quick picker and the manual selection side by
// side, the chapter reader below them, and on wide windows a second column with
// Up Next (until the live canvas shows its own) and the live scripture
// assistant's section. Stage and go live run through the console's action door.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Verse } from '../../generated/contract';
import { runAction } from '../../shell/actions';
import { shortcutOf } from '../../shell/keyTable';
import { addToSchedule, removeScheduleEntry } from '../../shell/liveActions';
import { applyScene } from '../../shell/sceneActions';
import { UpNextList } from '../../live/canvas/UpNextList';
import { messageOf, type DisplayItem } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { Icon } from '../../ui/components/icons';
import { useT } from '../../ui/i18n/LocaleProvider';
import { AssistantSection } from '../assistant/AssistantSection';
import { getVerse } from './bibleApi';
import { ChapterReader } from './ChapterReader';
import { openedByOperator } from '../openFocus';
import { selectedVerseItem } from './planCandidate';
import { QuickBiblePicker } from './QuickBiblePicker';
import { SELECTION_GUARD_MS, verseItem, verseOf, type OpenChapter } from './readerLogic';
import './bible.css';

export interface BibleTabProps {
  id?: string;
  onStage?(item: DisplayItem): unknown;
  onLive?(item: DisplayItem): unknown;
}

const stageThroughDoor = (item: DisplayItem) => runAction('stageItem', 'button', item);
const liveThroughDoor = (item: DisplayItem) => runAction('sendItemLive', 'button', item);

export default function BibleTab({ onStage = stageThroughDoor, onLive = liveThroughDoor }: BibleTabProps) {
  const t = useT();
  // Opened with F1 or the rail: the next keys type a reference. Read once, at opening.
  const [focusPicker] = useState(() => openedByOperator('bible'));
  const bible = useConsoleShallow((state) => ({
    books: state.books,
    chapters: state.chapters,
    verses: state.verses,
    version: state.bibleVersion,
    selectedBook: state.selectedBook,
    selectedChapter: state.selectedChapter,
    selectedVerse: state.selectedVerse,
    liveItem: state.liveItem,
  }));
  const [open, setOpen] = useState<OpenChapter | null>(null);
  const [assistantOpen, setAssistantOpen] = useState(false);
  const guard = useRef<number | null>(null);
  const lastFollowed = useRef<string | null>(null);

  /** Changes the store's selection without the reader reopening from it. */
  const selectGuarded = useCallback((book: string, chapter: number, verse: number) => {
    if (guard.current !== null) window.clearTimeout(guard.current);
    guard.current = window.setTimeout(() => (guard.current = null), SELECTION_GUARD_MS);
    consoleStore.getState().selectReference(book, chapter, verse);
  }, []);
  useEffect(() => () => void (guard.current !== null && window.clearTimeout(guard.current)), []);

  // The manual selection opens its chapter.
  useEffect(() => {
    if (guard.current !== null) return;
    if (bible.selectedBook && bible.selectedChapter > 0) {
      setOpen({ book: bible.selectedBook, chapter: bible.selectedChapter, version: bible.version });
    }
  }, [bible.selectedBook, bible.selectedChapter, bible.version]);

  // The reader follows the live verse, wherever it was sent live from.
  useEffect(() => {
    const verse = verseOf(bible.liveItem);
    if (!verse) {
      if (bible.liveItem === null) lastFollowed.current = null;
      return;
    }
    const version = verse.version || consoleStore.getState().bibleVersion;
    const key = `${verse.book}|${verse.chapter}|${verse.verse}|${version}`;
    if (key === lastFollowed.current) return;
    lastFollowed.current = key;
    const state = consoleStore.getState();
    if (
      state.selectedBook !== verse.book ||
      state.selectedChapter !== verse.chapter ||
      state.selectedVerse !== verse.verse
    ) {
      selectGuarded(verse.book, verse.chapter, verse.verse);
    }
    setOpen((current) =>
      current && current.book === verse.book && current.chapter === verse.chapter && current.version === version
        ? current
        : { book: verse.book, chapter: verse.chapter, version },
    );
  }, [bible.liveItem, selectGuarded]);

  // The button under the manual selection adds that selection, whatever is staged; the P key
  // adds the staged passage first.
  const addSelectionToPlan = async () => {
    let item: DisplayItem | null;
    try {
      item = await selectedVerseItem(consoleStore.getState());
    } catch (error) {
      consoleStore.getState().setBackendError(`Add to plan failed: ${messageOf(error)}`);
      return;
    }
    if (item) await runAction('addToPlan', 'button', item);
  };

  const fromSelection = async (live: boolean) => {
    const {
      selectedBook: book,
      selectedChapter: chapter,
      selectedVerse: verse,
      bibleVersion: version,
    } = consoleStore.getState();
    try {
      const found = await getVerse(book, chapter, Math.max(1, verse), version);
      if (!found) return;
      const item = verseItem(found);
      await onStage(item);
      if (live) await onLive(item);
    } catch (error) {
      console.error(live ? 'handleSendLivePicker:' : 'handleDisplaySelection:', error);
    }
  };

  return (
    <div className="qv-bible" data-workspace="bible">
      <div className="qv-bible-main">
        <div className="qv-bible-top">
          <section className="qv-panel qv-bible-card" aria-labelledby="qv-bible-picker-title">
            <header className="qv-bible-card-head">
              <h2 id="qv-bible-picker-title">{t('bible.quickPicker')}</h2>
              <p>{t('bible.quickPickerHint')}</p>
            </header>
            <QuickBiblePicker
              books={bible.books}
              version={bible.version}
              onStage={onStage}
              onLive={onLive}
              autoFocus={focusPicker}
            />
          </section>
          <section className="qv-panel qv-bible-card" aria-labelledby="qv-bible-manual-title">
            <header className="qv-bible-card-head">
              <h2 id="qv-bible-manual-title">{t('bible.manual')}</h2>
              <p>{t('bible.manualHint')}</p>
            </header>
            <div className="qv-bible-selects">
              <select
                aria-label={t('bible.book')}
                data-testid="manual-book"
                value={bible.selectedBook}
                onChange={(event) => consoleStore.getState().selectBook(event.target.value)}
              >
                <option value="">{t('bible.book')}</option>
                {bible.books.map((book) => (
                  <option key={book} value={book}>
                    {book}
                  </option>
                ))}
              </select>
              <select
                aria-label={t('bible.chapterN', { n: '' }).trim()}
                data-testid="manual-chapter"
                value={bible.selectedChapter}
                onChange={(event) => consoleStore.getState().selectChapter(Number(event.target.value))}
              >
                {bible.chapters.map((chapter) => (
                  <option key={chapter} value={chapter}>
                    {t('bible.chapterN', { n: chapter })}
                  </option>
                ))}
              </select>
              <select
                aria-label={t('bible.verseN', { n: '' }).trim()}
                data-testid="manual-verse"
                value={bible.selectedVerse}
                onChange={(event) => consoleStore.getState().selectVerse(Number(event.target.value))}
              >
                {bible.verses.map((verse) => (
                  <option key={verse} value={verse}>
                    {t('bible.verseN', { n: verse })}
                  </option>
                ))}
              </select>
            </div>
            <div className="qv-bible-actions">
              <Button
                variant="stage-outline"
                size="sm"
                disabled={!bible.selectedBook}
                onClick={() => void fromSelection(false)}
              >
                {t('bible.stage')}
              </Button>
              <Button variant="live" size="sm" disabled={!bible.selectedBook} onClick={() => void fromSelection(true)}>
                {t('bible.goLive')}
              </Button>
              <Button
                variant="ghost"
                size="sm"
                icon="calendar"
                data-testid="bible-add-to-plan"
                disabled={!bible.selectedBook}
                title={`${t('key.addToPlan')} (${shortcutOf('addToPlan')})`}
                onClick={() => void addSelectionToPlan()}
              >
                {t('bible.addToPlan')}
              </Button>
            </div>
          </section>
        </div>
        <ChapterReader open={open} onOpen={setOpen} selectGuarded={selectGuarded} onStage={onStage} onLive={onLive} />
      </div>
      <aside className="qv-bible-side">
        <UpNextList
          className="qv-bible-upnext"
          fill
          onStage={(item) => void onStage(item)}
          onAddToSchedule={(item) => void addToSchedule(item)}
          onApplyScene={(sceneId) => void applyScene(sceneId)}
          onRemoveFromSchedule={(entryId) => void removeScheduleEntry(entryId)}
        />
        <section className="qv-panel qv-bible-card">
          <button
            type="button"
            className="qv-bible-collapse"
            aria-expanded={assistantOpen}
            onClick={() => setAssistantOpen((value) => !value)}
          >
            <Icon name={assistantOpen ? 'chevronDown' : 'chevronRight'} size={14} />
            <span>{t('bible.assistant')}</span>
          </button>
          {assistantOpen && <AssistantSection />}
        </section>
      </aside>
    </div>
  );
}

export type { Verse };
