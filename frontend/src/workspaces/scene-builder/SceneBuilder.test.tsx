import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Scene, SceneZone } from '../../generated/contract';
import { consoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, flush, installFakeBackend } from '../../test/fakeBackend';
import { mediaItem, scene, sceneZone } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import SceneBuilderHost from './SceneBuilderHost';

const songItem = {
  type: 'Song',
  data: {
    song_id: 'song-1',
    title: 'Amazing Grace',
    section_label: 'V1',
    lines: ['Amazing grace'],
    slide_index: 0,
    total_slides: 4,
  },
} as unknown as SceneZone['item'];

function open(start: Scene | null = null) {
  seedConsoleStore({ sceneBuilderScene: start, activeTab: 'scene-builder' });
  render(
    <LocaleProvider>
      <SceneBuilderHost />
    </LocaleProvider>,
  );
}

const edited = () => consoleStore.getState().sceneBuilderScene;
const zones = () => edited()?.layout?.zones ?? [];
const hitBoxes = () => [...document.querySelectorAll<HTMLElement>('.sb-hit')];
const selectedBox = () => document.querySelector<HTMLElement>('.sb-hit.is-selected');

// The test page has no pointer events; mouse events with a pointer id stand in for them.
if (typeof window.PointerEvent === 'undefined') {
  class TestPointerEvent extends MouseEvent {
    pointerId: number;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 1;
    }
  }
  window.PointerEvent = TestPointerEvent as unknown as typeof PointerEvent;
}

beforeEach(() => {
  installFakeBackend({
    save_scene: (args: { scene: Scene }) => args.scene,
    apply_scene: (args: { id: string }) => scene({ id: args.id, name: 'Applied' }),
  });
  // A 1000 × 600 area: the canvas is the largest 16:9 box inside it less 48 px.
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const size = this.classList.contains('sb-canvas') ? { width: 960, height: 540 } : { width: 1000, height: 600 };
    return {
      x: 0,
      y: 0,
      left: 0,
      top: 0,
      right: size.width,
      bottom: size.height,
      ...size,
      toJSON: () => size,
    } as DOMRect;
  });
});
afterEach(() => vi.restoreAllMocks());

describe('scene builder layout', () => {
  it('PiP on an empty scene makes two empty zones stacked 1 and 2 and selects the first', () => {
    open();
    expect(screen.getByText('Pick a layout preset or add a zone to begin.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'PiP' }));
    expect(zones().map((zone) => [zone.z, zone.x, zone.y, zone.w, zone.h])).toEqual([
      [1, 0, 0, 1, 1],
      [2, 0.68, 0.62, 0.3, 0.32],
    ]);
    expect(hitBoxes().map((box) => box.getAttribute('aria-label'))).toEqual(['Empty', 'Empty']);
    expect(selectedBox()?.dataset.zoneId).toBe(zones()[0].id);
    expect(screen.getByText('Unsaved')).toBeTruthy();
    // A preset over existing zones asks first.
    fireEvent.click(screen.getByRole('button', { name: 'Quad' }));
    expect(screen.getByRole('alertdialog').textContent).toContain('Applying "Quad" removes the current zones');
    fireEvent.click(screen.getByRole('button', { name: 'Replace layout' }));
    expect(zones()).toHaveLength(4);
  });

  it('removing the selected zone selects the first left; removing the last shows the hint', () => {
    open();
    fireEvent.click(screen.getByRole('button', { name: 'PiP' }));
    const [first, second] = zones();
    fireEvent.focus(hitBoxes()[1]);
    expect(selectedBox()?.dataset.zoneId).toBe(second.id);
    const rows = () => [...document.querySelectorAll<HTMLElement>('.sb-zone-row')];
    fireEvent.click(within(rows()[1]).getByRole('button', { name: 'Remove zone' }));
    expect(zones().map((zone) => [zone.id, zone.z])).toEqual([[first.id, 1]]);
    expect(selectedBox()?.dataset.zoneId).toBe(first.id);
    fireEvent.click(within(rows()[0]).getByRole('button', { name: 'Remove zone' }));
    expect(screen.getByText('Pick a layout preset or add a zone to begin.')).toBeTruthy();
    expect(screen.getByText('Select a zone on the canvas to edit its content, position and appearance.')).toBeTruthy();
  });
});

describe('moving and resizing', () => {
  it('arrow keys move the selected zone and Shift + arrows resize it, and the console never sees them', () => {
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Add zone' }));
    const box = selectedBox() as HTMLElement;
    box.focus();
    const keys: Array<[string, Partial<KeyboardEventInit>]> = [
      ['ArrowRight', {}],
      ['ArrowRight', {}],
      ['ArrowDown', { ctrlKey: true }],
      ['ArrowLeft', { shiftKey: true }],
      ['ArrowDown', { shiftKey: true }],
    ];
    for (const [key, modifiers] of keys) {
      const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers });
      act(() => void (selectedBox() as HTMLElement).dispatchEvent(event));
      expect(event.defaultPrevented, key).toBe(true);
    }
    const [zone] = zones();
    expect(zone.x).toBeCloseTo(0.07, 10);
    expect(zone.y).toBeCloseTo(0.1, 10);
    expect(zone.w).toBeCloseTo(0.39, 10);
    expect(zone.h).toBeCloseTo(0.41, 10);
  });

  it('dragging the west handle right past the east edge leaves the width at 0.01', () => {
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Add zone' }));
    const canvas = screen.getByTestId('scene-canvas');
    const handle = document.querySelector('[data-handle="w"]') as HTMLElement;
    fireEvent.pointerDown(handle, { button: 0, clientX: 48, clientY: 100, pointerId: 1 });
    // 0.5 of the 960 px canvas to the right: x 0.05 → 0.55, past the east edge at 0.45.
    fireEvent.pointerMove(canvas, { clientX: 528, clientY: 100, pointerId: 1 });
    fireEvent.pointerUp(canvas, { pointerId: 1 });
    const [zone] = zones();
    expect(zone.x).toBeCloseTo(0.55, 10);
    expect(zone.w).toBeCloseTo(0.01, 10);
    fireEvent.pointerMove(canvas, { clientX: 0, clientY: 0, pointerId: 1 });
    expect(zones()[0].x).toBeCloseTo(0.55, 10);
  });

  it('the inspector stores X 0 as 0.01 and W 0 as 0.1', () => {
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Add zone' }));
    const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
    fireEvent.focus(field('X'));
    fireEvent.change(field('X'), { target: { value: '0' } });
    fireEvent.blur(field('X'));
    fireEvent.focus(field('W'));
    fireEvent.change(field('W'), { target: { value: '0' } });
    fireEvent.blur(field('W'));
    expect(zones()[0]).toMatchObject({ x: 0.01, w: 0.1 });
    expect(field('X').value).toBe('0.01');
  });
});

describe('follow rule in the inspector', () => {
  it('a song zone tied to its song says so; picking media clears the tie and warns', async () => {
    seedConsoleStore({
      media: [mediaItem({ id: 'm1', name: 'Sunrise', path: '/m/sunrise.png', media_type: 'Image' })],
    });
    open(scene({ id: 's', name: 'Worship', layout: { zones: [sceneZone({ id: 'z', item: songItem, z: 1 })] } }));
    fireEvent.click(screen.getByRole('button', { name: 'Song' }));
    expect(zones()[0]).toMatchObject({ source: { type: 'song' }, target_id: 'song-1' });
    expect(screen.getByTestId('follow-explanation').textContent).toBe(
      'Only Amazing Grace updates this zone when song goes live.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Any live song' }));
    expect(zones()[0].target_id).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Only Amazing Grace' }));
    expect(zones()[0].target_id).toBe('song-1');

    fireEvent.click(screen.getByTestId('zone-content'));
    fireEvent.click(screen.getByRole('tab', { name: 'Media' }));
    fireEvent.click(screen.getByRole('button', { name: 'Sunrise' }));
    expect(zones()[0]).toMatchObject({ item: { type: 'Media' }, target_id: null });
    expect(screen.getByRole('status').textContent).toContain(
      'This zone follows song but currently contains different content.',
    );
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the verse picker fetches a reference in the current version and ignores other text', async () => {
    installFakeBackend({
      get_verse: (args: { book: string; chapter: number; verse: number; version: string }) => ({
        ...args,
        text: 'For God so loved the world',
      }),
    });
    seedConsoleStore({ bibleVersion: 'WEB' });
    open(scene({ id: 's', name: 'Word', layout: { zones: [sceneZone({ id: 'z', item: songItem, z: 1 })] } }));
    fireEvent.click(screen.getByTestId('zone-content'));
    fireEvent.click(screen.getByRole('tab', { name: 'Bible' }));
    const field = screen.getByLabelText('Bible reference');
    fireEvent.change(field, { target: { value: 'John 3:16' } });
    fireEvent.submit(field);
    await act(flush);
    expect(callsOf('get_verse')).toHaveLength(0);
    fireEvent.change(field, { target: { value: 'John 3 16' } });
    fireEvent.submit(field);
    await act(flush);
    expect(callsOf('get_verse')[0].args).toEqual({ book: 'John', chapter: 3, verse: 16, version: 'WEB' });
    expect(hitBoxes()[0].getAttribute('aria-label')).toBe('John 3:16');
  });
});

describe('save, apply and close', () => {
  it('apply needs a name and a zone; save needs a name', () => {
    open();
    const apply = screen.getByRole('button', { name: 'Apply' }) as HTMLButtonElement;
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(save.title).toBe('Enter a scene name first');
    fireEvent.change(screen.getByLabelText('Scene name'), { target: { value: 'Morning' } });
    expect(save.disabled).toBe(false);
    expect(apply.disabled).toBe(true);
    expect(apply.title).toBe('Add at least one zone and a scene name to apply');
    fireEvent.click(screen.getByRole('button', { name: 'Full' }));
    expect(apply.disabled).toBe(false);
  });

  it('save stores the scene, clears the builder and shows the scenes', async () => {
    open(scene({ id: 's', name: 'Morning' }));
    fireEvent.click(screen.getByRole('button', { name: 'Full' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(flush);
    expect(callsOf('save_scene')[0].args).toMatchObject({ scene: { id: 's', layout: { zones: [{ x: 0, w: 1 }] } } });
    expect(consoleStore.getState()).toMatchObject({ sceneBuilderScene: null, activeTab: 'scenes' });
  });

  it('a failed save keeps the builder open and unsaved, and a failed save skips the apply', async () => {
    installFakeBackend({ save_scene: fail('disk full') });
    open(scene({ id: 's', name: 'Morning' }));
    fireEvent.click(screen.getByRole('button', { name: 'Full' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(flush);
    expect(screen.getByText('Unsaved')).toBeTruthy();
    expect(edited()?.id).toBe('s');
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save & Apply' }));
    await act(flush);
    expect(callsOf('apply_scene')).toHaveLength(0);
    expect(consoleStore.getState().backendError).toBe('Save scene failed: disk full');
  });

  it('save & apply stores, then applies, and the builder stays open and saved', async () => {
    open(scene({ id: 's', name: 'Morning', settings: { ...consoleStore.getState().settings, is_blanked: true } }));
    fireEvent.click(screen.getByRole('button', { name: 'PiP' }));
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect(screen.getByRole('alertdialog').textContent).toContain('• The saved scene has blackout enabled.');
    fireEvent.click(screen.getByRole('button', { name: 'Save & Apply' }));
    await act(flush);
    expect(callsOf('save_scene')).toHaveLength(1);
    expect(callsOf('apply_scene')[0].args).toEqual({ id: 's' });
    expect(edited()?.id).toBe('s');
    expect(screen.queryByText('Unsaved')).toBeNull();
  });

  it('closing with changes asks first; discarding clears the builder', () => {
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Add zone' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close builder' }));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      '"Untitled scene" has changes that have not been saved.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Discard & Close' }));
    expect(consoleStore.getState()).toMatchObject({ sceneBuilderScene: null, activeTab: 'scenes' });
  });
});
