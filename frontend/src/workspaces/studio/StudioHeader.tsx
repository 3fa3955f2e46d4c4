// The presentation library's header (the counts, a new deck, the AI deck and the
// imports) and its filters (search, sort, grid or list).
import { Button, IconButton } from '../../ui/components/Button';
import { SearchInput } from '../../ui/components/SearchInput';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { DeckSort, LibraryPrefs } from './studioLibrary';
import type { ImportKind } from './useStudioImports';

export function StudioHeader({
  decks,
  totalSlides,
  creating,
  onNew,
  onAi,
  importing,
  imports,
}: {
  decks: number;
  totalSlides: number;
  creating: boolean;
  onNew(): void;
  onAi(): void;
  importing: ImportKind | null;
  /** Each import's start, in the order the buttons show them. */
  imports: ReadonlyArray<readonly [ImportKind, () => Promise<unknown>]>;
}) {
  const t = useT();
  return (
    <header className="qv-lib-header">
      <div>
        <h1 className="qv-lib-title">{t('studio.header.title')}</h1>
        <p className="qv-lib-muted">
          {t('studio.header.counts', {
            decks: t(decks === 1 ? 'studio.caption.one' : 'studio.caption.many', { count: decks }),
            slides: t(totalSlides === 1 ? 'studio.slides.one' : 'studio.slides.many', { count: totalSlides }),
          })}
        </p>
      </div>
      <div className="qv-lib-row">
        <Button loading={creating} onClick={onNew} data-testid="studio-new">
          {t('studio.new')}
        </Button>
        <Button variant="ghost" onClick={onAi} data-testid="studio-ai">
          {t('studio.ai.open')}
        </Button>
        {imports.map(([kind, start]) => (
          <Button
            key={kind}
            variant="ghost"
            loading={importing === kind}
            disabled={importing !== null}
            title={t(`studio.${kind}.tooltip`)}
            onClick={() => void start()}
            data-testid={`studio-${kind}`}
          >
            {t(`studio.${kind}.open`)}
          </Button>
        ))}
      </div>
    </header>
  );
}

export function LibraryFilters({
  query,
  onQuery,
  prefs,
  onPrefs,
}: {
  query: string;
  onQuery(query: string): void;
  prefs: LibraryPrefs;
  onPrefs(prefs: LibraryPrefs): void;
}) {
  const t = useT();
  return (
    <div className="qv-lib-row">
      <SearchInput
        className="qv-lib-search"
        value={query}
        onChange={(event) => onQuery(event.target.value)}
        placeholder={t('studio.search')}
        aria-label={t('studio.search')}
      />
      <select
        className="qv-input qv-studio-sort"
        aria-label={t('studio.sort.label')}
        value={prefs.sort}
        onChange={(event) => onPrefs({ ...prefs, sort: event.target.value as DeckSort })}
      >
        <option value="updated">{t('studio.sort.updated')}</option>
        <option value="name">{t('studio.sort.name')}</option>
        <option value="slides">{t('studio.sort.slides')}</option>
      </select>
      <IconButton
        icon="layers"
        label={t('studio.view.grid')}
        active={prefs.view === 'grid'}
        aria-pressed={prefs.view === 'grid'}
        onClick={() => onPrefs({ ...prefs, view: 'grid' })}
      />
      <IconButton
        icon="logs"
        label={t('studio.view.list')}
        active={prefs.view === 'list'}
        aria-pressed={prefs.view === 'list'}
        onClick={() => onPrefs({ ...prefs, view: 'list' })}
      />
    </div>
  );
}
