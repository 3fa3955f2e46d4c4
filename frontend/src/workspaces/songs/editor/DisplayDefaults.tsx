// The editor's display defaults (output mode, font, size, weight, colour, lower-third
// template) and the song's own background.
import type { Song } from '../../../generated/contract';
import type { LtTemplate } from '../../../store/backend';
import { useConsoleShallow } from '../../../store/consoleStore';
import { FontList } from '../../../ui/components/FormControls';
import { useT } from '../../../ui/i18n/LocaleProvider';
import { useFonts } from '../../../ui/theme/useFonts';
import { BackgroundEditor } from '../../media/BackgroundEditor';
import { uploadMedia } from '../../media/mediaActions';

const WEIGHTS: Array<[string, Parameters<ReturnType<typeof useT>>[0]]> = [
  ['', 'songs.editor.weightDefault'],
  ['normal', 'songs.editor.weightNormal'],
  ['bold', 'songs.editor.weightBold'],
  ['500', 'songs.editor.weightMedium'],
  ['700', 'songs.editor.weightBold700'],
  ['900', 'songs.editor.weightBlack'],
];

export function DisplayDefaults({
  working,
  templates,
  edit,
}: {
  working: Song;
  templates: readonly LtTemplate[];
  edit(patch: Partial<Song>): void;
}) {
  const t = useT();
  const { fontSize, media } = useConsoleShallow((state) => ({
    fontSize: state.settings.font_size,
    media: state.media,
  }));
  const { availableFonts } = useFonts();
  const style = working.style === 'FullSlide' ? 'FullSlide' : 'LowerThird';
  return (
    <>
      <h4>{t('songs.editor.displayDefaults')}</h4>
      <div className="qv-songs-fields">
        <label>
          <span>{t('songs.editor.outputMode')}</span>
          <select className="qv-input" value={style} onChange={(event) => edit({ style: event.target.value })}>
            <option value="LowerThird">{t('songs.use.lyricsOverlay')}</option>
            <option value="FullSlide">{t('songs.use.fullScreen')}</option>
          </select>
        </label>
        <label>
          <span>{t('songs.editor.font')}</span>
          <FontList
            className="qv-songs-font"
            label={t('songs.editor.font')}
            value={working.font ?? ''}
            families={availableFonts}
            emptyLabel={t('songs.editor.themeDefault')}
            onChange={(font) => edit({ font: font || null })}
          />
        </label>
        <label>
          <span>{t('songs.editor.fontSize')}</span>
          <input
            className="qv-input"
            type="number"
            min={1}
            step={1}
            value={working.font_size ?? fontSize ?? ''}
            onChange={(event) => {
              const size = Number(event.target.value);
              edit({ font_size: event.target.value === '' || !(size >= 1) ? null : size });
            }}
          />
        </label>
        <label>
          <span>{t('songs.editor.fontWeight')}</span>
          <select
            className="qv-input"
            value={working.font_weight ?? ''}
            onChange={(event) => edit({ font_weight: event.target.value || null })}
          >
            {WEIGHTS.map(([value, key]) => (
              <option key={value} value={value}>
                {t(key)}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>{t('songs.editor.color')}</span>
          <input
            type="color"
            value={working.color ?? '#ffffff'}
            onChange={(event) => edit({ color: event.target.value })}
          />
        </label>
        <label>
          <span>{t('songs.editor.template')}</span>
          <select
            className="qv-input"
            value={working.lt_template_id ?? ''}
            onChange={(event) => edit({ lt_template_id: event.target.value || null })}
          >
            <option value="">{t('songs.editor.inheritTemplate')}</option>
            {templates.map((saved) => (
              <option key={saved.id} value={saved.id}>
                {saved.name}
              </option>
            ))}
          </select>
        </label>
      </div>
      <p className="qv-lib-muted">{t('songs.editor.templateHint')}</p>
      <h4>{t('songs.editor.background')}</h4>
      <p className="qv-lib-muted">
        {t('songs.editor.backgroundNote')} {t('songs.editor.backgroundInherit')}
      </p>
      <BackgroundEditor
        label={t('songs.editor.background')}
        value={working.background}
        onChange={(background) => edit({ background })}
        media={media}
        onUpload={() => uploadMedia({ importing: t('media.importing'), added: t('media.added') })}
      />
    </>
  );
}
