// An item's label in the operator's language: the kinds whose label has words in it
// (a song's "Song:", a slide's "Slide") are worded by the translation tables.
import { itemLabel, itemLabelWords } from '../../store/items';
import type { DisplayItem } from '../../store/backend';
import type { TranslationKey } from './en';
import type { Translate } from './translate';

export function translatedItemLabel(item: DisplayItem | null | undefined, t: Translate): string {
  const words = itemLabelWords(item);
  return words ? t(words.key as TranslationKey, words.values) : itemLabel(item);
}
