import { afterEach, describe, expect, it, vi } from 'vitest';
import { focusedControlOwnsKey } from './focusedControl';
import { consoleKeyMatch } from './useConsoleKeyboard';
import { installWorkspaces } from './workspaceTable';
import { WORKSPACES } from '../workspaces/registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

function focus(html: string): HTMLElement {
  document.body.innerHTML = html;
  const element = document.querySelector<HTMLElement>('[data-focus]')!;
  element.focus();
  return element;
}

const press = (key: string, mods: Partial<KeyboardEvent> = {}) =>
  ({ key, ctrlKey: false, metaKey: false, altKey: false, ...mods }) as KeyboardEvent;

afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('keys of the focused control', () => {
  it.each<[string, string, string, boolean]>([
    ['a slider keeps its arrows', '<input data-focus type="range">', 'ArrowRight', true],
    ['a slider keeps Home', '<input data-focus type="range">', 'Home', true],
    ['a select keeps its arrows', '<select data-focus><option>a</option></select>', 'ArrowDown', true],
    [
      'an option inside a listbox',
      '<div role="listbox"><div data-focus tabindex="0" role="option">a</div></div>',
      'ArrowUp',
      true,
    ],
    ['a tab keeps its arrows', '<div role="tablist"><button data-focus role="tab">a</button></div>', 'ArrowLeft', true],
    ['a plain button leaves the arrows to the console', '<button data-focus>Save</button>', 'ArrowRight', false],
    ['a keyboard-focused button keeps Enter', '<button data-focus>Save</button>', 'Enter', true],
    ['a keyboard-focused button keeps Space', '<button data-focus>Save</button>', ' ', true],
    ['a checkbox keeps Space', '<input data-focus type="checkbox">', ' ', true],
    ['a focused panel that is no control leaves Enter', '<div data-focus tabindex="0">list</div>', 'Enter', false],
    ['letters are never the control’s', '<input data-focus type="range">', 'n', false],
  ])('%s', (_name, html, key, owns) => {
    focus(html);
    expect(focusedControlOwnsKey(press(key))).toBe(owns);
  });

  it('leaves Enter to the console after a mouse click left the focus on a button', () => {
    const button = focus('<button data-focus>Stage</button>');
    const matches = button.matches.bind(button);
    vi.spyOn(button, 'matches').mockImplementation((selector: string) =>
      selector === ':focus-visible' ? false : matches(selector),
    );
    expect(focusedControlOwnsKey(press('Enter'))).toBe(false);
  });

  it('leaves Ctrl shortcuts to the console whatever has the focus', () => {
    focus('<input data-focus type="range">');
    expect(focusedControlOwnsKey(press('ArrowRight', { ctrlKey: true }))).toBe(false);
  });

  it('keeps the console key map off a focused slider and a keyboard-focused button', () => {
    focus('<input data-focus type="range">');
    expect(consoleKeyMatch('main', new KeyboardEvent('keydown', { key: 'ArrowDown' }))).toBe(false);
    focus('<button data-focus>Save</button>');
    expect(consoleKeyMatch('main', new KeyboardEvent('keydown', { key: 'Enter' }))).toBe(false);
    expect(consoleKeyMatch('main', new KeyboardEvent('keydown', { key: 'F1' }))).toBe(true);
  });
});
