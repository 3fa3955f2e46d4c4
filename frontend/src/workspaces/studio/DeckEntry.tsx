// One deck of the presentation library: its thumbnail, name and age, the favourite
// star and the editor's door; drawn again only when its own deck or props change.
import { memo, type DragEvent } from 'react';
import type { CustomPresentation } from '../../generated/contract';
import { buildCustomSlideItem } from '../../slides/customSlideItem';
import { SlidePreview } from '../../views/audience/SlidePreview';
import type { PresentationSummary } from '../../store/backend';
import { setDragItem } from '../../store/drag';
import { Button } from '../../ui/components/Button';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { DeckView } from './studioLibrary';

export type Slides = CustomPresentation['slides'];

type Theme = CustomPresentation['theme'] | null;

interface DeckEntryProps {
  deck: PresentationSummary;
  selected: boolean;
  favorite: boolean;
  slides: Slides | undefined;
  theme: Theme;
  view: DeckView;
  appDataDir: string | null;
  /** How long ago the deck was saved, as shown. */
  updated: string;
  onSelect(id: string): void;
  onFavorite(id: string): void;
  onEdit(id: string): void;
}

/** The same deck summary: the list read again gives new objects for unchanged decks. */
const sameDeck = (a: PresentationSummary, b: PresentationSummary) =>
  a === b ||
  (a.id === b.id &&
    a.name === b.name &&
    a.slide_count === b.slide_count &&
    a.version === b.version &&
    a.updated_at === b.updated_at);

function sameEntry<P extends { deck: PresentationSummary }>(a: P, b: P): boolean {
  for (const key of Object.keys(a) as (keyof P)[]) {
    if (key === 'deck' ? !sameDeck(a.deck, b.deck) : !Object.is(a[key], b[key])) return false;
  }
  return true;
}

/** One deck of the list (a cell of the library's grid); a deck can be dragged to Up Next
 *  once its slides are known. */
export const DeckEntry = memo(function DeckEntry(card: DeckEntryProps) {
  const t = useT();
  const { deck, slides, theme, selected } = card;
  const draggable = Boolean(slides && slides.length > 0);
  const onDragStart = (event: DragEvent) => {
    if (slides && slides.length > 0) setDragItem(event, buildCustomSlideItem(deck, slides, 0, theme));
  };
  return (
    <div
      className={`qv-studio-deck${selected ? ' is-current' : ''}`}
      draggable={draggable}
      title={draggable ? t('studio.dragHint') : undefined}
      onDragStart={onDragStart}
    >
      <DeckCard {...card} />
    </div>
  );
}, sameEntry);

/** The entry's contents. */
const DeckCard = memo(function DeckCard({
  deck,
  selected,
  favorite,
  slides,
  theme,
  view,
  appDataDir,
  updated,
  onSelect,
  onFavorite,
  onEdit,
}: DeckEntryProps) {
  const t = useT();
  const favoriteLabel = t(favorite ? 'studio.favorite.remove' : 'studio.favorite.add');
  return (
    <>
      <button type="button" className="qv-studio-deck-open" aria-pressed={selected} onClick={() => onSelect(deck.id)}>
        {slides && slides.length > 0 ? (
          <SlidePreview
            slide={slides[0]}
            theme={theme}
            appDataDir={appDataDir}
            width={view === 'grid' ? 200 : 96}
            height={view === 'grid' ? 112 : 54}
          />
        ) : (
          <span className="qv-studio-thumb-empty">{deck.name}</span>
        )}
        <span className="qv-studio-deck-name">{deck.name}</span>
        {view === 'grid' && (
          <span className="qv-lib-muted">
            {t(deck.slide_count === 1 ? 'studio.slides.one' : 'studio.slides.many', { count: deck.slide_count })}
          </span>
        )}
        <span className="qv-lib-muted">{updated}</span>
      </button>
      <div className="qv-lib-row">
        <Button
          variant="bare"
          size="sm"
          aria-pressed={favorite}
          aria-label={favoriteLabel}
          title={favoriteLabel}
          onClick={() => onFavorite(deck.id)}
        >
          {favorite ? '★' : '☆'}
        </Button>
        <Button
          variant="ghost"
          size="sm"
          aria-label={`${t('studio.editLabel')}: ${deck.name}`}
          title={t('studio.editLabel')}
          onClick={() => onEdit(deck.id)}
        >
          {t('studio.edit')}
        </Button>
      </div>
    </>
  );
}, sameEntry);
