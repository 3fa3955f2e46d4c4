// "Scripture": the reference line, chapter and verse styling, splitting, fitting and highlighting.
import { useState } from 'react';
import { useLocale } from '../../../ui/i18n/LocaleProvider';
import { ChoiceButtons, ColorPicker, Divider, FontSelect, RangeRow, Row, SectionBlock, Switch } from './controls';
import { withMember } from './displayRules';
import type { SectionProps } from './sectionTypes';

const PICKER_DEFAULT = '#f59e0b';

export default function ScriptureSection({ settings, update }: SectionProps) {
  const { t } = useLocale();
  const [cvOpen, setCvOpen] = useState(false);
  const refSize = settings.reference_font_size ?? 36;
  const refColor = settings.reference_color ?? '';
  const cvSize = settings.chapter_verse_font_size ?? null;
  const cvColor = settings.chapter_verse_color ?? '';
  const autoSplit = settings.auto_split_verses === true;
  const threshold = settings.verse_split_threshold ?? 200;
  const autoFit = settings.scripture_auto_fit !== false;
  const highlight = settings.highlight_divine_words === true;
  const highlightColor = settings.highlight_color ?? '#ef4444';
  return (
    <div className="qv-set-section" data-testid="section-scripture">
      <SectionBlock title={t('settings.sec.reference')}>
        <div className="qv-set-field">
          <span className="qv-set-label">{t('settings.sec.position')}</span>
          <ChoiceButtons
            label={t('settings.sec.position')}
            testId="ref-position"
            choices={[
              { value: 'top', label: t('settings.sec.top') },
              { value: 'bottom', label: t('settings.sec.bottom') },
            ]}
            current={
              settings.reference_position === 'top' || settings.reference_position === 'bottom'
                ? settings.reference_position
                : null
            }
            onChoose={(value) => void update({ ...settings, reference_position: value })}
          />
        </div>
        <RangeRow
          label={t('settings.fontSize')}
          shown={`${refSize}pt`}
          value={refSize}
          min={12}
          max={96}
          step={2}
          testId="ref-size"
          onChange={(value) => void update({ ...settings, reference_font_size: value })}
        />
        <div className="qv-set-field">
          <span className="qv-set-label">
            {t('settings.sec.color')} <span className="qv-set-dim">{t('settings.sec.colorEmptyTheme')}</span>
          </span>
          <div className="qv-set-inline">
            <ColorPicker
              label={t('settings.sec.color')}
              value={refColor || PICKER_DEFAULT}
              testId="ref-color"
              onChange={(color) => void update({ ...settings, reference_color: color })}
            />
            <span style={refColor ? { color: refColor } : undefined}>{refColor || t('settings.sec.themeDefault')}</span>
            {refColor !== '' && (
              <button
                type="button"
                className="qv-set-link"
                data-testid="ref-color-reset"
                onClick={() => void update({ ...settings, reference_color: '' })}
              >
                {t('settings.sec.reset')}
              </button>
            )}
          </div>
        </div>
        <div className="qv-set-field">
          <span className="qv-set-label">{t('settings.fontFamily')}</span>
          <FontSelect
            label={t('settings.fontFamily')}
            value={settings.reference_font_family ?? 'Arial, sans-serif'}
            testId="ref-font"
            onChange={(family) => family && void update({ ...settings, reference_font_family: family })}
          />
        </div>
      </SectionBlock>
      <div className="qv-set-collapse">
        <button
          type="button"
          className="qv-set-collapse-head"
          aria-expanded={cvOpen}
          data-testid="cv-open"
          onClick={() => setCvOpen(!cvOpen)}
        >
          <span className={`qv-set-triangle${cvOpen ? ' is-open' : ''}`}>▶</span>
          {t('settings.sec.cvStyling')}
        </button>
        {cvOpen && (
          <div className="qv-set-collapse-body">
            <p className="qv-set-note">{t('settings.sec.cvDesc')}</p>
            <RangeRow
              label={t('settings.fontSize')}
              shown={cvSize === null ? t('settings.sec.inherit') : `${cvSize}pt`}
              value={cvSize ?? refSize}
              min={12}
              max={120}
              step={2}
              testId="cv-size"
              onChange={(value) => void update({ ...settings, chapter_verse_font_size: value })}
            />
            {cvSize !== null && (
              <button
                type="button"
                className="qv-set-link"
                data-testid="cv-size-reset"
                onClick={() => void update(withMember(settings, 'chapter_verse_font_size', undefined))}
              >
                {t('settings.sec.resetToInherit')}
              </button>
            )}
            <div className="qv-set-field">
              <span className="qv-set-label">{t('settings.fontFamily')}</span>
              <FontSelect
                label={t('settings.fontFamily')}
                value={settings.chapter_verse_font_family ?? null}
                inheritLabel={t('settings.sec.inheritFromRef')}
                testId="cv-font"
                onChange={(family) =>
                  void update(withMember(settings, 'chapter_verse_font_family', family ?? undefined))
                }
              />
            </div>
            <div className="qv-set-field">
              <span className="qv-set-label">
                {t('settings.sec.color')} <span className="qv-set-dim">{t('settings.sec.colorEmptyInherit')}</span>
              </span>
              <div className="qv-set-inline">
                <ColorPicker
                  label={t('settings.sec.color')}
                  value={cvColor || PICKER_DEFAULT}
                  testId="cv-color"
                  onChange={(color) => void update({ ...settings, chapter_verse_color: color })}
                />
                <span style={cvColor ? { color: cvColor } : undefined}>{cvColor || t('settings.sec.inherit')}</span>
                {cvColor !== '' && (
                  <button
                    type="button"
                    className="qv-set-link"
                    data-testid="cv-color-reset"
                    onClick={() => void update({ ...settings, chapter_verse_color: '' })}
                  >
                    {t('settings.sec.reset')}
                  </button>
                )}
              </div>
            </div>
          </div>
        )}
      </div>
      <Divider />
      <SectionBlock title={t('settings.sec.autoSplit')}>
        <Row label={t('settings.sec.enableAutoSplit')} desc={t('settings.sec.autoSplitDesc')}>
          <Switch
            checked={autoSplit}
            label={t('settings.sec.enableAutoSplit')}
            testId="auto-split"
            onChange={(next) => void update({ ...settings, auto_split_verses: next })}
          />
        </Row>
        {autoSplit && (
          <>
            <RangeRow
              label={t('settings.sec.splitThreshold')}
              shown={`${threshold} chars`}
              value={threshold}
              min={100}
              max={500}
              step={10}
              testId="split-threshold"
              onChange={(value) => void update({ ...settings, verse_split_threshold: value })}
            />
            <div className="qv-set-ends">
              <span>{t('settings.sec.shortSlides')}</span>
              <span>{t('settings.sec.longSlides')}</span>
            </div>
          </>
        )}
      </SectionBlock>
      <Divider />
      <Row label={t('settings.sec.autoFit')} desc={t('settings.sec.autoFitDesc')}>
        <Switch
          checked={autoFit}
          label={t('settings.sec.autoFit')}
          testId="auto-fit"
          onChange={() => void update({ ...settings, scripture_auto_fit: !autoFit })}
        />
      </Row>
      <Divider />
      <SectionBlock title={t('settings.sec.dynamicStyling')}>
        <Row label={t('settings.sec.highlightDivine')} desc={t('settings.sec.highlightDivineDesc')}>
          <Switch
            checked={highlight}
            label={t('settings.sec.highlightDivine')}
            testId="highlight-divine"
            onChange={(next) => void update({ ...settings, highlight_divine_words: next })}
          />
        </Row>
        {highlight && (
          <div className="qv-set-framed qv-set-inline">
            <span className="qv-set-label">{t('settings.sec.highlightColor')}</span>
            <ColorPicker
              label={t('settings.sec.highlightColor')}
              value={highlightColor}
              testId="highlight-color"
              onChange={(color) => void update({ ...settings, highlight_color: color })}
            />
            <span className="qv-set-value">{highlightColor}</span>
          </div>
        )}
      </SectionBlock>
    </div>
  );
}
