import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { consoleStore } from '../store/consoleStore';
import { LocaleProvider } from '../ui/i18n/LocaleProvider';
import { ShortcutSheet } from './ShortcutSheet';
import { installWorkspaces } from './workspaceTable';
import { WORKSPACES } from '../workspaces/registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

function keyLabelsIn(locale: string): string[] {
  window.localStorage.setItem('pref_locale', locale);
  consoleStore.getState().setShortcutsOpen(true);
  render(
    <LocaleProvider>
      <ShortcutSheet />
    </LocaleProvider>,
  );
  return [...screen.getByRole('dialog').querySelectorAll('kbd')].map((kbd) => kbd.textContent ?? '');
}

describe('the shortcut sheet in the operator language', () => {
  afterEach(() => {
    cleanup();
    consoleStore.getState().setShortcutsOpen(false);
    window.localStorage.removeItem('pref_locale');
  });

  // The take button already says Intro / Entrée; the sheet must name the same keys the same way.
  it.each([
    ['en', ['ESC', 'Enter', 'Space', 'Page Down', 'Page Up', 'Home', 'End', 'Shift'], []],
    [
      'es',
      ['Esc', 'Intro', 'Espacio', 'Av Pág', 'Re Pág', 'Inicio', 'Fin', 'Mayús'],
      ['Enter', 'Space', 'Page Down', 'Shift'],
    ],
    [
      'fr',
      ['Échap', 'Entrée', 'Espace', 'Pg suiv', 'Pg préc', 'Début', 'Fin', 'Maj'],
      ['ESC', 'Enter', 'Space', 'Page Up', 'Shift'],
    ],
  ])('names the keys as a %s keyboard labels them', (locale, shown, absent) => {
    const labels = keyLabelsIn(locale);
    for (const label of shown) expect(labels).toContain(label);
    for (const label of absent) expect(labels).not.toContain(label);
    // Letters, function keys and Ctrl stay as printed on every keyboard.
    expect(labels).toEqual(expect.arrayContaining(['Ctrl', 'F1', 'B']));
  });
});
