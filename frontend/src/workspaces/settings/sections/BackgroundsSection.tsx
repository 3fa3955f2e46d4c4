// "Backgrounds": the general output background, the backgrounds by kind of
// item, and a preview of the audience picture.
import { useState, type CSSProperties } from 'react';
import type { BackgroundSetting } from '../../../generated/contract';
import { useConsoleStore } from '../../../store/consoleStore';
import { resolveAssetUrl } from '../../../store/paths';
import { useLocale } from '../../../ui/i18n/LocaleProvider';
import { ChoiceButtons, Divider, SectionBlock } from './controls';
import { effectivePalette, type SettingsView } from './displayRules';
import type { SectionProps } from './sectionTypes';
import { BackgroundEditor } from '../../media/BackgroundEditor';
import { uploadMedia } from '../../media/mediaActions';

type Backdrop = 'dark' | 'green' | 'checkered';

/** The settings' background editor: the one editor, with the library and its upload. */
function SettingsBackground({
  value,
  onChange,
  testId,
  label,
}: {
  value: BackgroundSetting | undefined;
  onChange(next: BackgroundSetting): void;
  testId: string;
  label: string;
}) {
  const { t } = useLocale();
  const media = useConsoleStore((state) => state.media);
  return (
    <BackgroundEditor
      label={label}
      testId={testId}
      value={value}
      onChange={onChange}
      media={media}
      onUpload={() => uploadMedia({ importing: t('media.importing'), added: t('media.added') })}
    />
  );
}

/** The fill of the preview box, from the general background, the overrides and the theme. */
export function previewFill(settings: SettingsView, appDataDir: string | null, backdrop: Backdrop): CSSProperties {
  const background = settings.background;
  let color: string | undefined;
  const style: CSSProperties = {};
  if (background?.type === 'Color') color = background.value;
  else if (background?.type === 'Image' && background.value.path) {
    const fit = background.value.objectFit;
    style.backgroundImage = `url("${resolveAssetUrl(background.value.path, appDataDir)}")`;
    style.backgroundSize = fit === 'contain' ? 'contain' : fit === 'fill' ? '100% 100%' : 'cover';
    style.backgroundPosition = 'center';
    style.backgroundRepeat = 'no-repeat';
  } else {
    color = effectivePalette(settings).background;
  }
  if (backdrop === 'green') color = 'rgba(21,128,61,0.85)';
  if (backdrop === 'checkered') {
    // The checkerboard replaces the fill; a picture stays drawn over it.
    const board =
      'linear-gradient(45deg, #334155 25%, transparent 25%, transparent 75%, #334155 75%), linear-gradient(45deg, #334155 25%, transparent 25%, transparent 75%, #334155 75%)';
    return {
      ...style,
      backgroundColor: '#0f172a',
      backgroundImage: style.backgroundImage ? `${style.backgroundImage}, ${board}` : board,
      backgroundSize: style.backgroundSize ? `${String(style.backgroundSize)}, 40px 40px, 40px 40px` : '40px 40px',
      backgroundPosition: style.backgroundPosition ? 'center, 0 0, 20px 20px' : '0 0, 20px 20px',
      backgroundRepeat: style.backgroundRepeat ? 'no-repeat, repeat, repeat' : 'repeat',
    };
  }
  return { ...style, backgroundColor: color };
}

export default function BackgroundsSection({ settings, update }: SectionProps) {
  const { t } = useLocale();
  const appDataDir = useConsoleStore((state) => state.appDataDir);
  const [backdrop, setBackdrop] = useState<Backdrop>('dark');
  const palette = effectivePalette(settings);
  const reference = (
    <div
      className="qv-set-preview-ref"
      style={{
        color: settings.reference_color || palette.referenceText,
        fontFamily: settings.reference_font_family ?? 'Arial, sans-serif',
        fontSize: `${Math.round((settings.reference_font_size ?? 36) / 3)}px`,
      }}
    >
      John 3:16
    </div>
  );
  return (
    <div className="qv-set-section" data-testid="section-backgrounds">
      <SectionBlock title={t('settings.bg.output')}>
        <SettingsBackground
          label={t('settings.bg.output')}
          value={settings.background}
          testId="bg-output"
          onChange={(background) => void update({ ...settings, background })}
        />
      </SectionBlock>
      <Divider />
      <SectionBlock title={t('settings.bg.content')}>
        <div className="qv-set-framed">
          <div className="qv-set-label">{t('settings.bg.bibleVerses')}</div>
          <SettingsBackground
            label={t('settings.bg.bibleVerses')}
            value={settings.bible_background}
            testId="bg-bible"
            onChange={(bible_background) => void update({ ...settings, bible_background })}
          />
          <Divider />
          <div className="qv-set-label">{t('settings.bg.media')}</div>
          <SettingsBackground
            label={t('settings.bg.media')}
            value={settings.media_background}
            testId="bg-media"
            onChange={(media_background) => void update({ ...settings, media_background })}
          />
          <Divider />
          <div className="qv-set-label">{t('settings.bg.songs')}</div>
          <SettingsBackground
            label={t('settings.bg.songs')}
            value={settings.song_background}
            testId="bg-song"
            onChange={(song_background) => void update({ ...settings, song_background })}
          />
        </div>
      </SectionBlock>
      <Divider />
      <SectionBlock title={t('settings.bg.preview')}>
        <ChoiceButtons<Backdrop>
          label={t('settings.bg.preview')}
          testId="preview-backdrop"
          choices={[
            { value: 'dark', label: t('settings.bg.previewDark') },
            { value: 'green', label: t('settings.bg.previewGreen') },
            { value: 'checkered', label: t('settings.bg.previewCheckered') },
          ]}
          current={backdrop}
          onChoose={setBackdrop}
        />
        <div className="qv-set-preview" data-testid="bg-preview" style={previewFill(settings, appDataDir, backdrop)}>
          {settings.reference_position === 'top' && reference}
          <div
            className="qv-set-preview-text"
            style={{
              color: palette.verseText,
              fontFamily: settings.verse_font_family ?? 'Georgia, serif',
              fontSize: `${Math.round((settings.font_size ?? 72) / 4)}px`,
            }}
          >
            For God so loved the world, that he gave his only begotten Son…
          </div>
          {settings.reference_position === 'bottom' && reference}
        </div>
        <p className="qv-set-note">{t('settings.bg.previewDesc')}</p>
      </SectionBlock>
    </div>
  );
}
