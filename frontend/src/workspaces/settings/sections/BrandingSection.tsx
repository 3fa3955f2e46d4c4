// "Branding": one branding layer at a time, and the logo it shows.
import { useState } from 'react';
import type { PresentationSettings as SettingsRecord } from '../../../generated/contract';
import { useLocale } from '../../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../../ui/i18n/en';
import { ChoiceButtons, ColorPicker, Divider, SectionBlock } from './controls';
import {
  logoKind,
  shownBrandingMode,
  withBrandingMode,
  withMember,
  withoutMembers,
  type BrandingMode,
  type LogoKind,
  type SettingsView,
} from './displayRules';
import { MediaPickerModal } from '../../media/MediaPickerModal';
import { uploadMedia } from '../../media/mediaActions';
import { useConsoleShallow } from '../../../store/consoleStore';
import { toLibraryRelativePath } from '../../../store/paths';
import { fileNameOf } from '../../media/backgroundRules';
import type { SectionProps } from './sectionTypes';

const MODES: ReadonlyArray<{ mode: BrandingMode; label: TranslationKey; desc: TranslationKey }> = [
  { mode: 'off', label: 'settings.branding.off', desc: 'settings.branding.offDesc' },
  { mode: 'splash', label: 'settings.branding.splash', desc: 'settings.branding.splashDesc' },
  { mode: 'persistent', label: 'settings.branding.persistent', desc: 'settings.branding.persistentDesc' },
  { mode: 'corner', label: 'settings.branding.corner', desc: 'settings.branding.cornerDesc' },
];

interface LogoMembers {
  text: 'logo_text' | 'background_logo_text';
  color: 'logo_text_color' | 'background_logo_text_color';
  path: 'logo_path' | 'background_logo_path';
  /** What choosing a kind or a file also writes. */
  extra: Partial<SettingsRecord>;
}

const CORNER: LogoMembers = {
  text: 'logo_text',
  color: 'logo_text_color',
  path: 'logo_path',
  extra: { show_background_logo: false },
};
const FULL: LogoMembers = {
  text: 'background_logo_text',
  color: 'background_logo_text_color',
  path: 'background_logo_path',
  extra: { show_background_logo: true },
};

function LogoEditor({ members, settings, update, prefix }: SectionProps & { members: LogoMembers; prefix: string }) {
  const { t } = useLocale();
  const [pressed, setPressed] = useState<LogoKind>('text');
  const [picking, setPicking] = useState(false);
  const { media, appDataDir } = useConsoleShallow((state) => ({ media: state.media, appDataDir: state.appDataDir }));
  const text = settings[members.text] ?? null;
  const path = settings[members.path] ?? null;
  const kind = logoKind(text, path, pressed);
  const chooseKind = (next: LogoKind) => {
    setPressed(next);
    if (next === kind) return;
    // Between image and video nothing is stored: the file decides.
    if (next !== 'text' && kind !== 'text') return;
    const dropped = next === 'text' ? members.path : members.text;
    const base: SettingsView = withoutMembers(settings, [dropped]);
    void update(members === FULL ? { ...base, ...members.extra } : base);
  };
  return (
    <>
      <ChoiceButtons<LogoKind>
        label={t('settings.branding.cornerTitle')}
        testId={`${prefix}-kind`}
        choices={[
          { value: 'text', label: t('settings.branding.text') },
          { value: 'image', label: t('settings.branding.image') },
          { value: 'video', label: t('settings.branding.video') },
        ]}
        current={kind}
        onChoose={chooseKind}
      />
      {kind === 'text' ? (
        <>
          <input
            type="text"
            className="qv-input qv-set-text"
            placeholder={t('settings.branding.textPlaceholder')}
            aria-label={t('settings.branding.textPlaceholder')}
            data-testid={`${prefix}-text`}
            value={text ?? ''}
            onChange={(event) => void update({ ...settings, [members.text]: event.target.value })}
          />
          <div className="qv-set-inline qv-set-field">
            <span className="qv-set-label">{t('settings.branding.color')}</span>
            <ColorPicker
              label={t('settings.branding.color')}
              value={settings[members.color] ?? '#ffffff'}
              testId={`${prefix}-color`}
              onChange={(color) => void update({ ...settings, [members.color]: color })}
            />
            <span className="qv-set-value">{settings[members.color] ?? '#ffffff'}</span>
          </div>
        </>
      ) : (
        <>
          <div className="qv-set-inline">
            <button
              type="button"
              className="qv-set-choice"
              data-testid={`${prefix}-pick`}
              onClick={() => setPicking(true)}
            >
              {path ? t('settings.branding.changeFromLib') : t('settings.branding.chooseFromLib')}
            </button>
            {picking && (
              <MediaPickerModal
                media={media}
                mode={kind === 'video' ? 'video' : 'image'}
                onClose={() => setPicking(false)}
                onUpload={() => uploadMedia({ importing: t('media.importing'), added: t('media.added') })}
                onChoose={(chosen) =>
                  void update({
                    ...withoutMembers(settings, [members.text]),
                    [members.path]: toLibraryRelativePath(chosen, appDataDir),
                    ...members.extra,
                  })
                }
              />
            )}
            {path && (
              <button
                type="button"
                className="qv-set-link"
                title={t('settings.sec.reset')}
                aria-label={t('settings.sec.reset')}
                data-testid={`${prefix}-clear`}
                onClick={() => void update(withMember(settings, members.path, undefined))}
              >
                ✕
              </button>
            )}
          </div>
          {path && <div className="qv-set-dim">{fileNameOf(path)}</div>}
        </>
      )}
    </>
  );
}

export default function BrandingSection({ settings, update }: SectionProps) {
  const { t } = useLocale();
  const [pressed, setPressed] = useState<BrandingMode>('off');
  const shown = shownBrandingMode(settings, pressed);
  const autoClear = settings.auto_clear_background_logo !== false;
  return (
    <div className="qv-set-section" data-testid="section-branding">
      <SectionBlock title={t('settings.branding.title')}>
        <p className="qv-set-desc">{t('settings.branding.desc')}</p>
        <div className="qv-set-modes" role="group" aria-label={t('settings.branding.title')}>
          {MODES.map(({ mode, label, desc }) => (
            <button
              key={mode}
              type="button"
              className={`qv-set-mode${shown === mode ? ' is-current' : ''}`}
              aria-pressed={shown === mode}
              data-mode={mode}
              onClick={() => {
                setPressed(mode);
                void update(withBrandingMode(settings, mode));
              }}
            >
              <span className="qv-set-marker" aria-hidden />
              <span className="qv-set-row-text">
                <span className="qv-set-label">{t(label)}</span>
                <span className="qv-set-desc">{t(desc)}</span>
              </span>
            </button>
          ))}
        </div>
      </SectionBlock>
      {shown === 'corner' && (
        <>
          <Divider />
          <SectionBlock title={t('settings.branding.cornerTitle')} testId="branding-corner">
            <LogoEditor members={CORNER} settings={settings} update={update} prefix="corner" />
          </SectionBlock>
        </>
      )}
      {(shown === 'splash' || shown === 'persistent') && (
        <>
          <Divider />
          <SectionBlock
            title={shown === 'splash' ? t('settings.branding.splashTitle') : t('settings.branding.persistentTitle')}
            testId="branding-full"
          >
            <p className="qv-set-desc">
              {shown === 'splash' ? t('settings.branding.splashDesc2') : t('settings.branding.persistentDesc2')}
            </p>
            <LogoEditor members={FULL} settings={settings} update={update} prefix="full" />
            <label className="qv-set-check">
              <input
                type="checkbox"
                checked={autoClear}
                data-testid="auto-clear"
                onChange={(event) => void update({ ...settings, auto_clear_background_logo: event.target.checked })}
              />
              <span className="qv-set-row-text">
                <span className="qv-set-label">{t('settings.branding.autoClear')}</span>
                <span className="qv-set-desc">{t('settings.branding.autoClearDesc')}</span>
              </span>
            </label>
          </SectionBlock>
        </>
      )}
    </div>
  );
}
