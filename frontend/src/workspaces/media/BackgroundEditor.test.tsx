import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { BackgroundSetting } from '../../generated/contract';
import { resetConsoleStore, seedConsoleStore } from '../../store/consoleStore';
import { installFakeBackend } from '../../test/fakeBackend';
import { mediaItem } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { BackgroundEditor } from './BackgroundEditor';

const DATA = '/home/op/.local/share/quorvane';
const library = [
  mediaItem({ id: 'i', name: 'Sky.png', path: `${DATA}/media/ab/sky.png`, media_type: 'Image' }),
  mediaItem({ id: 'v', name: 'Loop.mp4', path: `${DATA}/media/cd/loop.mp4`, media_type: 'Video' }),
];

function renderEditor(value: BackgroundSetting | null) {
  const onChange = vi.fn();
  render(
    <LocaleProvider>
      <BackgroundEditor
        label="Song background"
        value={value}
        onChange={onChange}
        media={library}
        onUpload={async () => {}}
      />
    </LocaleProvider>,
  );
  return onChange;
}

describe('the background editor', () => {
  beforeEach(() => {
    resetConsoleStore();
    installFakeBackend();
    seedConsoleStore({ appDataDir: DATA });
  });

  it('offers the six variants; Image to Video gives the video defaults; Inherit sends None', () => {
    const onChange = renderEditor({ type: 'Image', value: { path: 'ab/sky.png', objectFit: 'contain', opacity: 0.5 } });
    expect(screen.getAllByRole('button', { pressed: false }).map((b) => b.textContent)).toEqual(
      expect.arrayContaining(['Inherit', 'Color', 'Video', 'Camera', 'Audio']),
    );
    fireEvent.click(screen.getByText('Video'));
    expect(onChange).toHaveBeenLastCalledWith({
      type: 'Video',
      value: { path: '', loopVideo: true, muted: true, objectFit: 'cover', opacity: 1, playbackRate: 1 },
    });
    fireEvent.click(screen.getByText('Inherit'));
    expect(onChange).toHaveBeenLastCalledWith({ type: 'None' });
  });

  it('a library image picked through the picker is stored relative to the media folder, keeping the fit', () => {
    const onChange = renderEditor({ type: 'Image', value: { path: '', objectFit: 'contain', opacity: 0.5 } });
    fireEvent.click(screen.getByText('Pick from Library...'));
    expect(screen.getByText('Media Library — Pick Image')).toBeTruthy();
    expect(screen.queryByText('Loop.mp4')).toBeNull();
    fireEvent.click(screen.getByText('Sky.png'));
    expect(onChange).toHaveBeenLastCalledWith({
      type: 'Image',
      value: { path: 'ab/sky.png', objectFit: 'contain', opacity: 0.5 },
    });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
