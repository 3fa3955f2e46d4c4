// The zone content drawer: picks what a zone shows from the cameras, the media
// library, the Bible, the custom presentations, the songs and the timers.
import { useEffect, useState, type KeyboardEvent } from 'react';
import { songDisplayItem } from '../../songs/songFunctions';
import { fetchSong } from '../../store/songCache';
import { buildCustomSlideItem } from '../../slides/customSlideItem';
import { invoke, messageOf, type DisplayItem } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { resolveAssetUrl } from '../../store/paths';
import { Button, IconButton } from '../../ui/components/Button';
import { Icon, type IconName } from '../../ui/components/icons';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { emptyCamera, parseVerseReference } from './builderLogic';
import { isRecord } from '../../lib/records';

type Data = Record<string, unknown>;
const text = (value: unknown): string => (typeof value === 'string' ? value : '');

const TABS = ['camera', 'media', 'bible', 'slides', 'songs', 'timer'] as const;
type Tab = (typeof TABS)[number];

export interface ZoneContentDrawerProps {
  onPick(item: DisplayItem): void;
  onClose(): void;
}

const cameraItem = (deviceId: string): DisplayItem => ({ type: 'Camera', data: emptyCamera(deviceId) });

/** A presentation's slide as the output reads a custom slide. The drawer's slide lists
 *  hold no theme, so a picked slide draws with the renderer's defaults. */
export function slideItem(presentation: { id: string; name: string }, slides: unknown[], index: number): DisplayItem {
  return buildCustomSlideItem(presentation, slides, index, null);
}

/** Up to three plain texts of a slide's text elements. */
export function slideTexts(slide: unknown): string[] {
  const elements = isRecord(slide) && Array.isArray(slide.elements) ? slide.elements : [];
  return elements
    .filter(
      (element): element is Data => isRecord(element) && element.kind === 'text' && typeof element.content === 'string',
    )
    .map((element) => text(element.content).trim())
    .filter(Boolean)
    .slice(0, 3);
}

export function ZoneContentDrawer({ onPick, onClose }: ZoneContentDrawerProps) {
  const t = useT();
  const [tab, setTab] = useState<Tab>('camera');
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    }
  };
  return (
    <div className="sb-drawer" role="dialog" aria-labelledby="sb-drawer-title" onKeyDown={onKeyDown}>
      <header className="sb-drawer-head">
        <h3 id="sb-drawer-title" className="sb-heading">
          {t('sb.drawer')}
        </h3>
        <IconButton icon="close" label={t('sb.drawerClose')} onClick={onClose} autoFocus />
      </header>
      <div className="sb-tabs" role="tablist">
        {TABS.map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`sb-tab${tab === id ? ' is-active' : ''}`}
            onClick={() => setTab(id)}
          >
            {t(`sb.tab.${id}` as TranslationKey)}
          </button>
        ))}
      </div>
      <div className="sb-drawer-body slim-scroll" role="tabpanel">
        {tab === 'camera' && <CameraTab onPick={onPick} />}
        {tab === 'media' && <MediaTab onPick={onPick} />}
        {tab === 'bible' && <BibleTab onPick={onPick} />}
        {tab === 'slides' && <SlidesTab onPick={onPick} />}
        {tab === 'songs' && <SongsTab onPick={onPick} />}
        {tab === 'timer' && <TimerTab onPick={onPick} />}
      </div>
    </div>
  );
}

type PickProps = { onPick(item: DisplayItem): void };

function CameraTab({ onPick }: PickProps) {
  const t = useT();
  const { phones, locals } = useConsoleShallow((state) => ({
    phones: state.phoneCameras,
    locals: state.availableCameras,
  }));
  // The detected cameras as they are now: one may have been plugged in since the last look.
  useEffect(() => void consoleStore.getState().refreshCameras(), []);
  return (
    <>
      <CameraSection
        title={t('sb.phoneCameras')}
        empty={t('sb.noPhones')}
        cameras={phones}
        icon="phone"
        unnamed={t('sb.label.phoneCamera')}
        onPick={onPick}
      />
      <CameraSection
        title={t('sb.localCameras')}
        empty={t('sb.noLocal')}
        cameras={locals}
        icon="monitor"
        unnamed={t('sb.localCamera')}
        marked
        onPick={onPick}
      />
    </>
  );
}

/** One kind of camera: a button each (named `unnamed` when it has no label), or `empty`.
 *  `marked` buttons carry the camera's device id. */
function CameraSection({
  title,
  empty,
  cameras,
  icon,
  unnamed,
  marked = false,
  onPick,
}: PickProps & {
  title: string;
  empty: string;
  cameras: ReadonlyArray<{ deviceId: string; label: string }>;
  icon: IconName;
  unnamed: string;
  marked?: boolean;
}) {
  return (
    <>
      <h4 className="sb-section-title">{title}</h4>
      {cameras.length === 0 ? (
        <p className="sb-note">{empty}</p>
      ) : (
        <div className="sb-pick-list">
          {cameras.map((camera) => (
            <button
              key={camera.deviceId}
              type="button"
              className="sb-pick"
              data-device-id={marked ? camera.deviceId : undefined}
              onClick={() => onPick(cameraItem(camera.deviceId))}
            >
              <Icon name={icon} size={14} /> {camera.label || unnamed}
            </button>
          ))}
        </div>
      )}
    </>
  );
}

function MediaTab({ onPick }: PickProps) {
  const t = useT();
  const { media, appDataDir } = useConsoleShallow((state) => ({ media: state.media, appDataDir: state.appDataDir }));
  if (media.length === 0) return <p className="sb-note">{t('sb.noMedia')}</p>;
  return (
    <div className="sb-grid-3">
      {media.map((item) => (
        <button
          key={item.id}
          type="button"
          className="sb-media"
          title={item.name}
          aria-label={item.name}
          onClick={() => onPick({ type: 'Media', data: item })}
        >
          {item.media_type === 'Image' ? (
            <img src={resolveAssetUrl(item.thumbnail_path || item.path, appDataDir)} alt="" />
          ) : (
            <Icon name={item.media_type === 'Video' ? 'film' : 'music'} size={22} />
          )}
          <span className="sb-media-name">{item.name}</span>
        </button>
      ))}
    </div>
  );
}

function BibleTab({ onPick }: PickProps) {
  const t = useT();
  const { books, version } = useConsoleShallow((state) => ({ books: state.books, version: state.bibleVersion }));
  const [reference, setReference] = useState('John 3 16');
  const [fetching, setFetching] = useState(false);
  const fetchVerse = async () => {
    const parsed = parseVerseReference(reference);
    if (!parsed) return;
    setFetching(true);
    try {
      const verse = await invoke('get_verse', { ...parsed, version });
      if (verse) onPick({ type: 'Verse', data: verse });
    } catch (error) {
      // The picker only logs: the operator sees that nothing was picked and can retry.
      console.warn(`[scene-builder] get_verse failed: ${messageOf(error)}`);
    } finally {
      setFetching(false);
    }
  };
  return (
    <>
      <form
        className="sb-ref-row"
        onSubmit={(event) => {
          event.preventDefault();
          void fetchVerse();
        }}
      >
        <input
          className="qv-input"
          value={reference}
          aria-label={t('sb.refLabel')}
          placeholder={t('sb.refPlaceholder')}
          onChange={(event) => setReference(event.target.value)}
        />
        <Button type="submit" size="sm" variant="primary" disabled={fetching}>
          {fetching ? '…' : t('sb.fetch')}
        </Button>
      </form>
      <div className="sb-chip-row">
        {books.slice(0, 8).map((book) => (
          <button key={book} type="button" className="sb-chip" onClick={() => setReference(`${book} 1 1`)}>
            {book}
          </button>
        ))}
      </div>
      <p className="sb-note">{t('sb.formatNote', { version })}</p>
    </>
  );
}

function SlidesTab({ onPick }: PickProps) {
  const t = useT();
  const { list, slides } = useConsoleShallow((state) => ({ list: state.studioList, slides: state.studioSlides }));
  const [open, setOpen] = useState<string | null>(null);
  if (list.length === 0) return <p className="sb-note">{t('sb.noPresentations')}</p>;
  return (
    <div className="sb-pick-list">
      {list.map((presentation) => {
        const own = slides[presentation.id] ?? [];
        const count = presentation.slide_count ?? own.length;
        return (
          <div key={presentation.id} className="sb-pres">
            <button
              type="button"
              className="sb-pick"
              aria-expanded={open === presentation.id}
              onClick={() => setOpen(open === presentation.id ? null : presentation.id)}
            >
              <Icon name="presentation" size={14} /> {presentation.name}
              <span className="sb-pick-meta">{t('sb.slideCount', { n: count })}</span>
            </button>
            {open === presentation.id && (
              <div className="sb-grid-4">
                {own.map((slide, index) => {
                  const texts = slideTexts(slide);
                  return (
                    <button
                      key={index}
                      type="button"
                      className="sb-slide"
                      title={t('sb.slideTitle', { n: index + 1 })}
                      onClick={() => onPick(slideItem(presentation, own, index))}
                    >
                      {texts.length > 0 ? texts.join(' · ') : `S${index + 1}`}
                    </button>
                  );
                })}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}

function SongsTab({ onPick }: PickProps) {
  const t = useT();
  const { songs, hymns } = useConsoleShallow((state) => ({ songs: state.songs, hymns: state.hymnLibrary }));
  const all = [...songs, ...hymns];
  if (all.length === 0) return <p className="sb-note">{t('sb.noSongs')}</p>;
  return (
    <div className="sb-pick-list">
      {all.map((song) => (
        <button
          key={song.id}
          type="button"
          className="sb-pick"
          onClick={() =>
            void fetchSong(song.id).then((whole) => {
              if (whole) onPick(songDisplayItem(whole, 0));
            })
          }
        >
          <Icon name="music" size={14} /> {song.title}
          <span className="sb-pick-meta">{song.style === 'LowerThird' ? t('sb.songOverlay') : t('sb.songFull')}</span>
        </button>
      ))}
    </div>
  );
}

const TIMERS = [
  ['clock', 'sb.timer.clock'],
  ['countup', 'sb.timer.countup'],
  ['countdown', 'sb.timer.countdown'],
] as const;

function TimerTab({ onPick }: PickProps) {
  const t = useT();
  return (
    <div className="sb-pick-list">
      {TIMERS.map(([type, key]) => (
        <button
          key={type}
          type="button"
          className="sb-pick"
          onClick={() =>
            onPick({ type: 'Timer', data: { timer_type: type, duration_secs: null, label: null, started_at: null } })
          }
        >
          {t(key)}
        </button>
      ))}
    </div>
  );
}
