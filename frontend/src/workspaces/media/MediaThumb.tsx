// The pieces of a library card: the type icon and the thumbnail. A card shows the
// stored JPEG thumbnail (or the image itself), never a video element: each live
// video costs a media pipeline in the web view.
import { useState } from 'react';
import type { MediaItem } from '../../generated/contract';
import { useConsoleStore } from '../../store/consoleStore';
import { resolveAssetUrl } from '../../store/paths';
import { Icon, type IconName } from '../../ui/components/icons';
import { durationText, kindOf } from './mediaActions';

export function mediaTypeIcon(item: MediaItem): IconName {
  const kind = kindOf(item);
  return kind === 'video' ? 'film' : kind === 'audio' ? 'radio' : 'image';
}

export function MediaThumb({
  item,
  fit = 'cover',
  greyed = false,
}: {
  item: MediaItem;
  fit?: 'cover' | 'contain' | 'fill';
  greyed?: boolean;
}) {
  const appDataDir = useConsoleStore((state) => state.appDataDir);
  const [failed, setFailed] = useState<string | null>(null);
  const kind = kindOf(item);
  const picture = item.thumbnail_path || (kind === 'image' ? item.path : '');
  const url = picture ? resolveAssetUrl(picture, appDataDir) : '';
  const duration = durationText(item.duration);
  return (
    <span className={`qv-media-thumb${greyed ? ' is-greyed' : ''}`} data-testid="media-thumb">
      {url && failed !== url ? (
        <img src={url} alt="" loading="lazy" style={{ objectFit: fit }} onError={() => setFailed(url)} />
      ) : (
        <Icon name={mediaTypeIcon(item)} size={28} />
      )}
      {kind !== 'image' && (
        <span className="qv-media-duration">{duration || (kind === 'video' ? 'VIDEO' : 'AUDIO')}</span>
      )}
    </span>
  );
}
