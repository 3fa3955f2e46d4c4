import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Song, SongListing } from '../../generated/contract';
import { normalizeSong } from '../../songs/songFunctions';
import { song } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { LyricsSongPicker, PICKER_ROWS_SHOWN } from './LyricsSongPicker';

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
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(activeTitle()).toBe('Grace 09999');
    fireEvent.click(screen.getByRole('button', { name: 'Clear the song' }));
    expect(chosen).toEqual([null]);
  });
});
