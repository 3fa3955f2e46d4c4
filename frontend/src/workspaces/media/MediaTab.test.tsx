import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MediaItem } from '../../generated/contract';
import { testTransport } from '../../bridge';
import { consoleStore, resetConsoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, flush, installFakeBackend } from '../../test/fakeBackend';
import { mediaItem } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { durationText, filterMedia, mergedTags, orderMedia } from './mediaActions';
import MediaTab from './MediaTab';

vi.mock('../../live/camera/CameraPanel', () => ({ CameraPanel: () => <div data-testid="camera-panel" /> }));

const lily = mediaItem({
  id: 'a',
  name: 'Lily.jpg',
  path: 'a.jpg',
  media_type: 'Image',
  tags: ['easter'],
  description: 'Lilies',
  category: 'Flowers',
});
const cross = mediaItem({
  id: 'b',
  name: 'Cross.jpg',
  path: 'b.jpg',
  media_type: 'Image',
  description: 'the least of these',
});
const hymn = mediaItem({ id: 'c', name: 'Hymn.mp3', path: 'c.mp3', media_type: 'Audio', duration: 3725 });

describe('the media rules', () => {
  it.each([
    [75.9, '1:15'],
    [3725, '62:05'],
    [0, '0:00'],
    [-1, ''],
    [Number.NaN, ''],
    [null, ''],
  ])('duration %s reads %j', (seconds, text) => expect(durationText(seconds)).toBe(text));

  it('a search for EAST finds a tag and a description; the type filter narrows first', () => {
    expect(filterMedia([lily, cross, hymn], 'all', ' EAST ').map((item) => item.id)).toEqual(['a', 'b']);
    expect(filterMedia([lily, cross, hymn], 'audio', '')).toEqual([hymn]);
  });

  it('orders by name, newest (reverse of the store), type, and longest first', () => {
    const ids = (list: MediaItem[]) => list.map((item) => item.id);
    expect(ids(orderMedia([lily, cross, hymn], 'name'))).toEqual(['b', 'c', 'a']);
    expect(ids(orderMedia([lily, cross, hymn], 'newest'))).toEqual(['c', 'b', 'a']);
    expect(ids(orderMedia([lily, cross, hymn], 'type'))).toEqual(['c', 'b', 'a']);
    expect(ids(orderMedia([lily, cross, hymn], 'longest'))[0]).toBe('c');
  });

  it('adds a tag once and removes it everywhere', () => {
    expect(mergedTags(['easter', 'x'], ['easter', 'spring', 'spring'], ['x'])).toEqual(['easter', 'spring']);
  });
});

function renderTab(media: MediaItem[]) {
  seedConsoleStore({ media, mediaFilter: 'all', isInitialized: true, backendAvailable: true });
  return render(
    <LocaleProvider>
      <MediaTab onStage={() => {}} onLive={() => {}} onAddToSchedule={() => {}} />
    </LocaleProvider>,
  );
}

describe('the media workspace', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
    vi.useFakeTimers({ shouldAdvanceTime: true });
  });
  afterEach(() => vi.useRealTimers());

  it('"Add tags" easter on two items, one tagged already, leaves each with one easter and the rest as it was', async () => {
    installFakeBackend({ bulk_update_media: null, check_media_existence_bulk: [true, true, true] });
    renderTab([lily, cross, hymn]);
    fireEvent.click(screen.getByLabelText('Select Lily.jpg'));
    fireEvent.click(screen.getByLabelText('Select Cross.jpg'));
    const bulk = screen.getByTestId('media-bulk');
    fireEvent.change(within(bulk).getByPlaceholderText('Tags, comma-separated'), { target: { value: ' easter, ' } });
    fireEvent.click(within(bulk).getByText('Add tags'));
    await act(flush);
    expect(callsOf('bulk_update_media')[0].args).toEqual({ ids: ['a', 'b'], tagsToAdd: ['easter'], tagsToRemove: [] });
    const byId = Object.fromEntries(consoleStore.getState().media.map((item) => [item.id, item]));
    expect(byId.a).toMatchObject({ tags: ['easter'], description: 'Lilies', category: 'Flowers' });
    expect(byId.b).toMatchObject({ tags: ['easter'], description: 'the least of these', category: null });
    expect(screen.queryByTestId('media-bulk')).toBeNull();
  });

  it('a file gone from disk shows FILE MISSING and RELINK after the check; relinking restores the card', async () => {
    installFakeBackend({
      check_media_existence_bulk: [true, false],
      relink_media: ({ path }) => ({ ...cross, path }),
      'plugin:dialog|open': '/home/op/new.jpg',
    });
    renderTab([lily, cross]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(350);
    });
    expect(callsOf('check_media_existence_bulk')[0].args).toEqual({ paths: ['a.jpg', 'b.jpg'] });
    const card = screen.getAllByTestId('media-card').find((found) => found.textContent?.includes('Cross.jpg'))!;
    expect(within(card).getByText('FILE MISSING')).toBeTruthy();
    expect(within(card).queryByText('STAGE')).toBeNull();
    fireEvent.click(within(card).getByText('RELINK'));
    await act(flush);
    expect(callsOf('relink_media')[0].args).toEqual({ id: 'b', path: '/home/op/new.jpg' });
    expect(consoleStore.getState().media.find((item) => item.id === 'b')?.path).toBe('/home/op/new.jpg');
  });

  it('a refused relink says "Failed to relink media:" with the reason and changes nothing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeBackend({
      check_media_existence_bulk: [false],
      relink_media: fail('The file is not a picture.'),
      'plugin:dialog|open': '/home/op/new.jpg',
    });
    renderTab([cross]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(350);
    });
    fireEvent.click(screen.getByText('RELINK'));
    await act(flush);
    expect(consoleStore.getState().backendError).toBe('Failed to relink media: The file is not a picture.');
    expect(consoleStore.getState().media.find((item) => item.id === 'b')?.path).toBe('b.jpg');
  });

  it('the delete dialog lists where the item is used; a failed check says so and still asks', async () => {
    installFakeBackend({
      check_media_existence_bulk: [true, true],
      get_media_references: ({ id }) => {
        if (id === 'b') throw new Error('database locked');
        return ['Service: Sunday'];
      },
      delete_media: null,
    });
    renderTab([lily, cross]);
    fireEvent.click(screen.getByLabelText('Inspect Cross.jpg'));
    fireEvent.click(within(screen.getByTestId('media-inspector')).getByText('Delete'));
    await act(flush);
    expect(screen.getByTestId('media-references').textContent).toMatch(/^References could not be checked/);
    fireEvent.click(screen.getByText('Cancel'));
    fireEvent.click(screen.getByLabelText('Inspect Lily.jpg'));
    fireEvent.click(within(screen.getByTestId('media-inspector')).getByText('Delete'));
    await act(flush);
    expect(screen.getByTestId('media-references').textContent).toContain('Still used in 1 place');
    fireEvent.click(screen.getByText('Delete File, too'));
    await act(flush);
    expect(callsOf('delete_media')[0].args).toEqual({ id: 'a', removeFile: true });
    expect(screen.getByText('Select media')).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('an upload shows "Importing media…", then "Media added to library"; a failure says why', async () => {
    installFakeBackend({
      'plugin:dialog|open': '/home/op/song.mp3',
      add_media_streaming: hymn,
      list_media: [hymn],
      check_media_existence_bulk: [],
    });
    renderTab([]);
    expect(screen.getByText('No items here yet. Click + UPLOAD to add.')).toBeTruthy();
    fireEvent.click(screen.getByText('Upload'));
    await act(flush);
    expect(consoleStore.getState().toast).toBe('Media added to library');
    expect(screen.getByText('Hymn.mp3')).toBeTruthy();
    installFakeBackend({ 'plugin:dialog|open': '/x.mp3', add_media_streaming: fail('unsupported file') });
    fireEvent.click(screen.getByText('Upload'));
    await act(flush);
    expect(consoleStore.getState().backendError).toBe('Upload failed: unsupported file');
  });

  it('the camera filter shows the camera panel in place of the library; audio shows no display fit', () => {
    installFakeBackend({ check_media_existence_bulk: [true] });
    renderTab([hymn]);
    fireEvent.click(screen.getByLabelText('Inspect Hymn.mp3'));
    expect(within(screen.getByTestId('media-inspector')).queryByText('Display fit')).toBeNull();
    expect(within(screen.getByTestId('media-inspector')).getByText('Audio · 62:05')).toBeTruthy();
    act(() => consoleStore.getState().setMediaFilter('camera'));
    expect(screen.getByTestId('camera-panel')).toBeTruthy();
    expect(screen.queryByTestId('media-grid')).toBeNull();
  });

  it.each([
    [[hymn], '1 item · images, video, and audio'],
    [[hymn, lily], '2 items · images, video, and audio'],
  ])('the header counts %#: "%s"', (media, subtitle) => {
    installFakeBackend({ check_media_existence_bulk: media.map(() => true) });
    renderTab(media);
    expect(screen.getByText(subtitle)).toBeTruthy();
  });

  // The card and the inspector name the kind in the operator's language, not the record's word.
  it.each([
    ['es', 'Video', 'Vídeo'],
    ['es', 'Image', 'Imagen'],
    ['fr', 'Video', 'Vidéo'],
    ['en', 'Audio', 'Audio'],
  ] as const)('in %s, a %s item is called "%s"', (locale, kind, word) => {
    window.localStorage.setItem('pref_locale', locale);
    installFakeBackend({ check_media_existence_bulk: [true] });
    renderTab([mediaItem({ id: 'v', name: 'Welcome', path: 'v.x', media_type: kind, duration: 10 })]);
    window.localStorage.removeItem('pref_locale');
    expect(within(screen.getByTestId('media-card')).getByText(word)).toBeTruthy();
    fireEvent.click(within(screen.getByTestId('media-card')).getAllByRole('button')[0]);
    // Its heading and its badge.
    expect(within(screen.getByTestId('media-inspector')).getAllByText(new RegExp(`^${word}( · 0:10)?$`))).toHaveLength(
      2,
    );
  });

  it.each([
    ['no camera chosen', null, null, 'Idle', 'Choose a camera below'],
    ['a webcam chosen', 'cam-1', null, 'Preview', 'Desk cam · Webcam'],
    ['a renamed phone on air', 'phone-camera-7', 'phone-camera-7', 'On air', 'Pulpit · Phone'],
    ['a phone chosen while a webcam is on air', 'phone-camera-7', 'cam-1', 'Preview', 'Pulpit · Phone'],
    ['a camera nobody knows', 'cam-9', null, 'Preview', 'Camera · Webcam'],
  ])('camera mode with %s shows its badge and subtitle', (_name, selected, live, badge, subtitle) => {
    installFakeBackend({ check_media_existence_bulk: [] });
    renderTab([]);
    act(() => {
      seedConsoleStore({
        mediaFilter: 'camera',
        selectedCameraId: selected,
        availableCameras: [{ deviceId: 'cam-1', label: 'Desk cam' }],
        phoneCameras: [{ deviceId: 'phone-camera-7', label: 'Pixel 8' }],
        cameraNames: { 'phone-camera-7': 'Pulpit' },
        liveItem: live
          ? { type: 'Camera', data: { deviceId: live, opacity: 1, objectFit: 'cover', mirrored: false } }
          : null,
      });
    });
    expect(screen.getByRole('heading', { name: 'Camera' })).toBeTruthy();
    const state = screen.getByTestId('media-camera-state');
    expect(state.textContent).toBe(badge);
    expect(state.querySelector('.qv-pill-dot')?.classList.contains('is-pulsing')).toBe(badge === 'On air');
    expect(screen.getByTestId('media-camera-subtitle').textContent).toBe(subtitle);
  });

  it('a library of 5,000 items puts only the cards in view into the page, videos and pictures with them', () => {
    installFakeBackend({ check_media_existence_bulk: [] });
    const kinds = ['Image', 'Video', 'Audio'] as const;
    const library = Array.from({ length: 5000 }, (_, at) =>
      mediaItem({
        id: `m${at}`,
        name: `Clip ${String(at).padStart(4, '0')}`,
        path: `m${at}`,
        media_type: kinds[at % 3],
      }),
    );
    renderTab(library);
    const grid = screen.getByTestId('media-grid');
    const drawn = within(grid).getAllByTestId('media-card').length;
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(60);
    expect(grid.querySelectorAll('video, img').length).toBeLessThan(60);
    fireEvent.change(screen.getByPlaceholderText('Search name, tags, category…'), { target: { value: 'clip 4999' } });
    expect(
      within(grid)
        .getAllByTestId('media-card')
        .map((card) => card.querySelector('.qv-media-name')?.textContent),
    ).toEqual(['Clip 4999']);
  });
});

describe('opening the media workspace', () => {
  it('puts the focus in its search field', () => {
    resetConsoleStore();
    renderTab([]);
    expect(document.activeElement).toBe(screen.getByPlaceholderText('Search name, tags, category…'));
  });
});
