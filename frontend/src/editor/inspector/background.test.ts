import { describe, expect, it } from 'vitest';
import type { JsonValue } from '../../generated/contract';
import { clearedMedia, pickedImage, pickedVideo, switchBackground, type BackgroundKind } from './background';

const color = { type: 'color', value: '#224466', opacity: 0.5 };
const gradient = { type: 'gradient', from: '#ff0000', to: '#00ff00', angle: 45, opacity: 0.25 };
const image = { type: 'image', value: 'media/cross.jpg', objectFit: 'contain', opacity: 0.8 };

describe('switchBackground', () => {
  it.each<[string, JsonValue | null, BackgroundKind, JsonValue]>([
    ['colour stays its colour', color, 'color', color],
    [
      'image to colour takes the default colour, keeps the opacity',
      image,
      'color',
      { type: 'color', value: '#1a1a2e', opacity: 0.8 },
    ],
    ['gradient to colour', gradient, 'color', { type: 'color', value: '#1a1a2e', opacity: 0.25 }],
    ['gradient stays its gradient', gradient, 'gradient', gradient],
    [
      'colour to gradient takes the default gradient',
      color,
      'gradient',
      { type: 'gradient', from: '#1a1a2e', to: '#0a0a18', angle: 135, opacity: 0.5 },
    ],
    ['colour to image starts empty', color, 'image', { type: 'image', value: '', opacity: 0.5 }],
    ['image to video starts empty', image, 'video', { type: 'video', value: '', opacity: 0.8 }],
    ['no background to colour', null, 'color', { type: 'color', value: '#1a1a2e' }],
    [
      'an opacity that is not a number is not carried',
      { type: 'color', value: '#000000', opacity: 'x' },
      'image',
      { type: 'image', value: '' },
    ],
  ])('%s', (_, current, kind, expected) => {
    expect(switchBackground(current, kind)).toEqual(expected);
  });
});

describe('picked media', () => {
  it('a picture is cropped to fill at the kept opacity; a video loops muted', () => {
    expect(pickedImage(image, 'media/dove.png')).toEqual({
      type: 'image',
      value: 'media/dove.png',
      objectFit: 'cover',
      opacity: 0.8,
    });
    expect(pickedVideo({ type: 'video', value: '' }, 'loop.mp4')).toEqual({
      type: 'video',
      value: 'loop.mp4',
      loop: true,
      muted: true,
    });
  });

  it('removing the file gives the plain default colour', () => {
    expect(clearedMedia()).toEqual({ type: 'color', value: '#1a1a2e' });
  });
});
