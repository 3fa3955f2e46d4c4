// The media workspace: the library grid with its type filters, search, order and
// many-item tagging, the inspector of one item (fit, playback, logo, edit, delete),
// relinking of missing files, and, under the camera filter, the camera desk at full size.
import { useEffect, useMemo, useState } from 'react';
import type { MediaItem } from '../../generated/contract';
import { CameraPanel } from '../../live/camera/CameraPanel';
import { updateSettings } from '../../shell/liveActions';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { setDragItem } from '../../store/drag';
import { Button, IconButton } from '../../ui/components/Button';
import { SearchInput } from '../../ui/components/SearchInput';
import { StatusPill } from '../../ui/components/StatusPill';
import { isPhoneCamera } from '../../lib/cameraModel';
import { VirtualGrid } from '../../ui/components/VirtualGrid';
import { ConfirmDialog, Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import {
  bulkDeleteMedia,
  bulkUpdateMedia,
  deleteMedia,
  durationText,
  filterMedia,
  kindOf,
  mediaDisplayItem,
  mediaReferences,
  missingMedia,
  orderMedia,
  relinkMedia,
  setMediaFit,
  setMediaPlayback,
  splitTags,
  updateMediaMetadata,
  uploadMedia,
  type MediaOrder,
  type TypeFilter,
} from './mediaActions';
import { doorsOf, type ItemDoors, type WorkspaceItemProps } from '../itemDoors';
import { MediaThumb, mediaTypeIcon } from './MediaThumb';
import { Icon } from '../../ui/components/icons';
import '../library.css';
import './media.css';

const MISSING_CHECK_MS = 300;
/** The grid's narrowest column and a card's height before one is measured. */
const MEDIA_CARD_MIN_WIDTH = 210;
const MEDIA_CARD_HEIGHT = 230;
const FILTERS: Array<[TypeFilter | 'camera', TranslationKey]> = [
  ['all', 'media.filter.all'],
  ['image', 'media.filter.image'],
  ['video', 'media.filter.video'],
  ['audio', 'media.filter.audio'],
  ['camera', 'media.filter.camera'],
];
const ORDERS: Array<[MediaOrder, TranslationKey]> = [
  ['name', 'media.order.name'],
  ['newest', 'media.order.newest'],
  ['type', 'media.order.type'],
  ['longest', 'media.order.longest'],
];
const HEADINGS: Record<TypeFilter, TranslationKey> = {
  all: 'media.heading.all',
  image: 'media.heading.image',
  video: 'media.heading.video',
  audio: 'media.heading.audio',
};
const FITS: Array<[string, TranslationKey, TranslationKey]> = [
  ['contain', 'media.fit.contain', 'media.fit.containHint'],
  ['cover', 'media.fit.cover', 'media.fit.coverHint'],
  ['fill', 'media.fit.fill', 'media.fit.fillHint'],
];
const RATES = [0.5, 0.75, 1, 1.25, 1.5, 2];

/** The camera mode's heading: the state of the selected camera as a badge (on air when the
 *  live item shows it, else preview; idle with none selected) and its name and kind. */
function CameraHeading() {
  const t = useT();
  const { selectedId, liveCameraId, phones, names, locals } = useConsoleShallow((state) => ({
    selectedId: state.selectedCameraId,
    liveCameraId: state.liveItem?.type === 'Camera' ? state.liveItem.data.deviceId : null,
    phones: state.phoneCameras,
    names: state.cameraNames,
    locals: state.availableCameras,
  }));
  const onAir = selectedId !== null && liveCameraId === selectedId;
  const name = selectedId
    ? names[selectedId] ||
      phones.find((camera) => camera.deviceId === selectedId)?.label ||
      locals.find((camera) => camera.deviceId === selectedId)?.label ||
      t('media.camera.unnamed')
    : '';
  return (
    <div>
      <div className="qv-media-camera-title">
        <h1 className="qv-lib-title">{t('media.cameraTitle')}</h1>
        <StatusPill
          tone={onAir ? 'live' : selectedId ? 'stage' : 'neutral'}
          pulsing={onAir}
          label={t(onAir ? 'media.camera.onAir' : selectedId ? 'media.camera.preview' : 'media.camera.idle')}
          data-testid="media-camera-state"
        />
      </div>
      <p className="qv-lib-muted" data-testid="media-camera-subtitle">
        {selectedId
          ? t('media.camera.subtitle', {
              name,
              kind: t(isPhoneCamera(selectedId) ? 'media.camera.phone' : 'media.camera.webcam'),
            })
          : t('media.camera.choose')}
      </p>
    </div>
  );
}

export default function MediaTab(props: WorkspaceItemProps) {
  const { onStage, onLive, onAddToSchedule } = doorsOf(props);
  const t = useT();
  const { media, filter } = useConsoleShallow((state) => ({ media: state.media, filter: state.mediaFilter }));
  const [inspectedId, setInspectedId] = useState<string | null>(null);
  const [checked, setChecked] = useState<string[]>([]);
  const [missing, setMissing] = useState<Set<string>>(new Set());
  const [query, setQuery] = useState('');
  const [order, setOrder] = useState<MediaOrder>('name');
  const [tagField, setTagField] = useState('');
  const [categoryField, setCategoryField] = useState('');
  const [editing, setEditing] = useState<MediaItem | null>(null);
  const [deleting, setDeleting] = useState<MediaItem | null>(null);
  const [bulkRefs, setBulkRefs] = useState<'used' | 'unused' | 'unknown' | null>(null);
  const [uploading, setUploading] = useState(false);

  // The missing-file check follows the number of items, a newer change cancelling a pending one.
  const count = media.length;
  useEffect(() => {
    const timer = setTimeout(() => {
      void missingMedia(consoleStore.getState().media).then((found) => found && setMissing(found));
    }, MISSING_CHECK_MS);
    return () => clearTimeout(timer);
  }, [count]);

  const camera = filter === 'camera';
  const typeFilter: TypeFilter = (['image', 'video', 'audio'] as const).find((kind) => kind === filter) ?? 'all';
  const shown = useMemo(
    () => orderMedia(filterMedia(media, typeFilter, query), order),
    [media, typeFilter, query, order],
  );
  const counts = useMemo(() => {
    const byKind: Record<string, number> = { all: media.length, image: 0, video: 0, audio: 0 };
    for (const item of media) byKind[kindOf(item)] = (byKind[kindOf(item)] ?? 0) + 1;
    return byKind;
  }, [media]);
  const inspected = inspectedId ? (media.find((item) => item.id === inspectedId) ?? null) : null;
  const upload = async () => {
    setUploading(true);
    await uploadMedia({ importing: t('media.importing'), added: t('media.added') });
    setUploading(false);
  };
  const afterBulk = () => {
    setChecked([]);
    setTagField('');
  };
  const askBulkDelete = async () => {
    const answers = await Promise.all(checked.map((id) => mediaReferences(id)));
    setBulkRefs(
      answers.some((found) => found === null)
        ? 'unknown'
        : answers.some((found) => (found ?? []).length > 0)
          ? 'used'
          : 'unused',
    );
  };

  return (
    <div className="qv-media" data-testid="media-tab">
      <header className="qv-lib-header">
        {camera ? (
          <CameraHeading />
        ) : (
          <div>
            <h1 className="qv-lib-title">{t('media.title')}</h1>
            <p className="qv-lib-muted">
              {t(media.length === 1 ? 'media.subtitleOne' : 'media.subtitle', { count: media.length })}
            </p>
          </div>
        )}
        <div className="qv-lib-row" role="group" aria-label={t('media.filterLabel')}>
          {FILTERS.map(([value, key]) => (
            <button
              key={value}
              type="button"
              className={`qv-lib-chip${filter === value ? ' is-current' : ''}`}
              aria-pressed={filter === value}
              onClick={() => consoleStore.getState().setMediaFilter(value)}
            >
              {t(key)}
              {value !== 'camera' ? ` (${counts[value] ?? 0})` : ''}
            </button>
          ))}
          {camera ? (
            <IconButton
              icon="activity"
              label={t('media.refreshCameras')}
              onClick={() => void consoleStore.getState().refreshCameras()}
            />
          ) : (
            <Button icon="upload" loading={uploading} onClick={() => void upload()}>
              {t('media.upload')}
            </Button>
          )}
        </div>
      </header>
      {camera ? (
        <div className="qv-media-camera" data-testid="media-camera">
          <CameraPanel onStage={onStage} onLive={onLive} onAddToSchedule={onAddToSchedule} />
        </div>
      ) : (
        <>
          <div className="qv-lib-row">
            {/* Opening Media (F3) puts the focus where the operator types what to find. */}
            <SearchInput
              className="qv-lib-search"
              autoFocus
              value={query}
              placeholder={t('media.search')}
              aria-label={t('media.search')}
              onChange={(event) => setQuery(event.target.value)}
            />
            {query !== '' && <IconButton icon="close" label={t('media.clearSearch')} onClick={() => setQuery('')} />}
            <select
              className="qv-input"
              aria-label={t('media.orderLabel')}
              value={order}
              onChange={(event) => setOrder(event.target.value as MediaOrder)}
            >
              {ORDERS.map(([value, key]) => (
                <option key={value} value={value}>
                  {t(key)}
                </option>
              ))}
            </select>
          </div>
          {checked.length > 0 && (
            <details className="qv-lib-box" open data-testid="media-bulk">
              <summary>
                {checked.length} {t('media.bulk.selected')} · {t('media.bulk.manage')}
              </summary>
              <div className="qv-lib-row">
                <Button size="sm" variant="live-outline" onClick={() => void askBulkDelete()}>
                  {t('media.bulk.delete')}
                </Button>
                <Button size="sm" variant="ghost" onClick={() => setChecked([])}>
                  {t('media.bulk.clear')}
                </Button>
                <input
                  className="qv-input"
                  aria-label={t('media.bulk.tags')}
                  placeholder={t('media.bulk.tags')}
                  value={tagField}
                  onChange={(event) => setTagField(event.target.value)}
                />
                {(['add', 'remove'] as const).map((how) => (
                  <Button
                    key={how}
                    size="sm"
                    variant="ghost"
                    onClick={async () => {
                      const tags = splitTags(tagField);
                      if (tags.length === 0) return;
                      if (await bulkUpdateMedia(checked, how === 'add' ? tags : [], how === 'add' ? [] : tags))
                        afterBulk();
                    }}
                  >
                    {t(how === 'add' ? 'media.bulk.addTags' : 'media.bulk.removeTags')}
                  </Button>
                ))}
                <input
                  className="qv-input"
                  aria-label={t('media.bulk.category')}
                  placeholder={t('media.bulk.category')}
                  value={categoryField}
                  onChange={(event) => setCategoryField(event.target.value)}
                />
                <Button
                  size="sm"
                  variant="ghost"
                  onClick={async () => {
                    const category = categoryField.trim();
                    if (category === '') return;
                    if (await bulkUpdateMedia(checked, [], [], category)) {
                      setChecked([]);
                      setCategoryField('');
                    }
                  }}
                >
                  {t('media.bulk.set')}
                </Button>
                <IconButton
                  icon="close"
                  label={t('media.bulk.clearCategory')}
                  onClick={async () => {
                    if (await bulkUpdateMedia(checked, [], [], '')) {
                      setChecked([]);
                      setCategoryField('');
                    }
                  }}
                />
              </div>
            </details>
          )}
          <div className="qv-media-body">
            <section className="qv-media-grid-area slim-scroll">
              {shown.length === 0 ? (
                <p className="qv-media-empty" role="status">
                  {t(query.trim() !== '' ? 'media.empty.search' : 'media.empty.library')}
                </p>
              ) : (
                <>
                  <p className="qv-lib-muted">
                    {t(HEADINGS[typeFilter])} ·{' '}
                    {t(shown.length === 1 ? 'media.count.one' : 'media.count.many', { count: shown.length })}
                  </p>
                  <VirtualGrid
                    className="qv-media-grid"
                    testId="media-grid"
                    items={shown}
                    itemKey={(item) => item.id}
                    minColumnWidth={MEDIA_CARD_MIN_WIDTH}
                    estimatedRowHeight={MEDIA_CARD_HEIGHT}
                    renderItem={(item) => (
                      <MediaCard
                        item={item}
                        missing={missing.has(item.id)}
                        checked={checked.includes(item.id)}
                        inspected={item.id === inspectedId}
                        onCheck={(on) =>
                          setChecked((now) => (on ? [...now, item.id] : now.filter((id) => id !== item.id)))
                        }
                        onInspect={() => setInspectedId(item.id)}
                        onStage={onStage}
                        onLive={onLive}
                        onAddToSchedule={onAddToSchedule}
                      />
                    )}
                  />
                </>
              )}
            </section>
            <Inspector
              item={inspected}
              missing={inspected ? missing.has(inspected.id) : false}
              onClose={() => setInspectedId(null)}
              onStage={onStage}
              onLive={onLive}
              onAddToSchedule={onAddToSchedule}
              onEdit={setEditing}
              onDelete={setDeleting}
            />
          </div>
        </>
      )}
      {editing && <EditDialog item={editing} onClose={() => setEditing(null)} />}
      {deleting && <DeleteDialog item={deleting} onClose={() => setDeleting(null)} />}
      <ConfirmDialog
        open={bulkRefs !== null}
        title={t('media.bulk.deleteTitle', { count: checked.length })}
        description={t(
          bulkRefs === 'used'
            ? 'media.bulk.deleteUsed'
            : bulkRefs === 'unknown'
              ? 'media.refs.unknown'
              : 'media.bulk.deleteUnused',
        )}
        confirmLabel={t('media.bulk.deleteConfirm')}
        confirmVariant="live"
        onClose={() => setBulkRefs(null)}
        onConfirm={async () => {
          if (!(await bulkDeleteMedia(checked))) throw new Error('bulk delete refused');
          setChecked([]);
        }}
      />
    </div>
  );
}

type ItemActions = ItemDoors;

function MediaCard({
  item,
  missing,
  checked,
  inspected,
  onCheck,
  onInspect,
  onStage,
  onLive,
  onAddToSchedule,
}: ItemActions & {
  item: MediaItem;
  missing: boolean;
  checked: boolean;
  inspected: boolean;
  onCheck(on: boolean): void;
  onInspect(): void;
}) {
  const t = useT();
  const detail = item.category || item.tags.slice(0, 2).join(' · ') || t('media.card.noDetail');
  return (
    <div
      className={`qv-lib-card qv-media-card${inspected ? ' is-selected' : ''}${missing ? ' is-missing' : ''}`}
      data-testid="media-card"
    >
      <button
        type="button"
        className="qv-media-card-thumb"
        title={t('media.card.drag')}
        aria-label={t('media.card.inspect', { name: item.name })}
        draggable
        onDragStart={(event) => setDragItem(event, mediaDisplayItem(item))}
        onClick={onInspect}
      >
        <MediaThumb item={item} greyed={missing} />
        {missing ? (
          <span className="qv-media-missing">{t('media.card.missing')}</span>
        ) : (
          <span className="qv-media-badge">
            <Icon name={mediaTypeIcon(item)} size={12} /> {t(`media.type.${item.media_type}`)}
          </span>
        )}
      </button>
      <label className="qv-media-check">
        <input
          type="checkbox"
          checked={checked}
          aria-label={t('media.card.select', { name: item.name })}
          onChange={(event) => onCheck(event.target.checked)}
        />
      </label>
      <button type="button" className="qv-media-name" onClick={onInspect}>
        {item.name}
      </button>
      <span className="qv-lib-muted">{detail}</span>
      <span className="qv-lib-row">
        {missing ? (
          <Button
            size="xs"
            variant="warning"
            onClick={() => void relinkMedia(item, (error) => t('media.relinkFailed', { error }))}
          >
            {t('media.card.relink')}
          </Button>
        ) : (
          <>
            <Button size="xs" variant="stage" onClick={() => onStage(mediaDisplayItem(item))}>
              {t('media.card.stage')}
            </Button>
            <Button size="xs" variant="live" onClick={() => onLive(mediaDisplayItem(item))}>
              {t('media.card.live')}
            </Button>
            <IconButton
              icon="calendar"
              label={t('media.addToPlan')}
              onClick={() => onAddToSchedule(mediaDisplayItem(item))}
            />
          </>
        )}
      </span>
    </div>
  );
}

function Inspector({
  item,
  missing,
  onClose,
  onStage,
  onLive,
  onAddToSchedule,
  onEdit,
  onDelete,
}: ItemActions & {
  item: MediaItem | null;
  missing: boolean;
  onClose(): void;
  onEdit(item: MediaItem): void;
  onDelete(item: MediaItem): void;
}) {
  const t = useT();
  if (!item) {
    return (
      <aside className="qv-media-inspector" data-testid="media-inspector">
        <strong>{t('media.inspector.empty')}</strong>
        <p className="qv-lib-muted">{t('media.inspector.emptyHint')}</p>
      </aside>
    );
  }
  const kind = kindOf(item);
  const duration = durationText(item.duration);
  const fit = item.fit_mode || 'contain';
  const loop = item.loop_playback ?? true;
  const rate = item.playback_rate ?? 1;
  const volume = item.volume ?? 1;
  const setLogo = async () => {
    const settings = consoleStore.getState().settings;
    const saved = await updateSettings({
      ...settings,
      background_logo_path: item.path,
      background_logo_fit: item.fit_mode || 'cover',
      show_background_logo: true,
    });
    if (saved) consoleStore.getState().setToast(t('media.logoSet'));
  };
  return (
    <aside className="qv-media-inspector slim-scroll" data-testid="media-inspector">
      <header className="qv-lib-row">
        <Icon name={mediaTypeIcon(item)} size={16} />
        <div className="qv-media-grow">
          <strong>{item.name}</strong>
          <p className="qv-lib-muted">
            {t(`media.type.${item.media_type}`)}
            {duration ? ` · ${duration}` : ''}
          </p>
        </div>
        <IconButton icon="close" label={t('media.inspector.close')} onClick={onClose} />
      </header>
      <div className="qv-lib-row">
        {missing ? (
          <Button
            size="sm"
            variant="warning"
            onClick={() => void relinkMedia(item, (error) => t('media.relinkFailed', { error }))}
          >
            {t('media.inspector.relink')}
          </Button>
        ) : (
          <>
            <Button size="sm" variant="stage" onClick={() => onStage(mediaDisplayItem(item))}>
              {t('media.inspector.stage')}
            </Button>
            <Button size="sm" variant="live" onClick={() => onLive(mediaDisplayItem(item))}>
              {t('media.inspector.live')}
            </Button>
            <Button size="sm" variant="stage-outline" onClick={() => onAddToSchedule(mediaDisplayItem(item))}>
              {t('media.addToPlan')}
            </Button>
          </>
        )}
      </div>
      <div className="qv-media-preview">
        <MediaThumb item={item} fit="contain" greyed={missing} />
      </div>
      <div className="qv-lib-row">
        <span className="qv-media-badge-inline">{t(`media.type.${item.media_type}`)}</span>
        {item.category && <span className="qv-media-badge-inline">{item.category}</span>}
        {item.tags.slice(0, 4).map((tag) => (
          <span key={tag} className="qv-media-badge-inline">
            {tag}
          </span>
        ))}
      </div>
      {item.description && <p className="qv-lib-muted">{item.description}</p>}
      {kind !== 'audio' && (
        <div role="group" aria-label={t('media.fit.label')} className="qv-lib-box">
          <strong>{t('media.fit.label')}</strong>
          <div className="qv-lib-row">
            {FITS.map(([value, key, hint]) => (
              <button
                key={value}
                type="button"
                className={`qv-lib-chip${fit === value ? ' is-current' : ''}`}
                aria-pressed={fit === value}
                title={t(hint)}
                onClick={() => void setMediaFit(item, value)}
              >
                {t(key)}
              </button>
            ))}
          </div>
        </div>
      )}
      {(kind === 'video' || kind === 'audio') && (
        <div role="group" aria-label={t('media.playback')} className="qv-lib-box">
          <strong>{t('media.playback')}</strong>
          <div className="qv-lib-row">
            <Button size="xs" variant="ghost" onClick={() => void setMediaPlayback(item, { loop: !loop })}>
              {t(loop ? 'media.loop' : 'media.once')}
            </Button>
            <select
              className="qv-input"
              aria-label={t('media.speed')}
              value={rate}
              onChange={(event) => void setMediaPlayback(item, { rate: Number(event.target.value) })}
            >
              {RATES.map((value) => (
                <option key={value} value={value}>
                  {value}×
                </option>
              ))}
            </select>
            <Button
              size="xs"
              variant="ghost"
              onClick={() => void setMediaPlayback(item, { volume: volume > 0 ? 0 : 1 })}
            >
              {t(volume > 0 ? 'media.mute' : 'media.unmute')}
            </Button>
          </div>
        </div>
      )}
      <div className="qv-lib-box">
        <strong>{t('media.branding')}</strong>
        <div className="qv-lib-row">
          <Button size="xs" variant="ghost" onClick={() => void setLogo()}>
            {t('media.logo')}
          </Button>
        </div>
      </div>
      <div className="qv-lib-row">
        <Button size="sm" variant="ghost" onClick={() => onEdit(item)}>
          {t('media.edit')}
        </Button>
        <Button size="sm" variant="live-outline" onClick={() => onDelete(item)}>
          {t('media.delete')}
        </Button>
      </div>
    </aside>
  );
}

function EditDialog({ item, onClose }: { item: MediaItem; onClose(): void }) {
  const t = useT();
  const [description, setDescription] = useState(item.description ?? '');
  const [tags, setTags] = useState(item.tags.join(', '));
  const [category, setCategory] = useState(item.category ?? '');
  const save = async () => {
    const saved = await updateMediaMetadata(
      item.id,
      description.trim() === '' ? undefined : description,
      splitTags(tags),
      category.trim() === '' ? undefined : category,
    );
    if (saved) onClose();
  };
  return (
    <Modal
      open
      onClose={onClose}
      title={t('media.editTitle', { name: item.name })}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            {t('dialog.cancel')}
          </Button>
          <Button onClick={() => void save()}>{t('media.save')}</Button>
        </>
      }
    >
      <label className="qv-media-field">
        <span>{t('media.description')}</span>
        <textarea rows={3} value={description} onChange={(event) => setDescription(event.target.value)} />
      </label>
      <label className="qv-media-field">
        <span>{t('media.tags')}</span>
        <input className="qv-input" value={tags} onChange={(event) => setTags(event.target.value)} />
      </label>
      <label className="qv-media-field">
        <span>{t('media.category')}</span>
        <input className="qv-input" value={category} onChange={(event) => setCategory(event.target.value)} />
      </label>
    </Modal>
  );
}

const MAX_LISTED_REFERENCES = 8;

/** The delete question: where the item is still used, or that this could not be checked. */
function DeleteDialog({ item, onClose }: { item: MediaItem; onClose(): void }) {
  const t = useT();
  const [refs, setRefs] = useState<string[] | null | 'checking'>('checking');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    void mediaReferences(item.id).then((found) => live && setRefs(found));
    return () => {
      live = false;
    };
  }, [item.id]);
  const remove = async (removeFile: boolean) => {
    setBusy(true);
    await deleteMedia(item.id, removeFile);
    setBusy(false);
    onClose();
  };
  return (
    <Modal
      open
      onClose={() => !busy && onClose()}
      title={t('media.deleteTitle', { name: item.name })}
      footer={
        <>
          <Button variant="ghost" disabled={busy} onClick={onClose}>
            {t('dialog.cancel')}
          </Button>
          <Button variant="ghost" loading={busy} disabled={refs === 'checking'} onClick={() => void remove(false)}>
            {t('media.removeKeep')}
          </Button>
          <Button variant="live" loading={busy} disabled={refs === 'checking'} onClick={() => void remove(true)}>
            {t('media.deleteFile')}
          </Button>
        </>
      }
    >
      <div role="status" data-testid="media-references">
        {refs === 'checking' ? (
          <p>{t('media.refs.checking')}</p>
        ) : refs === null ? (
          <p>{t('media.refs.unknown')}</p>
        ) : refs.length === 0 ? (
          <p>{t('media.refs.none')}</p>
        ) : (
          <>
            <p>{t(refs.length === 1 ? 'media.refs.usedOne' : 'media.refs.usedMany', { count: refs.length })}</p>
            <ul>
              {refs.slice(0, MAX_LISTED_REFERENCES).map((ref, at) => (
                <li key={at}>{ref}</li>
              ))}
              {refs.length > MAX_LISTED_REFERENCES && (
                <li>{t('media.refs.more', { count: refs.length - MAX_LISTED_REFERENCES })}</li>
              )}
            </ul>
          </>
        )}
      </div>
    </Modal>
  );
}
