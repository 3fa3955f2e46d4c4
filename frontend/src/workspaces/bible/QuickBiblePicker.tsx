// The quick picker: a book (with completion) or a whole reference, then chapter
// and verse. Enter stages; a second Enter within the double-Enter time sends live.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { DisplayItem } from '../../store/backend';
import { useLocale, useT } from '../../ui/i18n/LocaleProvider';
import { passageReader, searchVerses } from './bibleApi';
import {
  bookSuggestions,
  referenceFromSearch,
  spaceChoosesBook,
  submitPassage,
  wholeReference,
  type PickerMessage,
  type WholeReference,
} from './pickerLogic';

export interface QuickBiblePickerProps {
  books: readonly string[];
  version: string;
  onStage(item: DisplayItem): void;
  onLive(item: DisplayItem): void;
  /** Focus the book field when the picker appears. */
  autoFocus?: boolean;
}

const FOCUS_DELAY_MS = 40;

export function QuickBiblePicker({ books, version, onStage, onLive, autoFocus }: QuickBiblePickerProps) {
  const t = useT();
  const { locale } = useLocale();
  const [bookText, setBookText] = useState('');
  const [book, setBook] = useState<string | null>(null);
  const [entry, setEntry] = useState('');
  const [message, setMessage] = useState<PickerMessage | null>(null);
  const [highlight, setHighlight] = useState(0);
  const lastSubmit = useRef(0);
  const bookField = useRef<HTMLInputElement>(null);
  const entryField = useRef<HTMLInputElement>(null);
  const timers = useRef<number[]>([]);
  const suggestions = book === null ? bookSuggestions(bookText, books, locale) : [];

  useEffect(() => () => timers.current.forEach((timer) => window.clearTimeout(timer)), []);
  // After a double Enter the book field replaces the chip; the next reference starts there.
  const focusBookOnShow = useRef(false);
  useEffect(() => {
    if (book !== null || !focusBookOnShow.current) return;
    focusBookOnShow.current = false;
    bookField.current?.focus();
  }, [book]);
  const later = (run: () => void) => timers.current.push(window.setTimeout(run, FOCUS_DELAY_MS));

  const choose = (chosen: string) => {
    // A new book is a new passage: an Enter on it is never the second of a double Enter.
    lastSubmit.current = 0;
    setBook(chosen);
    setBookText('');
    setMessage(null);
    setHighlight(0);
    // At once, so that what is typed right after the choice lands in the entry field.
    entryField.current?.focus();
  };

  const clearBook = () => {
    lastSubmit.current = 0;
    setBook(null);
    setEntry('');
    setMessage(null);
    setHighlight(0);
    later(() => bookField.current?.focus());
  };

  // Submissions run one after another, each with the time its key was pressed: a second Enter
  // pressed while the first one's verse is still being read is a double Enter too.
  const submitting = useRef<Promise<void>>(Promise.resolve());
  const submit = (chosen: string, text: string, fromReference: boolean) => {
    const pressedAt = Date.now();
    const run = submitting.current.then(() => submitPressed(chosen, text, fromReference, pressedAt));
    submitting.current = run.catch(() => {});
    return run;
  };

  const submitPressed = async (chosen: string, text: string, fromReference: boolean, pressedAt: number) => {
    const outcome = await submitPassage(chosen, text, pressedAt, lastSubmit.current, passageReader(version));
    lastSubmit.current = outcome.lastSubmit;
    if (outcome.kind === 'message') {
      if (outcome.failure !== undefined) console.error('QuickBiblePicker:', outcome.failure);
      setMessage(outcome.message);
      return;
    }
    setMessage(null);
    if (outcome.kind === 'live') {
      onLive(outcome.item);
      setBook(null);
      setBookText('');
      setEntry('');
      focusBookOnShow.current = true;
      return;
    }
    onStage(outcome.item);
    const selectEntry = () => {
      entryField.current?.focus();
      entryField.current?.select();
    };
    if (fromReference) {
      setEntry(text);
      later(selectEntry);
    } else {
      selectEntry();
    }
  };

  const submitWhole = async (reference: WholeReference) => {
    setBook(reference.book);
    setBookText('');
    setHighlight(0);
    await submit(reference.book, reference.entry, true);
  };

  /** A whole reference typed in one field: the listed books first, then the library's lookup. */
  const submitTyped = (typed: string) => {
    const reference = wholeReference(typed, books, locale);
    if (reference) {
      void submitWhole(reference);
      return;
    }
    if (typed.trim().length === 0) return;
    // Abbreviations ("jn 3 16", "1 Cor 13:4-7") and the book names of other
    // languages are read by the library's own reference lookup.
    const notFound = () => setMessage({ key: typed.includes(' ') ? 'picker.referenceHint' : 'picker.chooseBook' });
    searchVerses(typed.trim(), version).then(
      (answer) => {
        const found = referenceFromSearch(typed, answer);
        if (found) void submitWhole(found);
        else notFound();
      },
      (failure) => {
        console.error('QuickBiblePicker:', failure);
        notFound();
      },
    );
  };

  const onBookKey = (event: KeyboardEvent<HTMLInputElement>) => {
    const { key } = event;
    if (suggestions.length > 0 && (key === 'ArrowDown' || key === 'ArrowUp')) {
      event.preventDefault();
      setHighlight((index) => Math.max(0, Math.min(suggestions.length - 1, index + (key === 'ArrowDown' ? 1 : -1))));
      return;
    }
    // A space that continues a name ("1 " of "1 John", "Song " of "Song of Solomon") is typed, not a choice.
    const spaceChooses = key === ' ' && spaceChoosesBook(bookText, books);
    if (suggestions.length > 0 && (spaceChooses || key === 'Tab' || key === 'Enter')) {
      event.preventDefault();
      choose(suggestions[Math.min(highlight, suggestions.length - 1)]);
      return;
    }
    if (key === 'Enter') {
      event.preventDefault();
      submitTyped(bookText);
      return;
    }
    if (key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      setBookText('');
      setMessage(null);
      setHighlight(0);
    }
  };

  const onEntryKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && book !== null) {
      event.preventDefault();
      void submit(book, entry, false);
    } else if (event.key === 'Enter') {
      // No book chosen: the entry is read as a whole reference, or the picker says what it needs.
      event.preventDefault();
      if (entry.trim().length === 0) setMessage({ key: 'picker.chooseBook' });
      else submitTyped(entry);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      clearBook();
    }
  };

  const listId = 'qv-picker-suggestions';
  return (
    <div className="qv-picker" data-testid="quick-picker">
      <div className="qv-picker-fields">
        {book !== null ? (
          <span className="qv-picker-chip" data-testid="picker-chip">
            <span>{book}</span>
            <button type="button" aria-label={t('picker.removeBook')} onClick={clearBook}>
              ×
            </button>
          </span>
        ) : (
          <input
            ref={bookField}
            className="qv-picker-book"
            data-testid="picker-book"
            value={bookText}
            autoFocus={autoFocus}
            placeholder={t('picker.bookPlaceholder')}
            aria-label={t('picker.bookLabel')}
            role="combobox"
            aria-expanded={suggestions.length > 0}
            aria-controls={listId}
            aria-autocomplete="list"
            aria-activedescendant={suggestions.length > 0 ? `${listId}-${highlight}` : undefined}
            spellCheck={false}
            autoComplete="off"
            onChange={(event) => {
              setBookText(event.target.value);
              setHighlight(0);
              setMessage(null);
            }}
            onKeyDown={onBookKey}
          />
        )}
        <input
          ref={entryField}
          className="qv-picker-entry"
          data-testid="picker-entry"
          value={entry}
          placeholder={t('picker.entryPlaceholder')}
          aria-label={t('picker.entryLabel')}
          spellCheck={false}
          autoComplete="off"
          onChange={(event) => setEntry(event.target.value)}
          onKeyDown={onEntryKey}
        />
      </div>
      {suggestions.length > 0 && (
        <ul className="qv-picker-suggestions" id={listId} role="listbox" aria-label={t('picker.suggestions')}>
          {suggestions.map((name, index) => (
            <li
              key={name}
              id={`${listId}-${index}`}
              role="option"
              aria-selected={index === highlight}
              className={index === highlight ? 'is-highlighted' : undefined}
              onMouseDown={(event) => {
                event.preventDefault();
                choose(name);
              }}
            >
              {name}
            </li>
          ))}
        </ul>
      )}
      {message ? (
        <p className="qv-picker-hint is-error" role="alert" data-testid="picker-message">
          {t(message.key, message.values)}
        </p>
      ) : (
        <p className="qv-picker-hint">{t(book !== null ? 'picker.hintBook' : 'picker.hintNone')}</p>
      )}
    </div>
  );
}
