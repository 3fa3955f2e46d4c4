import { beforeEach, describe, expect, it } from 'vitest';
import type { Song } from '../../generated/contract';
import { consoleStore, resetConsoleStore, seedConsoleStore } from '../../store/consoleStore';
import { testTransport } from '../../bridge';
import { parseLyrics } from '../../songs/parseLyrics';
import { normalizeSong, songPlayOrder } from '../../songs/songFunctions';
import { callsOf, fail, flush, installFakeBackend } from '../../test/fakeBackend';
import { listingOf, type SongsSync } from '../../store/songCache';
import { song } from '../../test/records';
import {
  applyParsedLyrics,
  clampAutoSeconds,
  copySong,
  deleteSong,
  importSong,
  linesFromText,
  newSong,
  nextVerseLabel,
  reloadSongs,
  saveSong,
  withSections,
  withSteps,
} from './songLibrary';

const section = (id: string, label: string, lines: string[] = ['a']) => ({ id, label, lines });
const threeSections = () =>
  normalizeSong(
    song({
      id: 'x',
      title: 'X',
      sections: [section('v1', 'Verse 1'), section('c', 'Chorus'), section('v2', 'Verse 2')],
      arrangement_steps: [{ section_id: 'v1' }, { section_id: 'c' }, { section_id: 'v2' }, { section_id: 'c' }],
    }),
  );
const order = (value: Song) => songPlayOrder(normalizeSong(value)).map((found) => found.id);

describe('the editor follows the sections with the sung order', () => {
  it('moving a section keeps the order; adding appends one step; deleting drops its steps', () => {
    const start = threeSections();
    const moved = withSections(start, [start.sections[1], start.sections[0], start.sections[2]]);
    expect(order(moved)).toEqual(['v1', 'c', 'v2', 'c']);
    const added = withSections(start, [...start.sections, section('t', 'Tag')]);
    expect(order(added)).toEqual(['v1', 'c', 'v2', 'c', 't']);
    const removed = withSections(
      start,
      start.sections.filter((found) => found.id !== 'c'),
    );
    expect(order(removed)).toEqual(['v1', 'v2']);
  });

  it('a cleared arrangement stays the natural order after the save, even for a song with labels', () => {
    const labelled = normalizeSong(
      song({ sections: [section('v', 'Verse'), section('c', 'Chorus')], arrangement: ['Chorus', 'Verse', 'Chorus'] }),
    );
    expect(order(labelled)).toEqual(['c', 'v', 'c']);
    expect(order(withSteps(labelled, []))).toEqual(['v', 'c']);
  });

  it.each([
    ['a\r\nb', ['a', 'b']],
    ['a\n\nb\n\n\n', ['a', '', 'b']],
    ['', []],
  ])('cuts %j into lines', (text, lines) => expect(linesFromText(text)).toEqual(lines));

  it('numbers an added verse after the verses there are, whatever their case', () => {
    expect(nextVerseLabel([section('1', 'VERSE 1'), section('2', 'Chorus'), section('3', 'verse 2')])).toBe('Verse 3');
    expect(nextVerseLabel([section('1', 'Versed')])).toBe('Verse 1');
  });

  it('"Use these lyrics" keeps a typed title, fills blank credits and replaces the sections', () => {
    const parsed = parseLyrics('Title: Parsed\nAuthor: Someone\n\nVerse 1\nLine one\n\nChorus\nSing').result;
    const typed = applyParsedLyrics({ ...newSong(), title: 'Mine', author: '' }, parsed);
    expect(typed.title).toBe('Mine');
    expect(typed.sections.map((found) => found.label)).toEqual(parsed.sections.map((found) => found.label));
    expect(new Set(typed.sections.map((found) => found.id)).size).toBe(typed.sections.length);
    expect(applyParsedLyrics(newSong(), { ...parsed, title: '' }).title).toBe('Untitled');
  });

  it.each([
    ['45', 30],
    ['', 1],
    ['abc', 1],
    ['0', 1],
    ['7', 7],
  ])('auto-advance seconds %j become %d', (text, seconds) => expect(clampAutoSeconds(text)).toBe(seconds));
});

describe('the library actions', () => {
  const stored = [
    song({ id: 'a', title: 'Alpha', sections: [section('s', 'V')] }),
    song({ id: 'm', title: 'Mu', sections: [section('s', 'V')] }),
  ];
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
    seedConsoleStore({ songs: stored.map(listingOf) });
  });
  const titles = () => consoleStore.getState().songs.map((found) => found.title);
  const synced = () => callsOf('plugin:event|emit').filter((call) => call.args.event === 'songs-sync');
  const syncedIds = (at: number) => (synced().at(at)?.args.payload as SongsSync).songs.map((found) => found.id);

  it('a new song is sent without id, joins the list in title order and reaches the other windows', async () => {
    installFakeBackend({ save_song: ({ song: sent }) => ({ ...sent, id: 'new-id' }) });
    const saved = await saveSong({ ...newSong(), title: 'Beta', sections: [section('v', 'V', ['x'])] });
    expect(callsOf('save_song')[0].args.song).toMatchObject({ id: '' });
    expect(saved?.id).toBe('new-id');
    expect(titles()).toEqual(['Alpha', 'Beta', 'Mu']);
    expect(syncedIds(0)).toEqual(['a', 'new-id', 'm']);
    expect((synced()[0].args.payload as SongsSync).changed).toEqual(['new-id']);
    // The stored song is held whole, so opening it asks nothing more.
    expect(consoleStore.getState().songCache.get('new-id')?.title).toBe('Beta');
  });

  it('an edited title keeps its place until the next reload', async () => {
    installFakeBackend({ save_song: ({ song: sent }) => sent });
    await saveSong({ ...normalizeSong(stored[0]), title: 'Zeta' });
    expect(titles()).toEqual(['Zeta', 'Mu']);
  });

  it.each([
    ['save', () => saveSong({ ...newSong(), title: 'Beta' }), 'save_song', 'Save failed: disk full'],
    ['copy', () => copySong('a'), 'save_song', 'Copy failed: disk full'],
    [
      'import',
      () => importSong([], { title: 'T', author: '', copyright: '', ccli: '', key: '' }),
      'save_song',
      'Import failed: disk full',
    ],
    ['delete', () => deleteSong('a'), 'delete_song', 'Delete failed: disk full'],
    ['reload', () => reloadSongs(), 'list_songs', 'Songs failed to load: disk full'],
  ] as const)('a failed %s says why and leaves the lists as they were', async (_name, run, command, sentence) => {
    installFakeBackend({ get_song: stored[0], [command]: fail('disk full') });
    await run();
    await flush();
    expect(consoleStore.getState().backendError).toBe(sentence);
    expect(titles()).toEqual(['Alpha', 'Mu']);
    expect(synced()).toEqual([]);
  });

  it('a copied hymn gets a new id and joins My songs; a deleted song leaves every window', async () => {
    installFakeBackend({ save_song: ({ song: sent }) => ({ ...sent, id: 'copy' }), delete_song: null });
    consoleStore.getState().setHymnLibrary([song({ id: 'h1', title: 'Hymn', sections: [section('s', 'V')] })]);
    await copySong('h1');
    expect(callsOf('save_song')[0].args.song).toMatchObject({ id: '', title: 'Hymn' });
    expect(titles()).toEqual(['Alpha', 'Hymn', 'Mu']);
    await deleteSong('a');
    expect(titles()).toEqual(['Hymn', 'Mu']);
    expect(syncedIds(-1)).toEqual(['copy', 'm']);
  });

  it('an import without sections stores one empty "Verse 1" with the credits as edited', async () => {
    installFakeBackend({ save_song: ({ song: sent }) => ({ ...sent, id: 'i' }) });
    await importSong([], { title: '  ', author: 'A', copyright: '', ccli: '', key: 'G' });
    expect(callsOf('save_song')[0].args.song).toMatchObject({
      id: '',
      title: 'Untitled',
      author: 'A',
      copyright: '',
      key: 'G',
      style: 'LowerThird',
      sections: [{ label: 'Verse 1', lines: [''] }],
    });
  });

  it('an OpenLyrics verseOrder becomes the sung order, on import and with "Use these lyrics"', async () => {
    installFakeBackend({ save_song: ({ song: sent }) => ({ ...sent, id: 'o' }) });
    const { result } = parseLyrics(
      `<song><properties><titles><title>Order</title></titles><verseOrder>v1 c v2 c b c</verseOrder></properties>
       <lyrics><verse name="v1"><lines>One</lines></verse><verse name="c"><lines>Refrain</lines></verse>
       <verse name="v2"><lines>Two</lines></verse><verse name="b"><lines>Across</lines></verse></lyrics></song>`,
    );
    const sung = (value: Song) =>
      songPlayOrder(normalizeSong(value)).map((found) => `${found.label}: ${found.lines[0]}`);
    const expected = [
      'Verse 1: One',
      'Chorus: Refrain',
      'Verse 2: Two',
      'Chorus: Refrain',
      'Bridge: Across',
      'Chorus: Refrain',
    ];
    await importSong(result.sections, { title: 'Order', author: '', copyright: '', ccli: '', key: '' }, result.order);
    expect(sung(callsOf('save_song')[0].args.song as Song)).toEqual(expected);
    expect(sung(applyParsedLyrics(newSong(), result))).toEqual(expected);
  });
});
