// "Output": blanking, the verse text, song labels, the reference height and the slide transition.
import { useState } from 'react';
import { useLocale } from '../../../ui/i18n/LocaleProvider';
import { fitUpperBound } from '../../../views/audience/autoFit';
import { ChoiceButtons, Divider, FontSelect, RangeRow, Row, SectionBlock, Switch } from './controls';
import type { SectionProps } from './sectionTypes';

const HEIGHTS = [720, 900, 1080, 1440] as const;
const TRANSITIONS = ['fade', 'slide-up', 'slide-left', 'zoom', 'none'] as const;

/** A typed height is written when it reads as a whole number; anything else is passed over. */
export function readHeight(text: string): number | null {
  if (!/^\s*-?\d+\s*$/.test(text)) return null;
  return Number(text);
}

export default function OutputSection({ settings, update }: SectionProps) {
  const { t } = useLocale();
  // The text being typed: an entry that is not (yet) a whole number stays in the
  // field without being written, instead of snapping back to the stored height.
  const [heightDraft, setHeightDraft] = useState<string | null>(null);
  const blanked = settings.is_blanked === true;
  const fontSize = settings.font_size ?? 72;
  // With auto-fit on, the size only caps how large a short verse grows; each verse is drawn
  // as large as fits the screen up to that cap, so the row says so instead of a bare size.
  const autoFit = settings.scripture_auto_fit !== false;
  const fitCap = Math.round(fitUpperBound(fontSize, 1));
  const height = settings.reference_output_height ?? 1080;
  const transition = settings.slide_transition ?? 'fade';
  const duration = settings.slide_transition_duration ?? 0.4;
  return (
    <div className="qv-set-section" data-testid="section-output">
      <Row label={t('settings.out.screenBlanking')} desc={t('settings.out.screenBlankingDesc')}>
        <button
          type="button"
          className={`qv-set-blank${blanked ? ' is-on' : ''}`}
          aria-pressed={blanked}
          data-testid="blank-toggle"
          onClick={() => void update({ ...settings, is_blanked: !blanked })}
        >
          {blanked ? t('settings.screenBlanked') : t('settings.blankScreen')}
        </button>
      </Row>
      <Divider />
      <SectionBlock title={t('settings.scriptureVerse')}>
        <RangeRow
          label={t('settings.fontSize')}
          shown={autoFit ? t('settings.out.fontSizeAuto', { size: fitCap }) : `${fontSize}pt`}
          value={fontSize}
          min={24}
          max={144}
          step={2}
          testId="font-size"
          onChange={(value) => void update({ ...settings, font_size: value })}
        />
        <p className="qv-set-note">{t(autoFit ? 'settings.out.fontSizeAutoNote' : 'settings.out.fontSizeNote')}</p>
        <div className="qv-set-field">
          <span className="qv-set-label">{t('settings.fontFamily')}</span>
          <FontSelect
            label={t('settings.fontFamily')}
            value={settings.verse_font_family ?? 'Georgia, serif'}
            testId="verse-font"
            onChange={(family) => family && void update({ ...settings, verse_font_family: family })}
          />
        </div>
      </SectionBlock>
      <Divider />
      <Row label={t('settings.out.songLabels')} desc={t('settings.out.songLabelsDesc')}>
        <Switch
          checked={settings.show_song_section_labels === true}
          label={t('settings.out.songLabels')}
          testId="song-labels"
          onChange={(next) => void update({ ...settings, show_song_section_labels: next })}
        />
      </Row>
      <Divider />
      <SectionBlock title={t('settings.out.refHeight')}>
        <ChoiceButtons
          label={t('settings.out.refHeight')}
          testId="ref-height"
          choices={HEIGHTS.map((value) => ({ value, label: `${value}px` }))}
          current={height}
          onChoose={(value) => void update({ ...settings, reference_output_height: value })}
        />
        <p className="qv-set-desc">{t('settings.out.refHeightDesc')}</p>
        <input
          type="number"
          className="qv-input qv-set-number"
          min={540}
          max={2160}
          step={60}
          aria-label={t('settings.out.refHeight')}
          data-testid="ref-height-field"
          value={heightDraft ?? String(height)}
          onBlur={() => setHeightDraft(null)}
          onChange={(event) => {
            setHeightDraft(event.target.value);
            const value = readHeight(event.target.value);
            if (value !== null) void update({ ...settings, reference_output_height: value });
          }}
        />
      </SectionBlock>
      <Divider />
      <SectionBlock title={t('settings.out.slideTransition')}>
        <ChoiceButtons
          label={t('settings.out.slideTransition')}
          testId="transition"
          choices={TRANSITIONS.map((value) => ({ value, label: t(`settings.out.transition.${value}`) }))}
          current={transition}
          onChoose={(value) => void update({ ...settings, slide_transition: value })}
        />
        {transition !== 'none' && (
          <RangeRow
            label={t('settings.out.duration')}
            shown={`${duration.toFixed(1)}s`}
            value={duration}
            min={0.1}
            max={2}
            step={0.1}
            testId="transition-duration"
            onChange={(value) => void update({ ...settings, slide_transition_duration: value })}
          />
        )}
      </SectionBlock>
    </div>
  );
}
