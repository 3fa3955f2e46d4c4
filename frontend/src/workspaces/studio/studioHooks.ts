// Small hooks of the presentation library: the deck's age as the operator reads it,
// and a callback of one identity that runs the newest closure.
import { useCallback, useMemo, useRef } from 'react';
import { useLocale, useT } from '../../ui/i18n/LocaleProvider';
import { updatedAgo } from './studioLibrary';

export function useUpdatedText(): (updatedAt: number) => string {
  const t = useT();
  const { locale } = useLocale();
  // One formatter per locale: building one per deck and render is slow with hundreds of decks.
  const dates = useMemo(
    () => new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', year: 'numeric' }),
    [locale],
  );
  return (updatedAt) => {
    const ago = updatedAgo(updatedAt, Date.now());
    switch (ago.key) {
      case 'unavailable':
        return t('studio.updated.unavailable');
      case 'justNow':
        return t('studio.updated.justNow');
      case 'minutes':
        return t('studio.updated.minutes', { count: ago.count });
      case 'hours':
        return t('studio.updated.hours', { count: ago.count });
      case 'days':
        return t('studio.updated.days', { count: ago.count });
      default:
        return t('studio.updated.date', {
          date: dates.format(ago.date),
        });
    }
  };
}

/** One function for good that calls the latest `action`. */
export function useLatest<A extends unknown[]>(action: (...args: A) => void): (...args: A) => void {
  const latest = useRef(action);
  latest.current = action;
  return useCallback((...args: A) => latest.current(...args), []);
}
