import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Song, SongListing } from '../../generated/contract';
import { normalizeSong } from '../../songs/songFunctions';
import { song } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import {
  filterPickerEntries,
  LyricsSongPicker,
  PICKER_ROW_HEIGHT,
  PICKER_ROWS_SHOWN,
  pickerEntries,
  pickerPlacement,
} from './LyricsSongPicker';

const pickerLibrary: SongListing[] = Array.from({ length: 10000 }, (_, i) => ({
  id: `s${i}`,
  title: `${['Grace', 'Holy River', 'Shepherd'][i % 3]} ${String(i).padStart(5, '0')}`,
  author: null,
  copyright: null,
  ccli: null,
  key: null,
  style: 'LowerThird',
  lt_template_id: null,
}));
const pickerHymns: Song[] = [normalizeSong(song({ id: 'h1', title: 'Holy Holy Holy' }))];

function renderPicker(value: string | null = null) {
  const chosen: Array<string | null> = [];
  render(
    <LocaleProvider>
      <LyricsSongPicker songs={pickerLibrary} hymns={pickerHymns} value={value} onChoose={(id) => chosen.push(id)} />
    </LocaleProvider>,
  );
  const field = screen.getByRole('combobox', { name: 'Song' });
  return { field, chosen };
}

const optionTitles = () => screen.queryAllByRole('option').map((option) => option.textContent);
const activeTitle = () =>
  document.getElementById(screen.getByRole('combobox').getAttribute('aria-activedescendant')!)?.textContent;

describe('the lower third song picker', () => {
  it("puts only a window of rows into the page for ten thousand songs, and keeps each row's place", () => {
    const { field } = renderPicker();
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    const options = screen.getAllByRole('option');
    expect(options.length).toBeGreaterThanOrEqual(PICKER_ROWS_SHOWN);
    expect(options.length).toBeLessThan(40);
    expect(options[0].getAttribute('aria-setsize')).toBe('10001');
    expect(optionTitles()[0]).toBe('Grace 00000');
    // Jumping far down draws the rows there, not the rows before them.
    for (let i = 0; i < 20; i++) fireEvent.keyDown(field, { key: 'PageDown' });
    expect(activeTitle()).toBe('Grace 00420');
    expect(screen.getAllByRole('option').length).toBeLessThan(40);
  });

  it('filters on what is typed, moves with the arrows and chooses with Enter', () => {
    const { field, chosen } = renderPicker();
    fireEvent.change(field, { target: { value: 'river 0000' } });
    expect(optionTitles()).toEqual(['Holy River 00001', 'Holy River 00004', 'Holy River 00007']);
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(activeTitle()).toBe('Holy River 00007');
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(chosen).toEqual(['s4']);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect((field as HTMLInputElement).value).toBe('');
  });

  it('finds the hymns after My songs, says when nothing matches, and closes on Escape', () => {
    const { field, chosen } = renderPicker();
    fireEvent.change(field, { target: { value: 'holy holy' } });
    expect(optionTitles()).toEqual(['Holy Holy HolyHymn']);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(chosen).toEqual(['h1']);
    fireEvent.change(field, { target: { value: 'zq' } });
    expect(screen.getByText('No song matches')).toBeTruthy();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(chosen).toEqual(['h1']);
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('opens on the chosen song and shows its title in the empty field', () => {
    const { field, chosen } = renderPicker('s9999');
    expect(field.getAttribute('placeholder')).toBe('Grace 09999');
    // Drawn in the text colour, not the hint's grey: the title is the choice, not a suggestion.
    expect(field.classList.contains('has-choice')).toBe(true);
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(activeTitle()).toBe('Grace 09999');
    fireEvent.click(screen.getByRole('button', { name: 'Clear the song' }));
    expect(chosen).toEqual([null]);
  });
});

describe('the song picker as an operator types and looks', () => {
  afterEach(() => vi.restoreAllMocks());

  const accented: SongListing[] = ['Cuán grande es Él', 'Señor, mi Dios', 'À toi la gloire', 'Amazing Grace'].map(
    (title, i) => ({ ...pickerLibrary[0], id: `a${i}`, title }),
  );
  it.each([
    ['cuan grande', ['Cuán grande es Él']],
    ['CUÁN', ['Cuán grande es Él']],
    ['es el', ['Cuán grande es Él']],
    ['senor', ['Señor, mi Dios']],
    ['a toi', ['À toi la gloire']],
    ['grâce', ['Amazing Grace']],
  ])('finds %s with or without its accents', (query, titles) => {
    const found = filterPickerEntries(pickerEntries(accented, []), query).map((entry) => entry.title);
    expect(found).toEqual(titles);
  });

  const listHeight = PICKER_ROWS_SHOWN * PICKER_ROW_HEIGHT;
  it.each([
    ['a field high in the window opens the list below it', 100, 800, 'below', listHeight],
    ['a field at the foot of the window opens it above', 700, 800, 'above', listHeight],
    ['a field high in a short window opens below, as tall as the room there', 100, 280, 'below', 140],
    ['a field low in a short window opens above, as tall as the room there', 200, 280, 'above', 190],
  ])('%s', (_case, top, windowHeight, side, maxHeight) => {
    const place = pickerPlacement({ top, bottom: top + 30, left: 40, width: 500 }, windowHeight);
    expect(place.position).toBe('fixed');
    expect(side === 'below' ? place.top : place.bottom).toBeDefined();
    expect(side === 'below' ? place.bottom : place.top).toBeUndefined();
    expect(place.maxHeight).toBe(maxHeight);
    expect([place.left, place.width]).toEqual([40, 500]);
  });

  it('opens above a field that sits at the foot of the window, so the highlighted row stays in sight', () => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
      top: window.innerHeight - 40,
      bottom: window.innerHeight - 10,
      left: 10,
      width: 300,
      right: 310,
      height: 30,
      x: 10,
      y: window.innerHeight - 40,
      toJSON: () => ({}),
    });
    const { field } = renderPicker();
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    const list = screen.getByRole('listbox');
    expect(list.style.position).toBe('fixed');
    expect(list.style.bottom).toBe('42px');
    expect(list.style.top).toBe('');
    // Outside the dock: a scrolled or short tools panel cannot cut it off.
    expect(field.closest('.lt-song-picker')?.contains(list)).toBe(false);
  });
});
