// The Settings workspace: categories by group with a search, the language
// selector, and the chosen category's section with its save badge.
import { createElement, useEffect, useMemo, useState } from 'react';
import { SaveStatus, type SaveState } from '../../ui/components/SaveStatus';
import { SearchInput } from '../../ui/components/SearchInput';
import { useLocale } from '../../ui/i18n/LocaleProvider';
import { LOCALE_NAMES, LOCALES, type Locale } from '../../ui/i18n/translate';
import { BIBLE_SECTIONS } from './bible';
import { SYSTEM_SECTIONS } from './data';
import { filterCategories, SETTINGS_GROUPS } from './categories';
import { createSettingsSaver } from './settingsSave';
import { DISPLAY_SECTIONS, type SettingsView } from './sections';
import { useConsoleStore } from '../../store/consoleStore';
import type { PresentationSettings } from '../../store/backend';

export default function SettingsTab() {
  const { t, locale, setLocale } = useLocale();
  const [chosen, setChosen] = useState('output');
  const [search, setSearch] = useState('');
  const [saveState, setSaveState] = useState<SaveState>('idle');
  const saver = useMemo(() => createSettingsSaver(setSaveState), []);
  useEffect(() => () => saver.cancel(), [saver]);
  const stored: SettingsView = useConsoleStore((state) => state.settings);
  // The record handed to the debounced save and not yet saved: the sections show
  // it and build the next change on it, so that typing and quick changes of two
  // controls within the save delay are all kept.
  const [pending, setPending] = useState<SettingsView | null>(null);
  const settings = pending ?? stored;
  // The sections build on the whole stored record, so what they hand back is whole.
  const updateSettings = (next: SettingsView) => {
    setPending(next);
    const saved = saver.update(next as PresentationSettings);
    const settle = () => setPending((current) => (current === next ? null : current));
    saved.then(settle, settle);
    return saved;
  };

  const groups = filterCategories(search, t);
  const matches = groups.flatMap((group) => group.categories);
  const shown =
    search.trim() !== '' && matches.length > 0 && !matches.some((c) => c.id === chosen) ? matches[0].id : chosen;
  const category = SETTINGS_GROUPS.flatMap((group) => group.categories).find((c) => c.id === shown);
  const DisplaySection = category ? DISPLAY_SECTIONS[category.id] : undefined;

  return (
    <div className="qv-settings" data-workspace="settings">
      <aside className="qv-settings-side">
        <h2 className="qv-settings-title">{t('settings.title')}</h2>
        <SearchInput
          placeholder={t('settings.search')}
          aria-label={t('settings.search')}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        <nav className="qv-settings-nav slim-scroll" aria-label={t('settings.categories')}>
          {groups.map((group) => (
            <div key={group.id} className="qv-settings-group">
              <div className="qv-settings-group-label control-label">{t(group.labelKey)}</div>
              {group.categories.map((item) => (
                <button
                  key={item.id}
                  type="button"
                  className={`qv-settings-category${item.id === shown ? ' is-current' : ''}`}
                  aria-current={item.id === shown ? 'page' : undefined}
                  onClick={() => {
                    setChosen(item.id);
                    setSearch('');
                  }}
                >
                  {t(item.labelKey)}
                </button>
              ))}
            </div>
          ))}
          {groups.length === 0 && <p className="qv-settings-none">{t('settings.noMatch')}</p>}
        </nav>
        <label className="qv-settings-language">
          <span className="control-label">{t('settings.language')}</span>
          <select
            value={locale}
            onChange={(event) => setLocale(event.target.value as Locale)}
            data-testid="language-select"
          >
            {LOCALES.map((code) => (
              <option key={code} value={code}>
                {LOCALE_NAMES[code]}
              </option>
            ))}
          </select>
        </label>
      </aside>
      <section className="qv-settings-main slim-scroll">
        <header className="qv-settings-header">
          <h3>{category ? t(category.labelKey) : ''}</h3>
          <SaveStatus state={saveState} />
        </header>
        {/* FIXME: the sections of each category mount here and call saver.update with a whole record. */}
        <div className="qv-settings-section">
          {DisplaySection ? (
            <DisplaySection settings={settings} update={updateSettings} />
          ) : BIBLE_SECTIONS[shown] ? (
            createElement(BIBLE_SECTIONS[shown], { update: (next) => updateSettings(next) })
          ) : SYSTEM_SECTIONS[shown] ? (
            createElement(SYSTEM_SECTIONS[shown])
          ) : (
            <p className="qv-panel qv-settings-pending">{t('settings.sectionPending')}</p>
          )}
        </div>
      </section>
    </div>
  );
}
