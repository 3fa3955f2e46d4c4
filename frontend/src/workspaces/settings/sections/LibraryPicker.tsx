// Picks a file of the media library (images, videos or both) or, when the
// library holds none of the kind, a file through the shell's file dialog.
import { useState } from 'react';
import { invokeShell, messageOf, type MediaItem } from '../../../store/backend';
import { useConsoleShallow } from '../../../store/consoleStore';
import { toLibraryRelativePath } from '../../../store/paths';
import { useLocale } from '../../../ui/i18n/LocaleProvider';

export type PickKind = 'image' | 'video' | 'any';

const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp'];

function ofKind(item: MediaItem, kind: PickKind): boolean {
  const type = item.media_type.toLowerCase();
  return kind === 'any' || type === kind;
}

/** The stored path of a file chosen in the shell's dialog, or null when nothing was chosen. */
export async function chooseImageFile(appDataDir: string | null): Promise<string | null> {
  const chosen = await invokeShell('plugin:dialog|open', {
    title: '',
    multiple: false,
    directory: false,
    filters: [{ name: 'Images', extensions: IMAGE_EXTENSIONS }],
  });
  const path = Array.isArray(chosen) ? chosen[0] : chosen;
  return typeof path === 'string' && path !== '' ? toLibraryRelativePath(path, appDataDir) : null;
}

export function LibraryButton({
  label,
  kind,
  onPick,
  fileFallback,
  testId,
}: {
  label: string;
  kind: PickKind;
  onPick(storedPath: string): void;
  /** Whether an empty library opens the file dialog instead. */
  fileFallback?: boolean;
  testId?: string;
}) {
  const { t } = useLocale();
  const { media, appDataDir, setBackendError } = useConsoleShallow((state) => ({
    media: state.media,
    appDataDir: state.appDataDir,
    setBackendError: state.setBackendError,
  }));
  const [open, setOpen] = useState(false);
  const items = media.filter((item) => ofKind(item, kind));

  const press = async () => {
    if (items.length > 0 || !fileFallback) {
      setOpen(!open);
      return;
    }
    try {
      const path = await chooseImageFile(appDataDir);
      if (path !== null) onPick(path);
    } catch (error) {
      console.error('Failed to set background image:', error);
      setBackendError(`Failed to set background image: ${messageOf(error)}`);
    }
  };

  return (
    <div className="qv-set-picker">
      <button
        type="button"
        className="qv-set-choice"
        aria-expanded={open}
        data-testid={testId}
        onClick={() => void press()}
      >
        {label}
      </button>
      {open && (
        <ul className="qv-set-picker-list slim-scroll" aria-label={label}>
          {items.length === 0 && <li className="qv-set-note">{t('settings.bg.libraryEmpty')}</li>}
          {items.map((item) => (
            <li key={item.id}>
              <button
                type="button"
                className="qv-set-picker-item"
                onClick={() => {
                  onPick(toLibraryRelativePath(item.path, appDataDir));
                  setOpen(false);
                }}
              >
                {item.name}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
