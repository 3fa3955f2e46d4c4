import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Scene } from '../../generated/contract';
import { consoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, flush, installFakeBackend } from '../../test/fakeBackend';
import { cameraBackground, scene, sceneZone, verse } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { ScenesPanel } from './ScenesPanel';

const zone = sceneZone({ id: 'z', item: { type: 'Camera', data: cameraBackground({ deviceId: '' }) } });

function show(scenes: Scene[]) {
  seedConsoleStore({ scenes });
  render(
    <LocaleProvider>
      <ScenesPanel />
    </LocaleProvider>,
  );
}

beforeEach(() =>
  installFakeBackend({
    capture_scene: (args: { name: string }) => scene({ id: `new-${args.name}`, name: args.name }),
    apply_scene: (args: { id: string }) => ({ ...scene({ id: args.id, name: 'Applied' }) }),
    delete_scene: null,
  }),
);

describe('scenes panel', () => {
  it('says what to do when no scene is stored', () => {
    show([]);
    expect(screen.getByTestId('scenes-empty').textContent).toContain('No scenes saved yet.');
    expect(screen.getByTestId('scenes-empty').textContent).toContain('Capture your current settings + props');
  });

  it('captures with the next free name when the field is empty, and with Enter', async () => {
    show(['a', 'b', 'c'].map((id) => scene({ id, name: id })));
    fireEvent.click(screen.getByRole('button', { name: 'Capture Current' }));
    await act(flush);
    expect(callsOf('capture_scene')[0].args).toMatchObject({ name: 'Scene 4' });
    const field = screen.getByPlaceholderText('Scene name…');
    fireEvent.change(field, { target: { value: '  Prayer  ' } });
    fireEvent.submit(field);
    await act(flush);
    expect(callsOf('capture_scene')[1].args).toMatchObject({ name: 'Prayer' });
    expect((field as HTMLInputElement).value).toBe('');
  });

  it('applies a scene that changes nothing at once, whatever is live', async () => {
    seedConsoleStore({ liveItem: { type: 'Verse', data: verse() } });
    show([scene({ id: 's', name: 'Calm', settings: consoleStore.getState().settings })]);
    expect(screen.getByText('No live layers')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    await act(flush);
    expect(callsOf('apply_scene')).toHaveLength(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('asks before applying a composition and lists what it changes', async () => {
    seedConsoleStore({ liveItem: { type: 'Verse', data: verse() }, propItems: [{ id: 'p' } as never] });
    show([
      scene({
        id: 's',
        name: 'PiP',
        settings: consoleStore.getState().settings,
        layout: { zones: [zone, { ...zone, id: 'z2' }] },
      }),
    ]);
    expect(screen.getByText('Split 2')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('"PiP" will change live-facing output.');
    expect(dialog.textContent).toContain('Currently live: John 3:16.');
    expect(dialog.textContent).toContain('• Replaces 1 active prop.');
    expect(dialog.textContent).toContain('• Replaces the live program with a 2-zone composition.');
    expect(callsOf('apply_scene')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Apply Scene' }));
    await act(flush);
    expect(callsOf('apply_scene')[0].args).toEqual({ id: 's' });
  });

  it('deletes only after confirmation, and opens scenes in the builder', async () => {
    const stored = scene({ id: 's', name: 'Old' });
    show([stored]);
    fireEvent.click(screen.getByRole('button', { name: 'Delete scene' }));
    expect(screen.getByRole('alertdialog').textContent).toContain('"Old" will be permanently removed.');
    fireEvent.click(screen.getByRole('button', { name: 'Delete Scene' }));
    await act(flush);
    expect(callsOf('delete_scene')[0].args).toEqual({ id: 's' });
    expect(consoleStore.getState().scenes).toEqual([]);

    act(() => seedConsoleStore({ scenes: [stored] }));
    fireEvent.click(screen.getByRole('button', { name: 'Edit scene' }));
    expect(consoleStore.getState()).toMatchObject({ activeTab: 'scene-builder', sceneBuilderScene: stored });
    fireEvent.click(screen.getByRole('button', { name: 'Scene Builder' }));
    const fresh = consoleStore.getState().sceneBuilderScene;
    expect(fresh).toMatchObject({ name: '', props: [], layout: { zones: [] } });
    expect(fresh?.id).not.toBe('s');
  });
});
