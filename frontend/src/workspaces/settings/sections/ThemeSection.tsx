// "Theme": the audience colour theme and its overrides.
import { useState } from 'react';
import { useLocale } from '../../../ui/i18n/LocaleProvider';
import { THEMES } from '../../../ui/theme/palettes';
import { ColorPicker, SectionBlock } from './controls';
import { isCurrentTheme, overrideColor, withMember, withThemeOverride } from './displayRules';
import type { SectionProps } from './sectionTypes';

const OVERRIDES = [
  { member: 'background', key: 'settings.theme.background' },
  { member: 'verseText', key: 'settings.theme.verseText' },
  { member: 'referenceText', key: 'settings.theme.referenceText' },
] as const;

export default function ThemeSection({ settings, update }: SectionProps) {
  const { t } = useLocale();
  const [open, setOpen] = useState(false);
  return (
    <div className="qv-set-section" data-testid="section-theme">
      <SectionBlock title={t('settings.theme.title')}>
        <div className="qv-set-themes">
          {THEMES.map((theme) => {
            const current = isCurrentTheme(settings, theme.id);
            return (
              <button
                key={theme.id}
                type="button"
                className={`qv-set-theme${current ? ' is-current' : ''}`}
                aria-pressed={current}
                data-theme={theme.id}
                onClick={() =>
                  void update({ ...withMember(settings, 'custom_theme_colors', undefined), theme: theme.id })
                }
              >
                <span className="qv-set-swatch" style={{ background: theme.palette.background }} />
                <span className="qv-set-theme-label">{theme.label}</span>
                {current && <span aria-hidden>✓</span>}
              </button>
            );
          })}
        </div>
      </SectionBlock>
      <div className="qv-set-collapse">
        <button
          type="button"
          className="qv-set-collapse-head"
          aria-expanded={open}
          data-testid="overrides-open"
          onClick={() => setOpen(!open)}
        >
          <span className={`qv-set-triangle${open ? ' is-open' : ''}`}>▶</span>
          {t('settings.theme.overrides')}
        </button>
        {open && (
          <div className="qv-set-collapse-body">
            {OVERRIDES.map(({ member, key }) => (
              <div key={member} className="qv-set-inline qv-set-field">
                <span className="qv-set-label qv-set-grow">{t(key)}</span>
                <ColorPicker
                  label={t(key)}
                  value={overrideColor(settings, member)}
                  testId={`override-${member}`}
                  onChange={(color) =>
                    void update({ ...settings, custom_theme_colors: withThemeOverride(settings, member, color) })
                  }
                />
              </div>
            ))}
            {settings.custom_theme_colors && (
              <button
                type="button"
                className="qv-set-link"
                data-testid="overrides-reset"
                onClick={() => void update(withMember(settings, 'custom_theme_colors', undefined))}
              >
                {t('settings.theme.resetDefaults')}
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
