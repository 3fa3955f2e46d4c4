import { describe, expect, it } from 'vitest';
import {
  bannerBadgeOf,
  boxStyle,
  colorWithAlpha,
  effectiveTemplate,
  motionOf,
  passEnded,
  pastCycleEnd,
  piecesOf,
  placementOf,
  textStyle,
  tickerSeconds,
  tickerText,
} from './ltTemplate';

const url = (path: string) => `asset://${path}`;
/** The members the case names, absent ones as undefined, so a case can also say "not set". */
const pick = (value: object, expected: object) =>
  Object.fromEntries(Object.keys(expected).map((key) => [key, (value as Record<string, unknown>)[key]]));
const nameplate = (name: string, title?: string) => ({ kind: 'Nameplate', data: { name, title: title ?? null } });
const lyrics = (line1: string, line2: string | null, section_label: string | null) => ({
  kind: 'Lyrics',
  data: { line1, line2, section_label },
});

describe('effective template', () => {
  it.each([
    ['no template at all', null, { bgType: 'solid', bgOpacity: 85, variant: 'classic' }],
    [
      'a partial template keeps every other default',
      { id: 'g', name: 'G', bgType: 'gradient' },
      { bgType: 'gradient', bgOpacity: 85, accentColor: '#f59e0b' },
    ],
    [
      'a null member wins over the default',
      { bgOpacity: null, accentColor: null },
      { bgOpacity: null, accentColor: null },
    ],
    ['extra members travel along', { custom: 7 }, { custom: 7, widthPct: 60 }],
    ['a list is not a template', [1, 2], { id: 'default', name: 'Default' }],
  ])('%s', (_name, template, expected) => {
    expect(effectiveTemplate(template)).toMatchObject(expected);
  });
});

describe('colour with alpha', () => {
  it.each([
    ['three digits double', '#abc', 0.5, 'rgba(170, 187, 204, 0.50)'],
    ['six digits', '#f59e0b', 0.85, 'rgba(245, 158, 11, 0.85)'],
    ['extra characters ignored', '#10203040', 1, 'rgba(16, 32, 48, 1.00)'],
    ['a missing pair is 0', '#1020', 1, 'rgba(16, 32, 0, 1.00)'],
    ['an unparsable pair is 0', '#zz2030', 1, 'rgba(0, 32, 48, 1.00)'],
    ['empty is black', '', 0.3, 'rgba(0, 0, 0, 0.30)'],
    ['not a hex colour is black', 'red', 1, 'rgba(0, 0, 0, 1.00)'],
    ['alpha written with two decimals', '#ffffff', 1 / 3, 'rgba(255, 255, 255, 0.33)'],
  ])('%s', (_name, color, alpha, expected) => {
    expect(colorWithAlpha(color, alpha)).toBe(expected);
  });
});

describe('box', () => {
  it('draws the default look: black at 85 %, amber bar on the left', () => {
    const style = boxStyle(effectiveTemplate({}), 1, url);
    expect(style.background).toBe('rgba(0, 0, 0, 0.85)');
    expect(style.borderLeft).toBe('4px solid #f59e0b');
    expect(style.padding).toBe('16px 24px');
    expect(style.borderRadius).toBe(12);
  });

  it.each([
    [
      'gradient at 135 degrees',
      { bgType: 'gradient', bgOpacity: 50 },
      { background: 'linear-gradient(135deg, rgba(0, 0, 0, 0.50) 0%, rgba(20, 20, 40, 0.50) 100%)' },
    ],
    ['null opacity counts as full', { bgOpacity: null }, { background: 'rgba(0, 0, 0, 1.00)' }],
    [
      'image covers, full opacity',
      { bgType: 'image', bgImagePath: '/m/a.png' },
      { backgroundImage: 'url("asset:///m/a.png")', backgroundSize: 'cover' },
    ],
    ['image without a path is transparent', { bgType: 'image', bgImagePath: '' }, { background: 'transparent' }],
    ['unknown fill is transparent', { bgType: 'weird' }, { background: 'transparent' }],
    ['blur is not scaled, 8 px when absent', { bgBlur: true, bgBlurAmount: null }, { backdropFilter: 'blur(8px)' }],
    [
      'accent on the top, scaled',
      { accentSide: 'top', accentWidth: 10 },
      { borderTop: '20px solid #f59e0b', borderLeft: undefined },
    ],
    [
      'full border replaces the accent on its side',
      { borderEnabled: true, borderWidth: 3, borderColor: '#fff' },
      { borderLeft: '6px solid #fff', borderBottom: '6px solid #fff' },
    ],
    [
      'shadow with the fallback colour',
      { boxShadow: true, boxShadowColor: '' },
      { boxShadow: '0 20px 60px rgba(0,0,0,0.5)' },
    ],
  ])('%s (scale 2)', (_name, template, expected) => {
    expect(pick(boxStyle(effectiveTemplate(template), 2, url), expected)).toEqual(expected);
  });
});

describe('placement', () => {
  it.each([
    ['default: 60 % wide, 48 from the left, 40 from the bottom', {}, { width: '60%', left: 96, bottom: 80 }, ''],
    [
      'full width ignores the offset and the alignment',
      { widthPct: 100, hAlign: 'right', offsetX: 30 },
      { width: '100%', left: 0, right: undefined },
      '',
    ],
    ['width is clamped to 10 %', { widthPct: 4 }, { width: '10%' }, ''],
    ['right anchor', { hAlign: 'right', offsetX: 20 }, { right: 40, left: undefined }, ''],
    [
      'centred shifts by half its width',
      { hAlign: 'center', offsetX: 10 },
      { left: 'calc(50% + 20px)' },
      'translate(-50%, 0)',
    ],
    [
      'unknown alignment takes the centre line without the shift',
      { hAlign: 'middle', vAlign: 'centre' },
      { left: 'calc(50% + 96px)', top: 'calc(50% + 80px)' },
      '',
    ],
    [
      'middle shifts up by half its height',
      { vAlign: 'middle', offsetY: 0 },
      { top: 'calc(50% + 0px)' },
      'translate(0, -50%)',
    ],
    ['top anchor', { vAlign: 'top', offsetY: 5 }, { top: 10 }, ''],
  ])('%s (scale 2)', (_name, template, style, shift) => {
    const placement = placementOf(effectiveTemplate(template), 2);
    expect(pick(placement.style, style)).toEqual(style);
    expect(placement.shift).toBe(shift);
  });
});

describe('text pieces', () => {
  it.each([
    ['a nameplate: name and title', {}, nameplate('Ann', 'Pastor'), ['Ann', 'primary'], ['Pastor', 'secondary'], null],
    [
      'nameStyle none hides the name',
      { nameStyle: 'none' },
      nameplate('Ann', 'Pastor'),
      null,
      ['Pastor', 'secondary'],
      null,
    ],
    [
      'titleStyle label draws the title as a label',
      { titleStyle: 'label' },
      nameplate('Ann', 'Pastor'),
      ['Ann', 'primary'],
      ['Pastor', 'label'],
      null,
    ],
    ['an unknown style is primary', { nameStyle: 'fancy' }, nameplate('Ann'), ['Ann', 'primary'], null, null],
    [
      'lyrics with a shown label',
      {},
      lyrics('a', 'b', 'Chorus'),
      ['a', 'primary'],
      ['b', 'secondary'],
      ['Chorus', 'label'],
    ],
    [
      'labelVisible off shows no label',
      { labelVisible: false },
      lyrics('a', null, 'Chorus'),
      ['a', 'primary'],
      null,
      null,
    ],
    [
      'labelStyle secondary',
      { labelStyle: 'secondary' },
      lyrics('a', null, 'V1'),
      ['a', 'primary'],
      null,
      ['V1', 'secondary'],
    ],
    [
      'free text is a headline only',
      {},
      { kind: 'FreeText', data: { text: 'Hello' } },
      ['Hello', 'primary'],
      null,
      null,
    ],
  ])('%s', (_name, template, data, headline, subline, label) => {
    const pieces = piecesOf(data, effectiveTemplate(template));
    const pair = (piece: { text: string; set: string } | null) => (piece ? [piece.text, piece.set] : null);
    expect([pair(pieces.headline), pair(pieces.subline), pair(pieces.label)]).toEqual([headline, subline, label]);
  });

  it.each([
    ['lyrics with a shown label', {}, lyrics('a', null, 'Bridge'), 'Bridge'],
    [
      'lyrics with the label switched off',
      { labelVisible: false, bannerBadgeText: 'NOW' },
      lyrics('a', null, 'Bridge'),
      'NOW',
    ],
    ['a nameplate', { bannerBadgeText: 'GUEST' }, nameplate('Ann'), 'GUEST'],
    ['an empty badge text', { bannerBadgeText: '' }, nameplate('Ann'), 'LIVE'],
  ])('banner badge: %s', (_name, template, data, expected) => {
    const t = effectiveTemplate(template);
    expect(bannerBadgeOf(piecesOf(data, t), t)).toBe(expected);
  });

  it('styles text at scale with shadow, outline and the line clamp', () => {
    const t = effectiveTemplate({ textOutline: true, textOutlineWidth: 1.5, maxLines: 2 });
    expect(textStyle(t, 'primary', 2)).toMatchObject({
      fontFamily: 'Georgia',
      fontSize: 72,
      fontWeight: 'bold',
      textShadow: '0 4px 8px rgba(0,0,0,0.8)',
      WebkitTextStroke: '3px #000000',
      WebkitLineClamp: 2,
    });
    expect(textStyle(t, 'label', 1)).toMatchObject({
      fontFamily: 'Arial',
      fontSize: 13,
      fontWeight: 'bold',
      textTransform: 'uppercase',
    });
    expect(textStyle(effectiveTemplate({ textShadow: false }), 'secondary', 1).textShadow).toBe('none');
  });
});

describe('ticker', () => {
  it.each([
    [1, 50],
    [5, 30],
    [10, 5],
  ])('speed %i takes %i s a pass', (scrollSpeed, seconds) => {
    expect(tickerSeconds(effectiveTemplate({ scrollSpeed }))).toBe(seconds);
  });

  it('fills in the time and the date', () => {
    const now = new Date(2026, 2, 4, 9, 5);
    expect(tickerText('At {time} on {date}, {time}', now)).toBe(
      `At 09:05 on ${now.toLocaleDateString(undefined, { dateStyle: 'short' })}, 09:05`,
    );
  });

  it.each([
    ['rtl', -99, true],
    ['rtl', -97, false],
    ['ltr', 99, true],
    ['ltr', -99, false],
  ])('%s at %i %% is past the end: %s', (direction, position, expected) => {
    expect(pastCycleEnd(position, direction)).toBe(expected);
  });

  // Frames far apart, as on a busy machine: the one after 95 % may already be the next pass.
  it.each([
    ['ltr', 95, -97, true],
    ['ltr', 97, 99, true],
    ['ltr', -97, 95, false],
    ['ltr', -100, -100, false],
    ['rtl', -95, 97, true],
    ['rtl', -97, -99, true],
    ['rtl', 97, -95, false],
  ])('%s from %i %% to %i %% ends a pass: %s', (direction, previous, latest, expected) => {
    expect(passEnded(previous, latest, direction)).toBe(expected);
  });
});

describe('motion', () => {
  it.each([
    ['fallback to animation', { animation: 'fade' }, { opacity: 0, y: 0 }, { opacity: 0 }],
    ['slide-up scaled', { animation: 'slide-up' }, { opacity: 0, y: 80 }, { opacity: 0, y: 80 }],
    [
      'entry and exit of their own',
      { entryAnimation: 'slide-right', exitAnimation: 'slide-left' },
      { x: -120 },
      { x: 120 },
    ],
    [
      'blur-in enters blurred and small',
      { entryAnimation: 'blur-in', exitAnimation: 'blur-out' },
      { filter: 'blur(20px)', scale: 0.95 },
      { filter: 'blur(20px)', scale: 0.95 },
    ],
    [
      'blur-out is no entry kind',
      { entryAnimation: 'blur-out', exitAnimation: 'blur-in' },
      { opacity: 1 },
      { opacity: 1 },
    ],
    ['none rests', { animation: 'none' }, { opacity: 1, x: 0, y: 0 }, { opacity: 1 }],
  ])('%s (scale 2)', (_name, template, initial, exit) => {
    const motion = motionOf(effectiveTemplate(template), 2);
    expect(motion.initial).toMatchObject(initial);
    expect(motion.exit).toMatchObject(exit);
  });

  it.each([
    [{}, 0.5, 0.2],
    [{ animationDuration: 0, exitDuration: 1 }, 0.5, 1],
    [{ animationDuration: 1.2, exitDuration: null }, 1.2, 0.2],
  ])('durations of %j', (template, enter, exit) => {
    const motion = motionOf(effectiveTemplate(template), 1);
    expect([motion.enterSeconds, motion.exitSeconds]).toEqual([enter, exit]);
  });
});
