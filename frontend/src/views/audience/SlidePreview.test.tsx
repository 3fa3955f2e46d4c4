import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { consoleStore } from '../../store/consoleStore';
import { createTextElement } from '../../slides/elements';
import { SlidePreview } from './SlidePreview';

const slide = {
  id: 's',
  background: { type: 'color', value: '#102030' },
  elements: [createTextElement({ content: 'Hi' })],
};

describe('SlidePreview', () => {
  it('draws the largest 16:9 stage of its box, read-only and hidden from assistive technology', () => {
    render(<SlidePreview slide={slide} width={400} height={300} className="thumb" />);
    const outer = screen.getByTestId('slide-preview');
    expect(outer.getAttribute('aria-hidden')).toBe('true');
    expect(outer.className).toBe('thumb');
    expect(outer.style.background).toBe('rgb(15, 15, 31)');
    expect(outer.style.pointerEvents).toBe('none');
    const stage = screen.getByTestId('slide-view').parentElement as HTMLElement;
    expect([stage.style.width, stage.style.height]).toEqual(['400px', '225px']);
    expect(screen.getByTestId('slide-view').textContent).toBe('Hi');
  });

  it('text is scaled by the stage height over the reference height of the settings', () => {
    consoleStore.getState().setSettings({ ...consoleStore.getState().settings, reference_output_height: 720 });
    render(<SlidePreview slide={slide} width={1280} height={720} />);
    const text = document.querySelector('.slide-text') as HTMLElement;
    expect(text.style.fontSize).toBe('48pt');
  });

  it('draws nothing while the box has no size', () => {
    render(<SlidePreview slide={slide} width={0} height={300} />);
    expect(screen.queryByTestId('slide-view')).toBeNull();
  });
});
