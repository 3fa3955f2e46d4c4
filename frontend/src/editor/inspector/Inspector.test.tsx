import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { SlideBackground, SlideElement } from '../../generated/contract';
import { createShapeElement, createTextElement } from '../../slides/elements';
import { installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { EditorContext } from '../editorContext';
import { createEditorStore, type EditorStore } from '../editorStore';
import { Inspector, type InspectorProps } from './Inspector';

const BACKGROUND: SlideBackground = { type: 'color', value: '#112233', opacity: 0.6 };

function setUp(props: Partial<InspectorProps> = {}, selection: string[] = []) {
  installFakeBackend({});
  const elements: SlideElement[] = [
    createTextElement({ id: 't1', z_index: 1 }),
    createShapeElement({ id: 'r1', z_index: 3 }),
    createTextElement({ id: 't2', z_index: 2 }),
  ];
  const store = createEditorStore(
    {
      id: 'd',
      name: 'Deck',
      version: 2,
      theme: { id: 'th', name: 'Mine', textColor: '#ffffff', accentColor: '#f59e0b', defaultFontSize: 32 },
      masters: null,
      slides: [{ id: 's1', background: { ...BACKGROUND }, elements, notes: 'Welcome everyone' }],
    },
    { write: () => Promise.resolve() },
  );
  store.getState().select(selection);
  const onPickMedia = vi.fn<InspectorProps['onPickMedia']>();
  render(
    <LocaleProvider>
      <EditorContext.Provider value={store}>
        <Inspector onPickMedia={onPickMedia} {...props} />
      </EditorContext.Provider>
    </LocaleProvider>,
  );
  return { store, onPickMedia };
}

const slideOf = (store: EditorStore) => store.getState().deck.slides[0];
const element = (store: EditorStore, id: string) => slideOf(store).elements.find((one) => one.id === id)!;
const steps = (store: EditorStore) => store.getState().history.index;
const rows = () => screen.getAllByTestId('inspector-layer');

describe('Inspector layers', () => {
  it('lists front to back by layer name; clicks select, Ctrl toggles; the end buttons are off', () => {
    const { store } = setUp();
    expect(screen.getByTestId('inspector-title').textContent).toBe('Slide');
    expect(screen.getByText('Click to select · Ctrl+click for multi')).toBeTruthy();
    expect(rows().map((row) => row.querySelector('.qv-editor-layer-name')!.textContent)).toEqual([
      'Shape 1',
      'Text 2',
      'Text 1',
    ]);
    expect((within(rows()[0]).getByLabelText('Bring forward') as HTMLButtonElement).disabled).toBe(true);
    expect((within(rows()[2]).getByLabelText('Send backward') as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByText('Text 2'));
    expect(store.getState().selection).toEqual(['t2']);
    expect(screen.getByTestId('inspector-title').textContent).toBe('Text 2');
    fireEvent.click(screen.getByText('Shape 1'), { ctrlKey: true });
    expect(store.getState().selection).toEqual(['t2', 'r1']);
    expect(screen.getByTestId('inspector-title').textContent).toBe('2 elements');
    expect(screen.getByText('Ctrl+G to group')).toBeTruthy();
    expect(screen.getByText('Group (2 elements)')).toBeTruthy();
    fireEvent.click(screen.getByText('Text 2'), { ctrlKey: true });
    expect(store.getState().selection).toEqual(['r1']);
  });

  it('renames with Enter (trimmed, one step), cancels with Escape, and an empty name removes it', () => {
    const { store } = setUp();
    const before = steps(store);
    fireEvent.click(within(rows()[1]).getByLabelText('Rename'));
    const field = screen.getByLabelText('Layer name');
    fireEvent.change(field, { target: { value: '  Welcome  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(element(store, 't2').name).toBe('Welcome');
    expect(steps(store)).toBe(before + 1);
    expect(screen.queryByLabelText('Layer name')).toBeNull();

    fireEvent.doubleClick(screen.getByText('Welcome'));
    fireEvent.change(screen.getByLabelText('Layer name'), { target: { value: 'Ignored' } });
    fireEvent.keyDown(screen.getByLabelText('Layer name'), { key: 'Escape' });
    expect(element(store, 't2').name).toBe('Welcome');
    expect(steps(store)).toBe(before + 1);
    expect(screen.getByText('Welcome')).toBeTruthy();

    fireEvent.doubleClick(screen.getByText('Welcome'));
    fireEvent.change(screen.getByLabelText('Layer name'), { target: { value: '   ' } });
    fireEvent.click(screen.getByLabelText('Save name'));
    expect(element(store, 't2')).not.toHaveProperty('name');
    expect(screen.getByText('Text 2')).toBeTruthy();
  });
});

describe('Inspector slide section', () => {
  it('applies a preset as two steps: the theme, then the slide background', () => {
    const { store } = setUp();
    const before = steps(store);
    const ivory = screen.getByLabelText('Apply Ivory theme');
    expect(ivory.getAttribute('title')).toBe('Apply "Ivory" theme');
    expect(ivory.getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(ivory);
    expect(steps(store)).toBe(before + 2);
    expect(store.getState().deck.theme).toMatchObject({
      name: 'Mine',
      textColor: '#1a1a2e',
      accentColor: '#b45309',
      defaultFontFamily: 'Georgia',
      defaultFontSize: 32,
    });
    expect(slideOf(store).background).toEqual({ type: 'color', value: '#faf6ee' });
    expect(screen.getByLabelText('Apply Ivory theme').getAttribute('aria-pressed')).toBe('true');

    store.getState().undo();
    expect(slideOf(store).background).toEqual(BACKGROUND);
    expect(store.getState().deck.theme).toMatchObject({ accentColor: '#b45309' });
    store.getState().undo();
    expect(store.getState().deck.theme).toMatchObject({ accentColor: '#f59e0b', textColor: '#ffffff' });
  });

  it('sets a picture background through the picker, keeping the opacity', () => {
    const { store, onPickMedia } = setUp();
    fireEvent.click(screen.getByText('Image'));
    expect(slideOf(store).background).toEqual({ type: 'image', value: '', opacity: 0.6 });
    fireEvent.click(screen.getByText('Set Image…'));
    expect(onPickMedia).toHaveBeenCalledWith('image', expect.any(Function));
    onPickMedia.mock.calls[0][1]('backgrounds/cross.jpg');
    expect(slideOf(store).background).toEqual({
      type: 'image',
      value: 'backgrounds/cross.jpg',
      objectFit: 'cover',
      opacity: 0.6,
    });
  });

  it('while a master is edited: its title and banner, background to the master, no transition, notes kept as they are', () => {
    const onEnd = vi.fn();
    const onMasterBackground = vi.fn();
    const { store } = setUp({
      editingMaster: { name: 'Master 1' },
      onEndMasterEditing: onEnd,
      onMasterBackground,
    });
    expect(screen.getByTestId('inspector-title').textContent).toBe('Master layout');
    expect(screen.getByText('Editing master — style changes cascade to slides')).toBeTruthy();
    fireEvent.click(screen.getByText('Done'));
    expect(onEnd).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('combobox', { name: 'Slide transition' })).toBeNull();

    const before = steps(store);
    fireEvent.click(screen.getByText('Gradient'));
    expect(onMasterBackground).toHaveBeenCalledWith({
      type: 'gradient',
      from: '#1a1a2e',
      to: '#0a0a18',
      angle: 135,
      opacity: 0.6,
    });
    fireEvent.change(screen.getByPlaceholderText('Notes for this slide (not shown on output)...'), {
      target: { value: 'Changed' },
    });
    expect(steps(store)).toBe(before);
    expect(slideOf(store).background).toEqual(BACKGROUND);
    expect(slideOf(store).notes).toBe('Welcome everyone');
  });

  it('writes the whole transition from either control', () => {
    const { store } = setUp();
    fireEvent.change(screen.getByRole('combobox', { name: 'Slide transition' }), { target: { value: 'push' } });
    expect(slideOf(store).transition).toEqual({ type: 'push', duration: 350 });
    expect(screen.getByText('350ms')).toBeTruthy();
  });
});

describe('Inspector for one element', () => {
  it('folds layers and slide away, normalises the box and keeps a locked element from deletion', () => {
    const { store } = setUp({}, ['r1']);
    expect(screen.getByText('Layers').closest('button')!.getAttribute('aria-expanded')).toBe('false');
    expect(screen.getByText('Motion').closest('button')!.getAttribute('aria-expanded')).toBe('false');
    fireEvent.change(screen.getByLabelText('W %'), { target: { value: '2' } });
    expect(element(store, 'r1').w).toBe(5);
    fireEvent.change(screen.getByLabelText('X %'), { target: { value: '99' } });
    expect(element(store, 'r1').x).toBe(95);

    fireEvent.click(screen.getByText('Lock'));
    expect(element(store, 'r1').locked).toBe(true);
    const remove = screen.getByText('Delete') as HTMLButtonElement;
    expect(remove.disabled).toBe(true);
    expect(screen.getByText('Locked')).toBeTruthy();
  });
});
