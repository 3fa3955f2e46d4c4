// The one media picker: the library's items of one kind, chosen by their stored path,
// with an upload of a new file beside them.
import { useState } from 'react';
import type { MediaItem } from '../../generated/contract';
import { Button } from '../../ui/components/Button';
import { Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import { kindOf } from './mediaActions';
import { MediaThumb } from './MediaThumb';

export type PickMode = 'image' | 'video' | 'audio';

const TITLES: Record<PickMode, TranslationKey> = {
  image: 'media.picker.image',
  video: 'media.picker.video',
  audio: 'media.picker.audio',
};
const EMPTY: Record<PickMode, TranslationKey> = {
  image: 'media.picker.emptyImage',
  video: 'media.picker.emptyVideo',
  audio: 'media.picker.emptyAudio',
};

export function MediaPickerModal({
  media,
  mode = 'image',
  onChoose,
  onClose,
  onUpload,
}: {
  media: readonly MediaItem[];
  mode?: PickMode;
  onChoose(path: string): void;
  onClose(): void;
  onUpload(): Promise<unknown>;
}) {
  const t = useT();
  const [uploading, setUploading] = useState(false);
  const items = media.filter((item) => kindOf(item) === mode);
  const upload = async () => {
    setUploading(true);
    await onUpload();
    setUploading(false);
  };
  return (
    <Modal
      open
      onClose={onClose}
      title={t(TITLES[mode])}
      maxWidth={760}
      headerContent={
        <Button size="sm" variant="ghost" loading={uploading} onClick={() => void upload()}>
          {uploading ? t('media.picker.uploading') : t('media.picker.upload')}
        </Button>
      }
    >
      {items.length === 0 ? (
        <p className="qv-lib-muted" role="status">
          {t(EMPTY[mode])}
        </p>
      ) : (
        <ul className="qv-media-picker" data-testid="media-picker">
          {items.map((item) => (
            <li key={item.id}>
              <button
                type="button"
                className="qv-media-picker-item"
                aria-label={item.name}
                onClick={() => {
                  onChoose(item.path);
                  onClose();
                }}
              >
                <span className="qv-media-card-thumb">
                  <MediaThumb item={item} fit={mode === 'image' ? 'cover' : 'contain'} />
                  <span className="qv-media-picker-select">{t('media.picker.select')}</span>
                </span>
                <span className="qv-media-name">{item.name}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
