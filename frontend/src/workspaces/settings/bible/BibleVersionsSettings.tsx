// "Bible Versions": the default translation, which translations are offered,
// and the style of the translation tag on the audience screens.
import { consoleStore, useConsoleShallow } from '../../../store/consoleStore';
import { useT } from '../../../ui/i18n/LocaleProvider';
import { useFonts } from '../../../ui/theme/useFonts';
import type { SettingsSectionProps } from './types';
import { bibleFields, enabledVersions, shownDefault, toggleDisabled } from './versionsLogic';

export function BibleVersionsSettings({ update }: SettingsSectionProps) {
  const t = useT();
  const { settings, available } = useConsoleShallow((state) => ({
    settings: state.settings,
    available: state.availableVersions,
  }));
  const { availableFonts } = useFonts();
  const fields = bibleFields(settings);
  const enabled = enabledVersions(available, fields.disabled_bible_versions);
  const current = shownDefault(enabled, fields.default_bible_version);
  const change = (patch: Partial<typeof fields>) => update({ ...settings, ...patch });
  const size = fields.version_font_size ?? 24;

  return (
    // The page's header already shows the category's name; the title names the section for assistive technology.
    <section className="qv-bible-settings" data-testid="bible-versions-settings" aria-label={t('settings.ver.title')}>
      <label className="qv-bible-settings-field">
        <span className="control-label">{t('settings.ver.default')}</span>
        <select
          data-testid="default-version"
          value={current}
          onChange={(event) => {
            const code = event.target.value;
            // The console switches translation at once, without waiting for the save.
            if (code) consoleStore.getState().setBibleVersion(code);
            change({ default_bible_version: code });
          }}
        >
          {enabled.length === 0 && <option value="" />}
          {enabled.map((code) => (
            <option key={code} value={code}>
              {code}
            </option>
          ))}
        </select>
        <span className="qv-bible-settings-hint">{t('settings.ver.defaultHint')}</span>
      </label>

      <div className="qv-bible-settings-field">
        <span className="control-label">{t('settings.ver.enableDisable')}</span>
        <div className="qv-bible-settings-codes">
          {available.map((code) => {
            const on = !fields.disabled_bible_versions.includes(code);
            return (
              <button
                key={code}
                type="button"
                className={`qv-bible-code${on ? ' is-on' : ''}`}
                aria-pressed={on}
                onClick={() =>
                  change({ disabled_bible_versions: toggleDisabled(fields.disabled_bible_versions, code) })
                }
              >
                {code} {on ? '✓' : '✕'}
              </button>
            );
          })}
        </div>
      </div>

      <h4>{t('settings.ver.tagStyling')}</h4>
      <label className="qv-bible-settings-field">
        <span className="control-label">
          {t('settings.fontSize')} <output>{size} pt</output>
        </span>
        <input
          type="range"
          min={10}
          max={72}
          step={2}
          value={size}
          onChange={(event) => change({ version_font_size: Number(event.target.value) })}
        />
      </label>
      <div className="qv-bible-settings-field">
        <span className="control-label">
          {t('settings.sec.color')} <span className="qv-bible-settings-hint">{t('settings.ver.colorEmpty')}</span>
        </span>
        <div className="qv-bible-settings-color">
          <input
            type="color"
            aria-label={t('settings.sec.color')}
            value={fields.version_color || '#ffffff'}
            onChange={(event) => change({ version_color: event.target.value })}
          />
          {fields.version_color ? (
            <span style={{ color: fields.version_color }}>{fields.version_color}</span>
          ) : (
            <span className="qv-bible-settings-hint">{t('settings.ver.defaultOpacity')}</span>
          )}
          {fields.version_color && (
            <button type="button" className="qv-bible-code" onClick={() => change({ version_color: '' })}>
              {t('settings.sec.reset')}
            </button>
          )}
        </div>
      </div>
      <label className="qv-bible-settings-field">
        <span className="control-label">{t('settings.fontFamily')}</span>
        <select
          value={fields.version_font_family}
          style={{ fontFamily: fields.version_font_family }}
          onChange={(event) => change({ version_font_family: event.target.value })}
        >
          {!availableFonts.includes(fields.version_font_family) && (
            <option value={fields.version_font_family}>{fields.version_font_family}</option>
          )}
          {availableFonts.map((font) => (
            <option key={font} value={font} style={{ fontFamily: font }}>
              {font}
            </option>
          ))}
        </select>
      </label>
    </section>
  );
}
