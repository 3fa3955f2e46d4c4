// The decks the presentation library holds whole: the first thumbnails read with the
// list, the selected deck read on choice, and a deck another window or the editor saved
// read again, while the selected deck's slides give way to a loading line or its failure.
import { useEffect, useRef, useState } from 'react';
import type { CustomPresentation } from '../../generated/contract';
import { openSlideEditor } from '../../editor/SlideEditorHost';
import type { PresentationSummary } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { useT } from '../../ui/i18n/LocaleProvider';
import { afterEditorSaved, decksToPreload, fetchDeck, preloadDecks } from './studioLibrary';

export function useStudioDecks(list: PresentationSummary[], changes: Record<string, number>) {
  const t = useT();
  const [loaded, setLoaded] = useState<Record<string, CustomPresentation>>({});
  const [loading, setLoading] = useState<string | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const selecting = useRef<string | null>(null);
  const loadedNow = useRef(loaded);
  loadedNow.current = loaded;
  const reloading = useRef(new Set<string>());
  const seenChanges = useRef(changes);

  // The first thumbnails load with the list; a load overtaken by a newer list is dropped.
  useEffect(() => {
    const ids = decksToPreload(list, loadedNow.current);
    if (ids.length === 0) return;
    let overtaken = false;
    const changesBefore = consoleStore.getState().studioDeckChanges;
    void preloadDecks(ids).then((read) => {
      // A deck another window saved meanwhile may have been read before that save.
      const changes = consoleStore.getState().studioDeckChanges;
      const decks = read.filter((deck) => changes[deck.id] === changesBefore[deck.id]);
      if (overtaken || decks.length === 0) return;
      for (const deck of decks) consoleStore.getState().setStudioSlides(deck.id, deck.slides);
      setLoaded((known) => ({ ...Object.fromEntries(decks.map((deck) => [deck.id, deck])), ...known }));
    });
    return () => {
      overtaken = true;
    };
  }, [list]);

  const keepLoaded = (deck: CustomPresentation) => setLoaded((known) => ({ ...known, [deck.id]: deck }));
  const forgetLoaded = (id: string) =>
    setLoaded((known) => {
      if (!Object.hasOwn(known, id)) return known;
      const rest = { ...known };
      delete rest[id];
      return rest;
    });
  const isSelected = (id: string) => consoleStore.getState().expandedStudioPresId === id;
  /** The selected deck's slides give way to the loading line until the deck is read again. */
  const startLoading = (id: string) => {
    selecting.current = id;
    setLoadError(null);
    setLoading(id);
  };
  /** A deck read again: kept, or, when it is still the one selected, its failure shown instead of its slides. */
  const settle = (id: string, deck: CustomPresentation | string, shown: boolean) => {
    if (typeof deck !== 'string') keepLoaded(deck);
    else if (shown && selecting.current === id) setLoadError(t('studio.details.loadFailed', { error: deck }));
    if (shown && selecting.current === id) setLoading(null);
  };

  const select = async (id: string) => {
    consoleStore.getState().setExpandedStudioPresId(id);
    setLoadError(null);
    if (loaded[id]) return;
    startLoading(id);
    settle(id, await fetchDeck(id), true);
  };

  /**
   * Another window saved the deck: the copy held here is old (its theme too), so it
   * goes and is read again; a read overtaken by a later save is read once more.
   */
  const reload = async (id: string) => {
    if (reloading.current.has(id)) return;
    const shown = isSelected(id);
    if (!shown && !Object.hasOwn(loadedNow.current, id)) return;
    reloading.current.add(id);
    forgetLoaded(id);
    if (shown) startLoading(id);
    const changeOf = () => consoleStore.getState().studioDeckChanges[id];
    let deck: CustomPresentation | string;
    for (;;) {
      const change = changeOf();
      deck = await fetchDeck(id, () => changeOf() === change);
      if (changeOf() === change) break;
    }
    reloading.current.delete(id);
    settle(id, deck, shown);
  };
  const reloadNow = useRef(reload);
  reloadNow.current = reload;
  useEffect(() => {
    const seen = seenChanges.current;
    seenChanges.current = changes;
    for (const [id, count] of Object.entries(changes)) if (seen[id] !== count) void reloadNow.current(id);
  }, [changes]);

  const edit = (deck: CustomPresentation) =>
    openSlideEditor(deck, (saved) => {
      if (!saved) return;
      // What the editor opened with is not what it saved: nothing stages it again.
      forgetLoaded(deck.id);
      const shown = isSelected(deck.id);
      if (shown) startLoading(deck.id);
      void afterEditorSaved(deck.id).then((fresh) => settle(deck.id, fresh, shown));
    });
  /** Decks the workspace has just stored, kept as they were stored. */
  const keepDecks = (decks: CustomPresentation[]) =>
    setLoaded((known) => ({ ...known, ...Object.fromEntries(decks.map((deck) => [deck.id, deck])) }));

  return { loaded, loading, loadError, keepLoaded, keepDecks, forgetLoaded, select, edit };
}
