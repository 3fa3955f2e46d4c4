// The on-device theme matching section of "AI Scripture": its controls come
// with the theme-matching preparation; until then the section says so.
import { useT } from '../../../ui/i18n/LocaleProvider';

export function ThemeMatchingSection() {
  const t = useT();
  return (
    <div className="qv-bible-settings" data-testid="theme-matching-section">
      <h4>{t('settings.themeMatching.title')}</h4>
      <p className="qv-bible-settings-hint">{t('settings.theme.pending')}</p>
    </div>
  );
}
