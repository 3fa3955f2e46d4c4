import { act, render, renderHook, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { callsOf, flush, installFakeBackend } from '../../test/fakeBackend';
import { lowerThirdKey } from './AudienceLowerThird';
import { fitSixteenNine } from './FittedLowerThird';
import { canvasWidth, fitScale, LowerThirdPreview } from './LowerThirdPreview';
import { LowerThirdView } from './LowerThirdView';
import { countCycle, cyclesOf, useLowerThirdCycles } from './useLowerThirdCycles';

const nameplate = { kind: 'Nameplate', data: { name: 'Ann Lee', title: 'Worship Leader' } };
const chorus = { kind: 'Lyrics', data: { line1: 'Amazing grace', line2: 'How sweet', section_label: 'Chorus' } };

/** The texts the box shows, in document order. */
const textsOf = (container: HTMLElement) =>
  [...container.querySelectorAll('.lt-box div')]
    .filter((node) => node.children.length === 0)
    .map((node) => node.textContent);

describe('lower-third view', () => {
  it.each([
    ['classic: label, headline, subline', 'classic', chorus, ['Chorus', 'Amazing grace', 'How sweet']],
    ['modern: a divider before the subline', 'modern', chorus, ['Chorus', 'Amazing grace', '', 'How sweet']],
    ['banner: the label in the badge', 'banner', chorus, ['Chorus', 'Amazing grace', 'How sweet']],
    ['banner: the badge text on a nameplate', 'banner', nameplate, ['LIVE', 'Ann Lee', 'Worship Leader']],
    ['plaque: divider and subline', 'plaque', nameplate, ['Ann Lee', '', 'Worship Leader']],
    ['an unknown variant is an empty box', 'poster', nameplate, []],
  ])('%s', (_name, variant, data, texts) => {
    const { container } = render(<LowerThirdView data={data} template={{ variant }} />);
    expect(textsOf(container)).toEqual(texts);
  });

  it('sits above the item and takes no pointer input', () => {
    render(<LowerThirdView data={nameplate} template={{}} />);
    const layer = screen.getByTestId('lower-third');
    expect(layer.style.zIndex).toBe('40');
    expect(layer.style.pointerEvents).toBe('none');
  });

  it('draws a free-text ticker as three copies with two separators', () => {
    const { container } = render(
      <LowerThirdView
        data={{ kind: 'FreeText', data: { text: 'Welcome' } }}
        template={{ scrollEnabled: true, scrollSeparator: ' | ', variant: 'banner' }}
      />,
    );
    const parts = [...screen.getByTestId('lt-strip').children].map((node) => node.textContent);
    expect(parts).toEqual(['Welcome', ' | ', 'Welcome', ' | ', 'Welcome']);
    expect(container.querySelector('.lt-badge')).toBeNull();
  });
});

describe('layer keys', () => {
  it.each([
    ['a lyric line enters anew', chorus, `lt-${JSON.stringify(chorus)}`],
    ['a nameplate changes in place', nameplate, 'lt-static'],
    ['no content', null, 'lt-static'],
  ])('%s', (_name, data, key) => {
    expect(lowerThirdKey(data)).toBe(key);
  });
});

describe('boxes', () => {
  it.each([
    [1080, 1920],
    [720, 1280],
    [0, 1],
  ])('a %i high canvas is %i wide', (height, width) => {
    expect(canvasWidth(height)).toBe(width);
  });

  it('fits the canvas by the tighter side', () => {
    expect(fitScale({ width: 480, height: 176 }, 1920, 1080)).toBeCloseTo(176 / 1080);
    expect(fitScale({ width: 192, height: 500 }, 1920, 1080)).toBeCloseTo(0.1);
  });

  it('draws the reference canvas scaled into its box, with the scale in the corner', () => {
    const rect = vi
      .spyOn(HTMLElement.prototype, 'getBoundingClientRect')
      .mockReturnValue({ width: 480, height: 176 } as DOMRect);
    try {
      render(<LowerThirdPreview data={nameplate} template={{}} referenceHeight={720} backdrop="green" />);
      const box = screen.getByTestId('lt-preview');
      const canvas = box.querySelector<HTMLElement>('.lt-preview-canvas');
      expect([canvas?.style.width, canvas?.style.height]).toEqual(['1280px', '720px']);
      expect(canvas?.style.transform).toBe(`translate(-50%, -50%) scale(${176 / 720})`);
      expect(box.textContent).toContain('24%');
      expect(box.style.background).toContain('rgb(0, 177, 64)');
    } finally {
      rect.mockRestore();
    }
  });

  it.each([
    ['wide area', 1000, 300, { width: 533.3333333333334, height: 300 }],
    ['tall area', 320, 1000, { width: 320, height: 180 }],
    ['no size', 0, 500, { width: 0, height: 0 }],
  ])('the 16:9 box of a %s', (_name, width, height, box) => {
    expect(fitSixteenNine(width, height)).toEqual(box);
  });
});

describe('scroll cycles', () => {
  it.each([
    ['endless ticker', { scrollEnabled: true, scrollCount: 0 }, 0],
    ['three cycles', { scrollEnabled: true, scrollCount: 3 }, 3],
    ['a count without scrolling', { scrollEnabled: false, scrollCount: 3 }, 0],
  ])('%s', (_name, template, cycles) => {
    expect(cyclesOf(template)).toBe(cycles);
  });

  it.each([
    [2, { left: 1, hide: false }],
    [1, { left: 0, hide: true }],
    [0, { left: 0, hide: false }],
  ])('a pass with %i left', (left, expected) => {
    expect(countCycle(left)).toEqual(expected);
  });

  const ticker = (text: string, scrollCount: number) => ({
    data: { kind: 'FreeText', data: { text } },
    template: { scrollEnabled: true, scrollCount },
  });

  it('hides after the last pass, once, and starts over for a new lower third', async () => {
    installFakeBackend({ hide_lower_third: null });
    const first = ticker('One', 2);
    const { result, rerender } = renderHook(({ lt }) => useLowerThirdCycles(lt, true), { initialProps: { lt: first } });
    act(() => result.current());
    rerender({ lt: ticker('Two', 2) });
    act(() => result.current());
    await act(flush);
    expect(callsOf('hide_lower_third')).toHaveLength(0);
    act(() => result.current());
    act(() => result.current());
    await act(flush);
    expect(callsOf('hide_lower_third')).toHaveLength(1);
  });

  it('a window that does not hide for all only counts', async () => {
    installFakeBackend({ hide_lower_third: null });
    const { result } = renderHook(() => useLowerThirdCycles(ticker('One', 1), false));
    act(() => result.current());
    await act(flush);
    expect(callsOf('hide_lower_third')).toHaveLength(0);
  });
});
