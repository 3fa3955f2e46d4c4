// The builder's translated words for zone content and follow sources.
import { useMemo } from 'react';
import type { DisplayItem } from '../../store/backend';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { contentLabel, type FollowType, type LabelWords } from './builderLogic';

export const sourceKey = (type: FollowType | null): TranslationKey => (type ? `sb.src.${type}` : 'sb.src.static');
export const hintKey = (type: FollowType | null): TranslationKey => (type ? `sb.hint.${type}` : 'sb.hint.static');

/** The zone content label in the console's language. */
export function useContentLabel(): (item: DisplayItem) => string {
  const t = useT();
  return useMemo(() => {
    const words: LabelWords = {
      empty: t('sb.label.empty'),
      phoneCamera: t('sb.label.phoneCamera'),
      camera: t('sb.label.camera'),
      timer: (type) => t('sb.label.timer', { type }),
      content: t('sb.label.content'),
    };
    return (item: DisplayItem) => contentLabel(item, words);
  }, [t]);
}
