// The deck's theme (default font and size, text and accent colours) and the six
// presets, which set the theme and then the shown slide's background colour.
import type { JsonValue } from '../../generated/contract';
import { FontList } from '../../ui/components/FormControls';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditorStore } from '../editorContext';
import { boundedNumber } from './elementStyle';
import { InspectorGroup } from './InspectorSection';
import { applyPreset, editTheme } from './inspectorEdits';
import { presetActive, themeFields, THEME_PRESETS } from './themePresets';

const hex = (value: string, fallback: string) => (/^#[0-9a-f]{6}$/i.test(value) ? value : fallback);

export function ThemeGroup({ theme, fonts }: { theme: JsonValue | null; fonts: readonly string[] }) {
  const t = useT();
  const store = useEditorStore();
  const fields = themeFields(theme);
  return (
    <InspectorGroup title={t('editor.insp.theme')}>
      <label className="qv-editor-field qv-insp-line">
        {t('editor.insp.defaultFont')}
        <FontList
          className="qv-insp-font"
          label={t('editor.insp.defaultFont')}
          value={fields.fontFamily}
          families={fonts}
          onChange={(family) => family && editTheme(store, { defaultFontFamily: family })}
        />
      </label>
      <label className="qv-editor-field qv-insp-line">
        {t('editor.insp.defaultSize')}
        <input
          type="number"
          className="qv-editor-number"
          min={8}
          max={200}
          value={fields.fontSize}
          onChange={(event) => {
            const size = boundedNumber(event.target.value, 8, 200);
            if (size !== null) editTheme(store, { defaultFontSize: Math.round(size) }, 'theme:size');
          }}
        />
      </label>
      <span className="qv-insp-row">
        <label className="qv-editor-field">
          {t('editor.insp.textColor')}
          <input
            type="color"
            value={hex(fields.textColor, '#ffffff')}
            onChange={(event) => editTheme(store, { textColor: event.target.value }, 'theme:text')}
          />
        </label>
        <label className="qv-editor-field">
          {t('editor.insp.accentColor')}
          <input
            type="color"
            value={hex(fields.accentColor, '#f59e0b')}
            onChange={(event) => editTheme(store, { accentColor: event.target.value }, 'theme:accent')}
          />
        </label>
      </span>
    </InspectorGroup>
  );
}

export function PresetsGroup({ theme }: { theme: JsonValue | null }) {
  const t = useT();
  const store = useEditorStore();
  return (
    <InspectorGroup title={t('editor.insp.presets')}>
      <div className="qv-insp-presets">
        {THEME_PRESETS.map((preset) => {
          const name = t(`editor.insp.preset.${preset.id}`);
          const active = presetActive(theme, preset);
          return (
            <button
              key={preset.id}
              type="button"
              className={`qv-insp-preset${active ? ' active' : ''}`}
              aria-label={t('editor.insp.applyPreset', { name })}
              title={t('editor.insp.applyPresetTip', { name })}
              aria-pressed={active}
              style={{ background: preset.background, color: preset.textColor, fontFamily: preset.fontFamily }}
              onClick={() => applyPreset(store, preset)}
            >
              <span className="qv-insp-preset-dot" style={{ background: preset.accentColor }} aria-hidden="true" />
              {name}
            </button>
          );
        })}
      </div>
      <p className="qv-editor-muted qv-insp-note">{t('editor.insp.presetsNote')}</p>
    </InspectorGroup>
  );
}
