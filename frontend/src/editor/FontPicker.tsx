// The text toolbar's font picker: a button naming the chosen family (drawn in it) that
// opens a list with a search field. The list holds "— Inherit theme —" and the console's
// families, each drawn in its own face; typing narrows them, "No matches" says when
// nothing is left. Down arrow walks from the field into the list, Enter in the field takes
// the first family shown, Escape closes the list without reaching the editor (which would
// clear the selection the font is for).
import { useRef, useState, type KeyboardEvent } from 'react';
import { useT } from '../ui/i18n/LocaleProvider';

export const INHERIT_FONT = 'inherit';

/** The families whose name holds the query (trimmed, any case), in list order. */
export function matchingFonts(fonts: readonly string[], query: string): string[] {
  const wanted = query.trim().toLowerCase();
  return wanted === '' ? [...fonts] : fonts.filter((name) => name.toLowerCase().includes(wanted));
}

export function FontPicker({
  value,
  fonts,
  onChange,
}: {
  /** A family, or INHERIT_FONT for the theme's. */
  value: string;
  fonts: readonly string[];
  onChange(family: string): void;
}) {
  const t = useT();
  const menu = useRef<HTMLDetailsElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState('');
  const offered = [...new Set([...fonts, ...(value !== INHERIT_FONT ? [value] : [])])];
  const shown = matchingFonts(offered, query);
  const inheritShown = query.trim() === '';
  const inheritLabel = t('editor.tool.inheritFont');

  const close = () => {
    menu.current?.removeAttribute('open');
    setQuery('');
    menu.current?.querySelector('summary')?.focus();
  };
  const choose = (family: string) => {
    close();
    if (family !== value) onChange(family);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDetailsElement>) => {
    if (!menu.current?.open) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
      return;
    }
    if (event.key === 'Enter' && event.target === search.current) {
      event.preventDefault();
      event.stopPropagation();
      const first = shown[0] ?? (inheritShown ? INHERIT_FONT : undefined);
      if (first !== undefined) choose(first);
      return;
    }
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    const items = [...menu.current.querySelectorAll<HTMLElement>('[role=menuitemradio]')];
    event.preventDefault();
    event.stopPropagation();
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (at < 0) {
      items[event.key === 'ArrowDown' ? 0 : items.length - 1]!.focus();
    } else if (event.key === 'ArrowUp' && at === 0) {
      search.current?.focus();
    } else {
      items[Math.min(items.length - 1, at + (event.key === 'ArrowDown' ? 1 : -1))]!.focus();
    }
  };
  const entry = (family: string, label: string) => (
    <button
      key={family}
      type="button"
      role="menuitemradio"
      aria-checked={family === value}
      className={family === value ? 'is-current' : undefined}
      style={family === INHERIT_FONT ? undefined : { fontFamily: family }}
      onClick={() => choose(family)}
    >
      {label}
    </button>
  );

  return (
    <details
      className="qv-editor-menu qv-font-picker"
      ref={menu}
      onKeyDown={onKeyDown}
      onToggle={(event) => {
        if (event.currentTarget.open) search.current?.focus();
        else setQuery('');
      }}
    >
      <summary
        aria-label={`${t('editor.text.font')}: ${value === INHERIT_FONT ? inheritLabel : value}`}
        title={t('editor.text.font')}
        style={value === INHERIT_FONT ? undefined : { fontFamily: value }}
      >
        {value === INHERIT_FONT ? inheritLabel : value}
      </summary>
      <div className="qv-editor-menu-list qv-font-picker-list">
        <input
          ref={search}
          type="search"
          className="qv-input qv-font-picker-search"
          placeholder={t('editor.tool.searchFonts')}
          aria-label={t('editor.tool.searchFonts')}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        <div className="qv-font-picker-options slim-scroll" role="menu" aria-label={t('editor.text.font')}>
          {inheritShown ? entry(INHERIT_FONT, inheritLabel) : null}
          {shown.map((family) => entry(family, family))}
          {shown.length === 0 && !inheritShown ? (
            <p className="qv-font-picker-empty" role="status">
              {t('editor.tool.noFontMatches')}
            </p>
          ) : null}
        </div>
      </div>
    </details>
  );
}
