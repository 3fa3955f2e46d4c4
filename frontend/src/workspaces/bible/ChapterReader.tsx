// The chapter reader: the open chapter's verses with the staged, live and
// selected rows marked; Up/Down move the selection (stepping into the next or
// previous chapter at its ends), Enter stages, a second Enter within 800 ms
// sends live.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { Verse } from '../../generated/contract';
import type { DisplayItem } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { setDragItem } from '../../store/drag';
import { Button } from '../../ui/components/Button';
import { Icon } from '../../ui/components/icons';
import { useT } from '../../ui/i18n/LocaleProvider';
import { getChapter, getNextVerse, getPrevVerse } from './bibleApi';
import {
  arrowTarget,
  COPIED_MS,
  enterOnRow,
  FONT_SIZE_KEY,
  inChapter,
  itemHoldsRow,
  nextBase,
  readFontSize,
  referenceText,
  stepFontSize,
  verseItem,
  type LastEnter,
  type OpenChapter,
} from './readerLogic';
import { useClippedScroll } from './useClippedScroll';

export interface ChapterReaderProps {
  open: OpenChapter | null;
  onOpen(open: OpenChapter): void;
  selectGuarded(book: string, chapter: number, verse: number): void;
  onStage(item: DisplayItem): unknown;
  onLive(item: DisplayItem): unknown;
}

function storedFontSize(): number {
  try {
    return readFontSize(window.localStorage.getItem(FONT_SIZE_KEY));
  } catch {
    return readFontSize(null);
  }
}

const FIELD_TAGS = new Set(['BUTTON', 'A', 'INPUT', 'SELECT', 'TEXTAREA']);

export function ChapterReader({ open, onOpen, selectGuarded, onStage, onLive }: ChapterReaderProps) {
  const t = useT();
  const store = useConsoleShallow((state) => ({
    staged: state.stagedItem,
    live: state.liveItem,
    nextVerse: state.nextVerse,
    selectedBook: state.selectedBook,
    selectedChapter: state.selectedChapter,
    selectedVerse: state.selectedVerse,
  }));
  const [rows, setRows] = useState<Verse[]>([]);
  const [loading, setLoading] = useState(false);
  const [fontSize, setFontSize] = useState(storedFontSize);
  const [copied, setCopied] = useState<string | null>(null);
  const lastEnter = useRef<LastEnter | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const copyTimer = useRef<number | null>(null);
  const toast = (text: string) => consoleStore.getState().setToast(text);

  useEffect(() => () => void (copyTimer.current !== null && window.clearTimeout(copyTimer.current)), []);

  // Loading the open chapter; an answer for an older chapter is dropped.
  useEffect(() => {
    let current = true;
    if (!open) {
      setRows([]);
      return;
    }
    setLoading(true);
    getChapter(open.book, open.chapter, open.version)
      .then(
        (verses) => current && setRows(verses),
        (error) => current && console.error('Failed to load chapter:', error),
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [open]);

  // The live verse's row comes to the centre of the list.
  const liveInChapter = inChapter(store.live, open);
  useEffect(() => {
    if (!liveInChapter) return;
    const frame = requestAnimationFrame(() => {
      const row = list.current?.querySelector<HTMLElement>(`[data-verse="${liveInChapter.verse}"]`);
      row?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
    });
    return () => cancelAnimationFrame(frame);
  }, [liveInChapter?.verse, liveInChapter?.chapter, liveInChapter?.book, rows]); // eslint-disable-line react-hooks/exhaustive-deps

  const { thumb, placeThumb, onWheel } = useClippedScroll(list);

  const selectedIndex =
    open && store.selectedBook === open.book && store.selectedChapter === open.chapter
      ? rows.findIndex((row) => row.verse === store.selectedVerse)
      : -1;

  const selectRow = (row: Verse) => {
    selectGuarded(row.book, row.chapter, row.verse);
    list.current?.focus({ preventScroll: true });
  };

  const scrollToVerse = (verse: number) =>
    requestAnimationFrame(() =>
      list.current?.querySelector<HTMLElement>(`[data-verse="${verse}"]`)?.scrollIntoView?.({ block: 'nearest' }),
    );

  /** Past the chapter's first or last row: the verse before or after it, in the chapter it lies in. */
  const stepAcross = async (step: 1 | -1) => {
    if (!open || rows.length === 0) return;
    const from = step === 1 ? rows[rows.length - 1] : rows[0];
    try {
      const target = await (step === 1 ? getNextVerse : getPrevVerse)(
        open.book,
        from.chapter,
        from.verse,
        open.version,
      );
      if (!target) return;
      selectGuarded(target.book, target.chapter, target.verse);
      onOpen({ book: target.book, chapter: target.chapter, version: open.version });
    } catch (error) {
      console.error('Step across chapters:', error);
    }
  };

  useEffect(() => {
    if (selectedIndex >= 0) scrollToVerse(rows[selectedIndex].verse);
  }, [rows]); // eslint-disable-line react-hooks/exhaustive-deps

  const onListKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (rows.length === 0) return;
    const target = event.target as HTMLElement;
    if (event.key === 'Enter') {
      if (target !== list.current && FIELD_TAGS.has(target.tagName)) return;
      event.preventDefault();
      const row = rows[selectedIndex] ?? rows[0];
      const now = Date.now();
      const item = verseItem(row);
      if (enterOnRow(lastEnter.current, row.verse, now) === 'live') {
        lastEnter.current = null;
        void onLive(item);
      } else {
        lastEnter.current = { at: now, verse: row.verse };
        if (selectedIndex < 0) selectGuarded(row.book, row.chapter, row.verse);
        void onStage(item);
      }
      list.current?.focus({ preventScroll: true });
      return;
    }
    // Ctrl+C copies the selected verse, as the row's copy button does.
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'c' && selectedIndex >= 0) {
      if (window.getSelection()?.toString()) return;
      event.preventDefault();
      void copy(rows[selectedIndex]);
      return;
    }
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      lastEnter.current = null;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      const index = arrowTarget(selectedIndex, rows.length, step);
      list.current?.focus({ preventScroll: true });
      if (index === null) {
        void stepAcross(step);
        return;
      }
      selectGuarded(rows[index].book, rows[index].chapter, rows[index].verse);
      scrollToVerse(rows[index].verse);
    }
  };

  const stepChapter = async (step: 1 | -1) => {
    if (!open) return;
    const chapter = open.chapter + step;
    if (chapter < 1) return;
    try {
      const verses = await getChapter(open.book, chapter, open.version);
      if (verses.length === 0) {
        toast(t('bible.noChapter', { n: chapter, book: open.book }));
        return;
      }
      selectGuarded(open.book, chapter, verses[0].verse);
      onOpen({ ...open, chapter });
    } catch {
      toast(t('bible.chapterFailed', { n: chapter }));
    }
  };

  const next = async (live: boolean) => {
    if (!open) return;
    const base = nextBase(live, store.staged, store.live, open, rows);
    if (!base) return;
    try {
      const verse = await getNextVerse(open.book, base.chapter, base.verse_end ?? base.verse, open.version);
      if (!verse) {
        toast(t('bible.noNextVerse'));
        return;
      }
      if (live) {
        void onLive(verseItem(verse));
      } else {
        void onStage(verseItem(verse));
        lastEnter.current = null;
        list.current?.focus({ preventScroll: true });
      }
    } catch (error) {
      console.error(live ? 'Go live next verse:' : 'Stage next verse:', error);
    }
  };

  const changeSize = (step: 1 | -1) => {
    const size = stepFontSize(fontSize, step);
    setFontSize(size);
    try {
      window.localStorage.setItem(FONT_SIZE_KEY, String(size));
    } catch {
      // A window without storage keeps the size for this session only.
    }
  };

  const copy = async (row: Verse) => {
    const key = `${row.book}|${row.chapter}|${row.verse}|${row.version}`;
    try {
      await navigator.clipboard.writeText(`${referenceText(row)} (${row.version}) ${row.text}`);
      setCopied(key);
      if (copyTimer.current !== null) window.clearTimeout(copyTimer.current);
      copyTimer.current = window.setTimeout(() => setCopied(null), COPIED_MS);
    } catch {
      toast(t('bible.copyFailed'));
    }
  };

  const rowAction = (row: Verse, live: boolean) => {
    selectRow(row);
    lastEnter.current = null;
    void (live ? onLive : onStage)(verseItem(row));
  };

  return (
    <section className="qv-panel qv-bible-reader" aria-labelledby="qv-bible-reader-title">
      <header className="qv-bible-reader-head">
        <div className="qv-bible-reader-title">
          <h2 id="qv-bible-reader-title" data-testid="reader-title">
            {open ? `${open.book} ${open.chapter}` : t('bible.readerTitle')}
            {open && (
              <span className="qv-bible-reader-meta">
                {t('bible.readerMeta', { version: open.version, count: rows.length })}
              </span>
            )}
          </h2>
          <p>{open ? t('bible.readerKeys') : t('bible.readerSearchHint')}</p>
        </div>
        {open && (
          <div className="qv-bible-reader-tools">
            {/* Beside Up Next the toolbar is narrow: the chapter steps show their arrows only. */}
            <Button
              variant="ghost"
              size="sm"
              icon="chevronLeft"
              title={t('bible.prevChapter')}
              aria-label={t('bible.prevChapter')}
              onClick={() => void stepChapter(-1)}
            >
              <span className="qv-bible-tool-label">{t('bible.prevChapter')}</span>
            </Button>
            <Button
              variant="ghost"
              size="sm"
              title={t('bible.nextChapter')}
              aria-label={t('bible.nextChapter')}
              onClick={() => void stepChapter(1)}
            >
              <span className="qv-bible-tool-label">{t('bible.nextChapter')}</span>
              <Icon name="chevronRight" size={14} />
            </Button>
            <Button variant="stage-outline" size="sm" onClick={() => void next(false)}>
              {t('bible.stageNext')}
            </Button>
            <Button variant="live-outline" size="sm" onClick={() => void next(true)}>
              {t('bible.liveNext')}
            </Button>
            {store.nextVerse && (
              <Button
                variant="ghost"
                size="sm"
                data-testid="next-verse"
                onClick={() => store.nextVerse && void onStage(verseItem(store.nextVerse))}
              >
                {t('bible.nextRef', { ref: `${store.nextVerse.chapter}:${store.nextVerse.verse}` })}
              </Button>
            )}
            <SizeButtons onChange={changeSize} />
          </div>
        )}
      </header>
      {loading && (
        <p className="qv-bible-loading" role="status">
          {t('bible.loading')}
        </p>
      )}
      {!open ? (
        <p className="qv-bible-empty">{t('bible.readerEmpty')}</p>
      ) : (
        <div className="qv-bible-verses-frame">
          <div ref={thumb} className="qv-bible-verses-thumb" aria-hidden="true" />
          <div
            ref={list}
            className="qv-bible-verses"
            role="listbox"
            tabIndex={0}
            data-keyboard-scope="chapter"
            data-testid="chapter-verses"
            aria-label={t('bible.listLabel')}
            aria-activedescendant={selectedIndex >= 0 ? `qv-verse-${rows[selectedIndex].verse}` : undefined}
            onKeyDown={onListKey}
            onWheel={onWheel}
            onScroll={placeThumb}
          >
            {rows.map((row, index) => (
              <VerseRow
                key={row.verse}
                row={row}
                staged={itemHoldsRow(store.staged, row)}
                live={itemHoldsRow(store.live, row)}
                selected={index === selectedIndex}
                copied={copied === `${row.book}|${row.chapter}|${row.verse}|${row.version}`}
                fontSize={fontSize}
                onAction={rowAction}
                onCopy={copy}
              />
            ))}
          </div>
        </div>
      )}
    </section>
  );
}

/** One verse of the list: its number and text, the staged, live and selected marks, and its buttons. */
function VerseRow({
  row,
  staged,
  live,
  selected,
  copied,
  fontSize,
  onAction,
  onCopy,
}: {
  row: Verse;
  staged: boolean;
  live: boolean;
  selected: boolean;
  copied: boolean;
  fontSize: number;
  onAction(row: Verse, live: boolean): void;
  onCopy(row: Verse): Promise<void>;
}) {
  const t = useT();
  return (
    <div
      id={`qv-verse-${row.verse}`}
      data-verse={row.verse}
      role="option"
      aria-selected={selected}
      className={`qv-bible-verse${staged ? ' is-staged' : ''}${live ? ' is-live' : ''}${selected ? ' is-selected' : ''}`}
      title={t('bible.rowTitle')}
      draggable
      onDragStart={(event) => setDragItem(event, verseItem(row))}
      onClick={() => onAction(row, false)}
    >
      <span className="qv-bible-verse-number" style={{ fontSize: Math.max(10, fontSize - 1) }}>
        {row.verse}
      </span>
      <span className="qv-bible-verse-text" style={{ fontSize }}>
        {row.text}
      </span>
      <span className="qv-bible-verse-buttons" onClick={(event) => event.stopPropagation()}>
        <button type="button" tabIndex={-1} onClick={() => onAction(row, false)}>
          {t('bible.stage')}
        </button>
        {staged && (
          <button
            type="button"
            tabIndex={-1}
            className="is-live"
            title={t('bible.rowLiveTitle')}
            onClick={() => onAction(row, true)}
          >
            {t('bible.goLive')}
          </button>
        )}
        <button
          type="button"
          tabIndex={-1}
          aria-label={t('bible.copy')}
          title={t('bible.copy')}
          onClick={() => void onCopy(row)}
        >
          {copied ? <Icon name="check" size={13} /> : t('bible.copyShort')}
        </button>
      </span>
    </div>
  );
}

/** Smaller and larger verse text. */
function SizeButtons({ onChange }: { onChange(step: 1 | -1): void }) {
  const t = useT();
  return (
    <span className="qv-bible-size">
      <button type="button" title={t('bible.smaller')} aria-label={t('bible.smaller')} onClick={() => onChange(-1)}>
        A−
      </button>
      <button type="button" title={t('bible.larger')} aria-label={t('bible.larger')} onClick={() => onChange(1)}>
        A+
      </button>
    </span>
  );
}
