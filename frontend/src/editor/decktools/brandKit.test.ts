import { describe, expect, it } from 'vitest';
import type { SlideBackground } from '../../generated/contract';
import { createImageElement, createTextElement } from '../../slides/elements';
import { PREF_KEYS } from '../../store/prefs';
import { createEditorStore } from '../editorStore';
import type { EditorDeck } from '../elementOps';
import { applyBrandKitToDeck } from './BrandKitDialog';
import { applyBrandKit, DEFAULT_BRAND_KIT, parseBrandKit, readBrandKit, type BrandKit } from './brandKit';

const KIT: BrandKit = {
  name: 'Grace',
  fontFamily: 'Georgia',
  textColor: '#fafafa',
  accentColor: '#112233',
  backgroundColor: '#000011',
};

describe('brand kit storage', () => {
  it.each([
    ['nothing stored', null, DEFAULT_BRAND_KIT],
    ['text that is not JSON', '{oops', DEFAULT_BRAND_KIT],
    ['an array', '[1]', DEFAULT_BRAND_KIT],
    [
      'a whole kit, colours in upper case',
      JSON.stringify({ ...KIT, textColor: '#ABCDEF' }),
      { ...KIT, textColor: '#ABCDEF' },
    ],
    [
      'colours of the wrong form and a numeric name',
      JSON.stringify({ ...KIT, name: 7, textColor: 'red', accentColor: '#12345', backgroundColor: '#1234567' }),
      { ...KIT, name: 'Church Brand', textColor: '#ffffff', accentColor: '#f7b500', backgroundColor: '#101722' },
    ],
  ])('%s', (_, stored, expected) => {
    expect(parseBrandKit(stored)).toEqual(expected);
  });

  it('"Apply to deck" stores the kit for the next opening', () => {
    const store = createEditorStore(
      {
        id: 'd',
        name: 'D',
        version: 2,
        theme: null,
        masters: null,
        slides: [{ id: 's', background: null, elements: [] }],
      },
      { write: () => Promise.resolve() },
    );
    applyBrandKitToDeck(store, KIT);
    expect(JSON.parse(window.localStorage.getItem(PREF_KEYS.presentationBrandKit)!)).toEqual(KIT);
    expect(readBrandKit()).toEqual(KIT);
  });
});

describe('applying the brand kit', () => {
  const imageBackground: SlideBackground = { type: 'image', value: 'media/cross.jpg', objectFit: 'cover' };
  const deck = (): EditorDeck => ({
    id: 'd',
    name: 'D',
    version: 2,
    theme: { id: 'th', name: 'Old', defaultFontSize: 40, titleStyle: { bold: true }, bodyStyle: null },
    masters: null,
    slides: [
      {
        id: 'a',
        background: { type: 'gradient', from: '#111111', to: '#222222', angle: 90, opacity: 0.5 },
        elements: [
          createTextElement({ id: 'free', font_family: 'Arial', color: '#123123' }),
          createTextElement({ id: 'locked', font_family: 'Arial', color: '#123123', locked: true }),
          createImageElement({ id: 'pic' }),
        ],
      },
      { id: 'b', background: imageBackground, elements: [] },
    ],
  });

  it('restyles the theme, colour and gradient backgrounds and unlocked texts only', () => {
    const before = deck();
    const after = applyBrandKit(before, KIT);
    expect(after.theme).toEqual({
      id: 'th',
      name: 'Grace',
      defaultFontSize: 40,
      defaultFontFamily: 'Georgia',
      textColor: '#fafafa',
      accentColor: '#112233',
      background: { type: 'color', value: '#000011' },
      titleStyle: { bold: true, font_family: 'Georgia', color: '#fafafa' },
      bodyStyle: { font_family: 'Georgia', color: '#fafafa' },
    });
    const [a, b] = after.slides;
    expect(a.background).toEqual({ type: 'color', value: '#000011' });
    expect(b.background).toEqual(imageBackground);
    expect(a.elements[0]).toMatchObject({ font_family: 'Georgia', color: '#fafafa' });
    expect(a.elements[1]).toEqual(before.slides[0].elements[1]);
    expect(a.elements[2]).toEqual(before.slides[0].elements[2]);
  });

  it('builds a theme when the deck has none', () => {
    const after = applyBrandKit({ ...deck(), theme: null }, KIT);
    expect(after.theme).toMatchObject({
      name: 'Grace',
      defaultFontSize: 32,
      titleStyle: { font_family: 'Georgia', color: '#fafafa' },
      background: { type: 'color', value: '#000011' },
    });
    expect(typeof (after.theme as { id: unknown }).id).toBe('string');
  });

  it('is one step: one undo gives the deck back', () => {
    const store = createEditorStore(deck(), { write: () => Promise.resolve() });
    const original = store.getState().deck;
    applyBrandKitToDeck(store, KIT);
    expect(store.getState().saveState).toBe('dirty');
    store.getState().undo();
    expect(store.getState().deck).toEqual(original);
    expect(store.getState().history.index).toBe(0);
  });
});
