import { describe, expect, it, vi } from 'vitest';
import type { SlideElement } from '../../generated/contract';
import {
  elementTransform,
  fit16x9,
  grownHeight,
  imageFilter,
  keptStyle,
  slideBackgroundStyle,
  textLook,
} from './SlideView';
import { blurAnimatesSmoothly, motionPreset, watchBlurFrames } from './transitions';

const element = (members: Partial<SlideElement>) => members as SlideElement;

describe('slide element drawing rules', () => {
  it.each([
    { name: 'no rotation, no flips', members: { rotation: 0 }, expected: undefined },
    { name: 'a quarter turn mirrored', members: { rotation: 90, flipX: true }, expected: 'rotate(90deg) scaleX(-1)' },
    { name: 'both flips', members: { flipX: true, flipY: true }, expected: 'scaleX(-1) scaleY(-1)' },
  ])('transform: $name', ({ members, expected }) => {
    expect(elementTransform(element(members))).toBe(expected);
  });

  it.each([
    { members: { filter: 'brightness', filterValue: 0 }, expected: 'brightness(1)' },
    { members: { filter: 'blur' }, expected: 'blur(25px)' },
    { members: { filter: 'grayscale', filterValue: 50 }, expected: 'grayscale(50%)' },
    { members: { filter: 'sepia' }, expected: 'sepia(100%)' },
    { members: { filter: 'none' }, expected: undefined },
    { members: { filter: 'emboss' }, expected: undefined },
  ])('picture filter $members.filter', ({ members, expected }) => {
    expect(imageFilter(element(members))).toBe(expected);
  });

  it.each([
    {
      name: 'theme defaults for null and inherit',
      members: { font_family: 'inherit', color: null, font_size: null },
      theme: { defaultFontFamily: 'Lora', textColor: '#eeeeee', defaultFontSize: 44 },
      expected: { family: 'Lora', color: '#eeeeee', size: 44 },
    },
    {
      name: 'no theme',
      members: { font_family: null, color: 'inherit' },
      theme: null,
      expected: { family: 'Arial', color: '#ffffff', size: 32 },
    },
    {
      name: 'the element wins',
      members: { font_family: 'Oswald', color: '#ff0000', font_size: 60 },
      theme: { defaultFontFamily: 'Lora' },
      expected: { family: 'Oswald', color: '#ff0000', size: 60 },
    },
  ])('text look: $name', ({ members, theme, expected }) => {
    expect(textLook(element(members), theme)).toEqual(expected);
  });

  it('keeps only the allowed style declarations, and point sizes follow the slide', () => {
    expect(
      keptStyle(
        'color: red; position: fixed; background-color: URL (x); font-size: 24pt; line-height: 1.2; behavior : x',
      ),
    ).toEqual({ color: 'red', fontSize: 'calc(24pt * var(--slide-k, 1))', lineHeight: '1.2' });
    expect(keptStyle('font-family: expression (alert(1)); letter-spacing: 2px')).toEqual({ letterSpacing: '2px' });
  });

  it.each([
    { background: { type: 'color', value: '#112233' }, expected: { background: '#112233', opacity: 1 } },
    {
      background: { type: 'gradient', angle: 45, from: '#000', to: '#fff', opacity: 0.5 },
      expected: { background: 'linear-gradient(45deg, #000, #fff)', opacity: 0.5 },
    },
    { background: { type: 'video', value: 'clip.mp4' }, expected: { background: '#000000' } },
    { background: { type: 'pattern' }, expected: {} },
    // A slide without a background draws black, like every other item.
    { background: null, expected: { background: '#000000' } },
    { background: { type: 'color', value: 'u\\72l(https://x/y.png)' }, expected: { background: '', opacity: 1 } },
  ])('background $background.type', ({ background, expected }) => {
    expect(slideBackgroundStyle(background, '/data')).toEqual(expected);
  });

  it('a picture background is fitted as asked and taken under the media folder', () => {
    const style = slideBackgroundStyle({ type: 'image', value: 'bg.png', objectFit: 'contain' }, '/data');
    expect(style.backgroundSize).toBe('contain');
    expect(String(style.backgroundImage)).toContain('media');
  });

  it.each([
    { area: [1600, 900], expected: { width: 1600, height: 900, scale: 900 / 1080 } },
    { area: [1000, 900], expected: { width: 1000, height: 562.5, scale: 562.5 / 1080 } },
    { area: [1920, 540], expected: { width: 960, height: 540, scale: 0.5 } },
  ])('the 16:9 box of a $area.0 × $area.1 area', ({ area, expected }) => {
    const box = fit16x9(area[0], area[1], 1080);
    expect(box.width).toBeCloseTo(expected.width, 6);
    expect(box.height).toBeCloseTo(expected.height, 6);
    expect(box.scale).toBeCloseTo(expected.scale, 6);
  });
});

describe('grow boxes', () => {
  it.each([
    { name: 'text needing 37.2 % grows the box', block: 372, h: 30, expected: 37.2 },
    { name: 'text needing 30.04 % keeps 30', block: 300.4, h: 30, expected: 30 },
    { name: 'a box with no measured slide keeps its height', block: 500, h: 30, slide: 0, expected: 30 },
  ])('$name', ({ block, h, slide = 1000, expected }) => {
    expect(grownHeight(block, slide, h)).toBeCloseTo(expected, 6);
  });
});

describe('transition presets', () => {
  it.each([
    { kind: 'dissolve', smooth: true, filter: 'blur(8px)' },
    { kind: 'dissolve', smooth: false, filter: undefined },
    { kind: 'zoom', smooth: false, filter: undefined },
  ])('$kind where a blur is smooth: $smooth', ({ kind, smooth, filter }) => {
    const preset = motionPreset(kind, () => smooth);
    expect((preset.initial as { filter?: string }).filter).toBe(filter);
    expect(preset.animate.opacity).toBe(1);
  });

  it('an unknown kind fades', () => {
    expect(motionPreset('sparkle', () => true)).toEqual(motionPreset('fade', () => true));
  });
});

describe('a slow dissolve', () => {
  it('fades from then on once a dissolve drew fewer than 30 frames a second', () => {
    const queued: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => queued.push(callback));
    const runFrames = (every: number, count: number, from: number) => {
      for (let frame = 0; frame < count && queued.length; frame++) queued.shift()!(from + frame * every);
    };
    expect(blurAnimatesSmoothly()).toBe(true);
    watchBlurFrames(0.4);
    runFrames(16, 30, 0); // 60 frames a second: still smooth
    expect(blurAnimatesSmoothly()).toBe(true);
    watchBlurFrames(0.4);
    runFrames(100, 10, 1000); // 10 frames a second
    expect(blurAnimatesSmoothly()).toBe(false);
    expect((motionPreset('dissolve').initial as { filter?: string }).filter).toBeUndefined();
    vi.unstubAllGlobals();
  });
});
