import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CustomPresentation } from '../generated/contract';
import { callsOf, installFakeBackend } from '../test/fakeBackend';
import { LocaleProvider } from '../ui/i18n/LocaleProvider';
import { createShapeElement, createTextElement } from '../slides/elements';
import { registerScope } from '../shell/keyboardScopes';
import SlideEditor from './SlideEditor';
import { installWorkspaces } from '../shell/workspaceTable';
import { WORKSPACES } from '../workspaces/registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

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
        elements: [createTextElement({ id: 't1' }), createShapeElement({ id: 'r1', locked: true })],
      },
      { id: 's2', background: null, elements: [] },
    ],
  }) as unknown as CustomPresentation;

function open(onClose = vi.fn(), presentation = deck()) {
  installFakeBackend({ save_studio_presentation: null });
  render(
    <LocaleProvider>
      <SlideEditor deck={presentation} onStage={() => Promise.resolve(true)} onClose={onClose} />
    </LocaleProvider>,
  );
  return onClose;
}

describe('SlideEditor', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('opens on the first slide with its strip, and keys act on the selection without going live', async () => {
    open();
    expect(screen.getByTestId('slide-editor')).toBeTruthy();
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
    expect(screen.getByText('Slide 1 of 2')).toBeTruthy();
    const canvas = screen.getByTestId('editor-canvas');
    canvas.focus();
    fireEvent.keyDown(canvas, { key: 'Tab' });
    fireEvent.keyDown(canvas, { key: 'Delete' });
    await waitFor(() => expect(screen.getByText('Unsaved changes')).toBeTruthy());
  });

  it('takes the focus from the button that opened it, and gives it back on close', () => {
    installFakeBackend({ save_studio_presentation: null });
    const opener = document.createElement('button');
    opener.textContent = 'New';
    document.body.append(opener);
    opener.focus();
    const view = render(
      <LocaleProvider>
        <SlideEditor deck={deck()} onStage={() => Promise.resolve(true)} onClose={() => {}} />
      </LocaleProvider>,
    );
    expect(document.activeElement).toBe(screen.getByTestId('editor-canvas'));
    view.unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it('asks before closing with unsaved changes, and Discard closes unsaved', async () => {
    const onClose = open();
    fireEvent.change(screen.getByLabelText('Presentation name'), { target: { value: 'Easter Sunday' } });
    fireEvent.click(screen.getByLabelText('Close editor'));
    expect(await screen.findByText('You have unsaved changes to "Easter Sunday". Save before leaving?')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText('Discard')));
    await waitFor(() => expect(onClose).toHaveBeenCalledWith(false));
    expect(callsOf('save_studio_presentation')).toHaveLength(0);
  });

  it('Save & Close writes the deck and closes saved', async () => {
    const onClose = open();
    fireEvent.change(screen.getByLabelText('Presentation name'), { target: { value: 'Renamed' } });
    await act(async () => fireEvent.click(screen.getByText('Save & Close')));
    await waitFor(() => expect(onClose).toHaveBeenCalledWith(true));
    const [call] = callsOf('save_studio_presentation');
    expect((call.args as { presentation: { name: string } }).presentation.name).toBe('Renamed');
  });

  it('keeps every key from the console behind it: Enter and Space never reach the take keys', () => {
    open();
    const reached: string[] = [];
    const stop = registerScope({
      id: 'console-under-test',
      priority: 0,
      match: (event) => !event.defaultPrevented,
      handle: (event) => reached.push(event.key),
    });
    try {
      const canvas = screen.getByTestId('editor-canvas');
      canvas.focus();
      for (const key of ['Enter', 'Escape', 'F5', 'ArrowRight', ' ']) fireEvent.keyDown(canvas, { key });
      expect(reached).toEqual([]);
      expect(screen.getByTestId('editor-preview')).toBeTruthy();
    } finally {
      stop();
    }
  });

  it('shows the tools of the selection: one text box, then several elements', () => {
    open();
    const canvas = screen.getByTestId('editor-canvas');
    canvas.focus();
    fireEvent.keyDown(canvas, { key: 'Tab' });
    const size = screen.getByLabelText('Font size') as HTMLInputElement;
    expect(size.value).toBe('48');
    fireEvent.click(screen.getByLabelText('Increase font size'));
    expect((screen.getByLabelText('Font size') as HTMLInputElement).value).toBe('50');
    fireEvent.keyDown(canvas, { key: 'a', ctrlKey: true });
    expect(screen.getByText('2 selected', { selector: '.qv-editor-tools *' })).toBeTruthy();
    expect(screen.queryByLabelText('Font size')).toBeNull();
  });

  it("the font picker sets the text box's family; the snap button reads — or the grid size", () => {
    open();
    const canvas = screen.getByTestId('editor-canvas');
    canvas.focus();
    fireEvent.keyDown(canvas, { key: 'Tab' });
    const picker = document.querySelector<HTMLDetailsElement>('.qv-font-picker')!;
    picker.open = true;
    fireEvent.change(screen.getByPlaceholderText('Search fonts…'), { target: { value: 'georgia' } });
    fireEvent.keyDown(screen.getByPlaceholderText('Search fonts…'), { key: 'Enter' });
    expect(picker.querySelector('summary')?.textContent).toBe('Georgia');
    // The selection stays: the size field of the same text box is still there.
    expect(screen.getByLabelText('Font size')).toBeTruthy();

    const snap = document.querySelector<HTMLDetailsElement>('.qv-editor-snap')!;
    const button = snap.querySelector('summary')!;
    expect(button.textContent).toBe('—');
    expect(button.getAttribute('aria-label')).toBe('Snap to grid: Off');
    expect([...snap.querySelectorAll('[role=menuitemradio]')].map((item) => item.textContent)).toEqual([
      'Off',
      '4%',
      '8%',
      '16%',
    ]);
    snap.open = true;
    fireEvent.click(screen.getByRole('menuitemradio', { name: '8%' }));
    expect(button.textContent).toBe('8%');
    expect(snap.open).toBe(false);
    expect(screen.getByRole('menuitemradio', { name: '8%', hidden: true }).getAttribute('aria-checked')).toBe('true');
  });

  it('rehearses from the current slide: arrows step within the deck, Escape closes, the editor stays on its slide', () => {
    open();
    fireEvent.click(screen.getByText('Rehearse'));
    const rehearsal = screen.getByRole('dialog', { name: 'Presentation rehearsal mode' });
    expect(rehearsal.textContent).toContain('1 / 2');
    expect(rehearsal.textContent).toContain('00:00');
    fireEvent.keyDown(rehearsal, { key: 'ArrowRight' });
    fireEvent.keyDown(rehearsal, { key: ' ' });
    expect(rehearsal.textContent).toContain('2 / 2');
    expect(rehearsal.textContent).toContain('End of presentation');
    expect(rehearsal.textContent).toContain('No speaker notes for this slide.');
    fireEvent.keyDown(rehearsal, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Presentation rehearsal mode' })).toBeNull();
    expect(screen.getByText('1 / 2')).toBeTruthy();
  });

  it('draws a hidden element faintly on the canvas, marked Hidden', () => {
    const withHidden = deck();
    withHidden.slides[0].elements.push(createShapeElement({ id: 'h1', hidden: true, opacity: 0.5 }));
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
    open(vi.fn(), withHidden);
    const drawn = screen.getByTestId('editor-slide').querySelectorAll('.slide-view .slide-element');
    expect(drawn).toHaveLength(3);
    expect((drawn[2] as HTMLElement).style.opacity).toBe('0.15');
    expect(screen.getByText('Hidden')).toBeTruthy();
  });

  it('checks the deck when Check is on and shows the slide of a chosen issue', () => {
    open();
    fireEvent.click(screen.getByText('Check'));
    const panel = screen.getByTestId('editor-preflight');
    const issue = [...panel.querySelectorAll('button')].find((button) => button.textContent?.includes('Slide 2'));
    expect(issue).toBeTruthy();
    fireEvent.click(issue!);
    expect(screen.getByText('2 / 2')).toBeTruthy();
  });
});
