import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { LocaleProvider } from '../ui/i18n/LocaleProvider';
import { FontPicker, INHERIT_FONT, matchingFonts } from './FontPicker';

const FONTS = ['Arial', 'Georgia', 'Inter', 'Times New Roman'];

function openPicker(value: string, onChange = vi.fn(), outside = vi.fn()) {
  const view = render(
    <LocaleProvider>
      <div onKeyDown={outside}>
        <FontPicker value={value} fonts={FONTS} onChange={onChange} />
      </div>
    </LocaleProvider>,
  );
  const menu = view.container.querySelector('details')!;
  menu.open = true;
  fireEvent(menu, new Event('toggle'));
  return { menu, search: screen.getByPlaceholderText('Search fonts…') as HTMLInputElement, onChange, outside };
}

const entries = () => screen.queryAllByRole('menuitemradio').map((entry) => entry.textContent);

describe('the font picker', () => {
  it('narrows by any part of the name in any case', () => {
    expect(matchingFonts(FONTS, ' NEW ')).toEqual(['Times New Roman']);
    expect(matchingFonts(FONTS, 'r')).toEqual(['Arial', 'Georgia', 'Inter', 'Times New Roman']);
    expect(matchingFonts(FONTS, '')).toEqual(FONTS);
  });

  it('offers the theme font and every family; a search narrows them and says when nothing is left', () => {
    const { search } = openPicker(INHERIT_FONT);
    expect(document.activeElement).toBe(search);
    expect(entries()).toEqual(['— Inherit theme —', ...FONTS]);
    expect(screen.getByRole('menuitemradio', { name: '— Inherit theme —' }).getAttribute('aria-checked')).toBe('true');
    fireEvent.change(search, { target: { value: 'geo' } });
    expect(entries()).toEqual(['Georgia']);
    expect(screen.queryByText('No matches')).toBeNull();
    fireEvent.change(search, { target: { value: 'zzz' } });
    expect(entries()).toEqual([]);
    expect(screen.getByText('No matches')).toBeTruthy();
  });

  it('Enter takes the first family shown, a click takes its own, and the list closes', () => {
    const { menu, search, onChange } = openPicker('Comic Sans MS');
    // A chosen family the console does not list stays offered.
    expect(entries()).toContain('Comic Sans MS');
    fireEvent.change(search, { target: { value: 'in' } });
    fireEvent.keyDown(search, { key: 'Enter' });
    expect(onChange).toHaveBeenLastCalledWith('Inter');
    expect(menu.open).toBe(false);
    expect(search.value).toBe('');

    menu.open = true;
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Georgia' }));
    expect(onChange).toHaveBeenLastCalledWith('Georgia');
  });

  it('arrows walk from the field into the list; Escape closes without reaching the editor', () => {
    const { menu, search, onChange, outside } = openPicker('Arial');
    fireEvent.keyDown(search, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('— Inherit theme —');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Arial');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    expect(document.activeElement).toBe(search);
    fireEvent.keyDown(search, { key: 'Escape' });
    expect(menu.open).toBe(false);
    expect(outside).not.toHaveBeenCalled();
    expect(onChange).not.toHaveBeenCalled();
  });
});
