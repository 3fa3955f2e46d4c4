// The background picture chooser: the media library's images, one button each.
// Picking one hands its path on; the dialog closes on Escape like every Modal.
import type { MediaItem } from '../../store/backend';
import { resolveAssetUrl } from '../../store/paths';
import { Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';

export function ImagePicker({
  open,
  media,
  appDataDir,
  onPick,
  onClose,
}: {
  open: boolean;
  media: readonly MediaItem[];
  appDataDir: string | null;
  onPick(path: string): void;
  onClose(): void;
}) {
  const t = useT();
  const images = media.filter((item) => item.media_type === 'Image');
  return (
    <Modal open={open} onClose={onClose} title={t('ltd.picker.title')} maxWidth={720}>
      {images.length === 0 ? (
        <p className="qv-ltd-picker-empty">{t('ltd.picker.empty')}</p>
      ) : (
        <ul className="qv-ltd-picker" data-testid="lt-image-picker">
          {images.map((item) => (
            <li key={item.id}>
              <button type="button" onClick={() => onPick(item.path)} title={item.name}>
                <img src={resolveAssetUrl(item.thumbnail_path || item.path, appDataDir)} alt="" loading="lazy" />
                <span>{item.name}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
