// The slide's background: its kind (colour, picture, video, gradient), the fields of
// that kind and the opacity. While a master is edited the change goes to the master.
import type { JsonValue } from '../../generated/contract';
import { isRecord } from '../../lib/records';
import { useT } from '../../ui/i18n/LocaleProvider';
import {
  BACKGROUND_KINDS,
  backgroundKind,
  backgroundOpacity,
  clearedMedia,
  fileName,
  pickedImage,
  pickedVideo,
  switchBackground,
  withBackground,
  type Background,
  type BackgroundChange,
  type MediaFit,
} from './background';
import { boundedNumber } from './elementStyle';
import { InspectorGroup } from './InspectorSection';

const FITS: readonly MediaFit[] = ['cover', 'contain', 'fill'];
const hex = (value: unknown, fallback: string) =>
  typeof value === 'string' && /^#[0-9a-f]{6}$/i.test(value) ? value : fallback;

export function BackgroundGroup({
  background,
  onChange,
  onPickMedia,
}: {
  background: JsonValue | null | undefined;
  /** Stores a new background; `key` coalesces a burst (a colour dragged across its picker). */
  onChange(background: Background, key?: string): void;
  onPickMedia(kind: 'image' | 'video', deliver: (path: string) => void): void;
}) {
  const t = useT();
  const kind = backgroundKind(background);
  const record = isRecord(background) ? background : {};
  const value = typeof record.value === 'string' ? record.value : '';
  const opacity = backgroundOpacity(background);
  const set = (change: BackgroundChange, key?: string) => onChange(withBackground(background, change), key);

  const media = (mode: 'image' | 'video') => (
    <>
      <button
        type="button"
        className="qv-editor-tool"
        onClick={() =>
          onPickMedia(mode, (path) =>
            onChange(mode === 'image' ? pickedImage(background, path) : pickedVideo(background, path)),
          )
        }
      >
        {mode === 'image'
          ? t(value ? 'editor.insp.changeImage' : 'editor.insp.setImage')
          : t(value ? 'editor.insp.changeVideo' : 'editor.insp.setVideo')}
      </button>
      {value ? (
        <span className="qv-insp-file">
          <span className="qv-insp-file-name" title={value}>
            {fileName(value)}
          </span>
          <button
            type="button"
            className="qv-insp-x"
            aria-label={t('editor.insp.removeMedia', { name: fileName(value) })}
            title={t('editor.insp.removeMedia', { name: fileName(value) })}
            onClick={() => onChange(clearedMedia())}
          >
            ✕
          </button>
        </span>
      ) : null}
      <label className="qv-editor-field">
        {t('editor.insp.fit')}
        <select
          value={FITS.includes(record.objectFit as MediaFit) ? (record.objectFit as MediaFit) : 'cover'}
          onChange={(event) => set({ objectFit: event.target.value })}
        >
          {FITS.map((fit) => (
            <option key={fit} value={fit}>
              {t(`editor.insp.bgFit.${fit}`)}
            </option>
          ))}
        </select>
      </label>
      {mode === 'video' ? (
        <span className="qv-insp-row">
          {(['loop', 'muted'] as const).map((field) => (
            <label key={field} className="qv-editor-field">
              <input
                type="checkbox"
                checked={record[field] !== false}
                onChange={(event) => set({ [field]: event.target.checked })}
              />
              {t(field === 'loop' ? 'editor.tool.loop' : 'editor.tool.muted')}
            </label>
          ))}
        </span>
      ) : null}
    </>
  );

  return (
    <InspectorGroup title={t('editor.insp.background')}>
      <div className="qv-editor-buttons" role="group" aria-label={t('editor.insp.background')}>
        {BACKGROUND_KINDS.map((option) => (
          <button
            key={option}
            type="button"
            aria-pressed={kind === option}
            onClick={() => kind !== option && onChange(switchBackground(background, option))}
          >
            {t(`editor.insp.bg.${option}`)}
          </button>
        ))}
      </div>
      {kind === 'color' ? (
        <label className="qv-editor-field">
          <input
            type="color"
            aria-label={t('editor.insp.bgColor')}
            value={hex(value, '#1a1a2e')}
            onChange={(event) => set({ value: event.target.value }, 'background')}
          />
          {t('editor.insp.canvasColor')}
          <span className="qv-insp-value">{value}</span>
        </label>
      ) : null}
      {kind === 'image' ? media('image') : null}
      {kind === 'video' ? media('video') : null}
      {kind === 'gradient' ? (
        <div className="qv-insp-row">
          <input
            type="color"
            aria-label={t('editor.insp.gradientFrom')}
            value={hex(record.from, '#1a1a2e')}
            onChange={(event) => set({ from: event.target.value }, 'background')}
          />
          <input
            type="color"
            aria-label={t('editor.insp.gradientTo')}
            value={hex(record.to, '#0a0a18')}
            onChange={(event) => set({ to: event.target.value }, 'background')}
          />
          <label className="qv-editor-field">
            <input
              type="number"
              className="qv-editor-number"
              min={0}
              max={360}
              aria-label={t('editor.insp.angle')}
              value={typeof record.angle === 'number' ? record.angle : 135}
              onChange={(event) => {
                const angle = boundedNumber(event.target.value, 0, 360);
                if (angle !== null) set({ angle }, 'background');
              }}
            />
            {t('editor.insp.degrees')}
          </label>
          <span
            className="qv-insp-gradient"
            aria-hidden="true"
            style={{
              background: `linear-gradient(${typeof record.angle === 'number' ? record.angle : 135}deg, ${hex(record.from, '#1a1a2e')}, ${hex(record.to, '#0a0a18')})`,
            }}
          />
        </div>
      ) : null}
      <label className="qv-editor-field qv-insp-range" title={t('editor.insp.opacityTip')}>
        {t('editor.insp.opacity')}
        <input
          type="range"
          min={0}
          max={1}
          step={0.05}
          value={opacity}
          onChange={(event) => set({ opacity: Number(event.target.value) }, 'background')}
        />
        <span className="qv-editor-nowrap">{Math.round(opacity * 100)}%</span>
      </label>
    </InspectorGroup>
  );
}
