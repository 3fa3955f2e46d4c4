import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CustomPresentation } from '../../generated/contract';
import { createImageElement } from '../../slides/elements';
import { consoleStore } from '../../store/consoleStore';
import { installFakeBackend } from '../../test/fakeBackend';
import { mediaItem } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import SlideEditor from '../SlideEditor';

const deck = (): CustomPresentation =>
  ({
    id: 'deck-1',
    name: 'Easter',
    version: 2,
    theme: null,
    masters: null,
    slides: [
      {
        id: 's1',
        background: { type: 'color', value: '#112233' },
        elements: [createImageElement({ id: 'p1', content: 'old.jpg' })],
      },
    ],
  }) as unknown as CustomPresentation;

describe('the inspector in the editor', () => {
  const width = window.innerWidth;
  beforeEach(() => {
    // The inspector shows from 1280 px on.
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1400 });
  });
  afterEach(() => Object.defineProperty(window, 'innerWidth', { configurable: true, value: width }));

  it('takes a picked picture as the slide background, never into the selected picture element', () => {
    installFakeBackend({ save_studio_presentation: null });
    // The canvas measures its frame; jsdom lays nothing out, so the frame is given a size.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
      x: 0,
      y: 0,
      top: 0,
      left: 0,
      width: 1000,
      height: 640,
      right: 1000,
      bottom: 640,
      toJSON: () => ({}),
    } as DOMRect);
    consoleStore.getState().setMedia([mediaItem({ id: 'm1', name: 'Cross', path: 'cross.jpg', media_type: 'Image' })]);
    render(
      <LocaleProvider>
        <SlideEditor deck={deck()} onStage={() => Promise.resolve(true)} onClose={() => {}} />
      </LocaleProvider>,
    );
    const inspector = screen.getByTestId('editor-inspector');
    // With the picture element selected, a pick from the toolbar would replace its file.
    fireEvent.click(within(inspector).getByText('Image 1'));
    fireEvent.click(within(inspector).getByRole('button', { name: 'Image' }));
    fireEvent.click(within(inspector).getByText('Set Image…'));
    fireEvent.click(screen.getByRole('button', { name: 'Cross' }));
    expect(within(inspector).getByText('cross.jpg')).toBeTruthy();
    expect(within(inspector).getByText('Change Image…')).toBeTruthy();
    const drawn = screen.getByTestId('editor-slide').querySelectorAll('.slide-view .slide-element');
    expect(drawn).toHaveLength(1);
    expect(drawn[0].querySelector('img')?.getAttribute('src')).toContain('old.jpg');
  });
});
