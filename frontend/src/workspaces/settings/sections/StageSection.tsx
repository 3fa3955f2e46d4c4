// "Stage": the stage window and whether it follows the audience theme.
import { invoke } from '../../../store/backend';
import { Button } from '../../../ui/components/Button';
import { useLocale } from '../../../ui/i18n/LocaleProvider';
import { Divider, SectionBlock } from './controls';
import type { SectionProps } from './sectionTypes';

const SEES = [
  'settings.stage.nowLiveUpNext',
  'settings.stage.timerClock',
  'settings.stage.slidePreviews',
  'settings.stage.ltOnAir',
] as const;

export default function StageSection({ settings, update }: SectionProps) {
  const { t } = useLocale();
  return (
    <div className="qv-set-section" data-testid="section-stage">
      <div className="qv-set-header">
        <div className="qv-set-row-text">
          <div className="qv-set-label">{t('settings.stageDisplay')}</div>
          <div className="qv-set-desc">{t('settings.stageSubtitle')}</div>
        </div>
        <Button
          variant="stage-outline"
          size="sm"
          data-testid="stage-toggle"
          onClick={() => void invoke('toggle_stage_window').catch(() => undefined)}
        >
          {t('settings.toggle')}
        </Button>
      </div>
      <label className="qv-set-check">
        <input
          type="checkbox"
          checked={settings.stage_uses_theme === true}
          data-testid="stage-uses-theme"
          onChange={(event) => void update({ ...settings, stage_uses_theme: event.target.checked })}
        />
        <span className="qv-set-row-text">
          <span className="qv-set-label">{t('settings.stageThemed')}</span>
          <span className="qv-set-desc">{t('settings.stageThemedDesc')}</span>
        </span>
      </label>
      <Divider />
      <SectionBlock title={t('settings.stage.what')}>
        <ul className="qv-set-list">
          {SEES.map((key) => (
            <li key={key}>• {t(key)}</li>
          ))}
        </ul>
      </SectionBlock>
    </div>
  );
}
