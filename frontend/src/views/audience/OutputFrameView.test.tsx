import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CustomSlideData, SlideDocument, SlideElement, SongSlideData } from '../../generated/contract';
import type { DisplayItem, PresentationSettings } from '../../store/backend';
import { DEFAULT_SETTINGS } from '../../store/settingsDefaults';
import { flush, installFakeBackend } from '../../test/fakeBackend';
import { mediaItem, verse } from '../../test/records';
import { composeOutputFrame } from './frame';
import { OutputFrameView, type FrameRuntime } from './OutputFrameView';
import { setPictureDecoderForTest } from '../../slides/drawnPicture';

const runtime: FrameRuntime = { windowScale: 1, appDataDir: '/data', monitorTest: false };

function frameOf(live: DisplayItem | null, over: Partial<PresentationSettings> = {}) {
  return composeOutputFrame({
    live,
    staged: null,
    settings: { ...DEFAULT_SETTINGS, ...over },
    lowerThird: null,
    props: [],
    config: null,
    scenes: [],
  });
}

function songPage(members: Partial<SongSlideData> = {}): DisplayItem {
  const data: SongSlideData = {
    song_id: 'amazing',
    title: 'Amazing Grace',
    author: 'John Newton',
    section_label: 'Verse 1',
    section_id: 'v1',
    lines: ['Amazing grace how sweet the sound', 'That saved a wretch like me'],
    slide_index: 0,
    total_slides: 2,
    line_start: 0,
    style: 'FullSlide',
    font: null,
    font_size: null,
    font_weight: null,
    color: null,
    background: null,
    lt_template_id: null,
    ...members,
  };
  return { type: 'Song', data };
}

function element(members: Partial<SlideElement> & Pick<SlideElement, 'id' | 'kind'>): SlideElement {
  const nulls = Object.fromEntries(
    [
      'rotation',
      'flipX',
      'flipY',
      'entrance',
      'font_size',
      'font_family',
      'color',
      'align',
      'v_align',
      'bold',
      'italic',
      'opacity',
      'locked',
      'shadow',
      'shadow_color',
      'groupId',
      'loop',
      'muted',
      'role',
      'autoSize',
      'shape',
      'fillColor',
      'strokeColor',
      'strokeWidth',
      'borderRadius',
      'objectFit',
      'objectPosition',
      'filter',
      'filterValue',
      'border',
      'name',
      'hidden',
    ].map((key) => [key, null]),
  );
  return { x: 10, y: 10, w: 50, h: 20, z_index: 1, content: '', ...nulls, ...members } as SlideElement;
}

function slide(elements: SlideElement[], members: Partial<CustomSlideData> = {}): DisplayItem {
  const data: CustomSlideData = {
    presentation_id: 'p1',
    presentation_name: 'Welcome',
    slide_index: 0,
    slide_count: 1,
    background: { type: 'color', value: '#1a1a2e' },
    backgroundColor: null,
    backgroundImage: null,
    backgroundVideo: null,
    backgroundVideoLoop: null,
    backgroundVideoMuted: null,
    header_enabled: null,
    header_height_pct: null,
    header: null,
    body: null,
    elements,
    theme: null,
    notes: null,
    section: null,
    transition: null,
    ...members,
  };
  return { type: 'CustomSlide', data };
}

describe('song pages on the audience frame', () => {
  it.each([
    { name: 'a full page with its label', page: songPage(), labels: true, lines: 2, label: 'Verse 1', author: false },
    { name: 'no label unless the setting asks', page: songPage(), labels: false, lines: 2, label: null, author: false },
    {
      name: 'the last page names the author',
      page: songPage({ slide_index: 1 }),
      labels: false,
      lines: 2,
      label: null,
      author: true,
    },
  ])('$name', ({ page, labels, lines, label, author }) => {
    render(<OutputFrameView frame={frameOf(page, { show_song_section_labels: labels })} runtime={runtime} />);
    const drawn = screen.getByTestId('song-page');
    expect(drawn.querySelectorAll('.song-page-line')).toHaveLength(lines);
    expect(drawn.querySelector('.song-page-section')?.textContent ?? null).toBe(label);
    expect(drawn.textContent?.includes('— John Newton')).toBe(author);
  });

  it("draws the song's own font and colour over the settings'", () => {
    const page = songPage({ font: 'Lora', font_size: 60, color: '#ffcc00', font_weight: '700' });
    render(<OutputFrameView frame={frameOf(page, { font_size: 72 })} runtime={{ ...runtime, windowScale: 0.5 }} />);
    const line = screen.getAllByText(/Amazing grace|saved a wretch/)[0];
    expect(line.style.fontFamily).toBe('Lora');
    expect(line.style.fontSize).toBe(`${60 * 0.85 * 0.5}pt`);
    expect(line.style.color).toBe('rgb(255, 204, 0)');
    expect(line.style.fontWeight).toBe('700');
  });

  // A small preview (the song cards, the program monitor) keeps the projector's proportions:
  // spaces fixed in pixels pushed a four-line page out of a small box.
  it('draws the spaces around and between the lines at the frame’s scale', () => {
    const page = songPage({ author: 'John Newton', slide_index: 0, total_slides: 1 });
    render(
      <OutputFrameView
        frame={frameOf(page, { show_song_section_labels: true })}
        runtime={{ ...runtime, windowScale: 0.5 }}
      />,
    );
    const drawn = screen.getByTestId('song-page');
    expect((drawn.querySelector('.song-page-lines') as HTMLElement).style.gap).toBe('0.5rem');
    expect((drawn.querySelector('.song-page-section') as HTMLElement).style.marginBottom).toBe('0.75rem');
    expect((drawn.querySelector('.song-page-author') as HTMLElement).style.marginTop).toBe('1.5rem');
  });

  it('a lyric-overlay song draws nothing in the item layer and no waiting text', () => {
    render(<OutputFrameView frame={frameOf(songPage({ style: 'LowerThird' }))} runtime={runtime} />);
    expect(screen.queryByTestId('song-page')).toBeNull();
    expect(screen.queryByTestId('waiting-text')).toBeNull();
  });
});

describe('custom slides on the audience frame', () => {
  it('draws text in the theme, shapes, pictures and the background', () => {
    const item = slide(
      [
        element({ id: 't', kind: 'text', content: 'Welcome home', font_family: 'inherit', color: null }),
        element({ id: 's', kind: 'shape', shape: 'circle', fillColor: '#ff0000', z_index: 2 }),
        element({ id: 'i', kind: 'image', content: 'logo.png', filter: 'blur' }),
        element({ id: 'h', kind: 'text', content: 'Hidden', hidden: true }),
      ],
      { theme: { defaultFontFamily: 'Montserrat', textColor: '#f7b500', defaultFontSize: 40 } },
    );
    render(<OutputFrameView frame={frameOf(item)} runtime={runtime} />);
    const view = screen.getByTestId('slide-view');
    const text = screen.getByText('Welcome home').closest('.slide-text') as HTMLElement;
    expect(text.style.fontFamily).toBe('Montserrat');
    expect(text.style.color).toBe('rgb(247, 181, 0)');
    expect(text.style.fontSize).toBe('40pt');
    expect(view.querySelector('ellipse')?.getAttribute('fill')).toBe('#ff0000');
    const picture = view.querySelector('img') as HTMLImageElement;
    expect(picture.getAttribute('src')).toContain('logo.png');
    expect(picture.style.filter).toBe('blur(25px)');
    expect(screen.queryByText('Hidden')).toBeNull();
    expect((view.firstElementChild as HTMLElement).style.background).toBe('rgb(26, 26, 46)');
  });

  it('slide text keeps only safe tags and styles', () => {
    const html =
      '<p style="color: red; background-image: url(x.png); font-size: 20pt">Kept</p>' +
      '<script>alert(1)</script><img src="x" onerror="alert(2)"><b onclick="x()">Bold</b>';
    render(
      <OutputFrameView frame={frameOf(slide([element({ id: 't', kind: 'text', content: html })]))} runtime={runtime} />,
    );
    const view = screen.getByTestId('slide-view');
    const kept = screen.getByText('Kept');
    expect(kept.style.color).toBe('red');
    expect(kept.style.backgroundImage).toBe('');
    expect(kept.getAttribute('style')).toContain('var(--slide-k');
    expect(view.querySelector('script, img')).toBeNull();
    expect(view.textContent).toContain('alert(1)');
    expect(screen.getByText('Bold').getAttribute('onclick')).toBeNull();
  });

  it('a rich-text document draws its blocks and marks', () => {
    const doc: SlideDocument = {
      type: 'doc',
      content: [
        { type: 'heading', attrs: { level: 1 }, content: [{ type: 'text', text: 'Title' }] },
        {
          type: 'paragraph',
          attrs: { textAlign: 'right' },
          content: [
            {
              type: 'text',
              text: 'Grace',
              marks: [{ type: 'bold' }, { type: 'textStyle', attrs: { color: '#00ff00' } }],
            },
            { type: 'hardBreak' },
            { type: 'text', text: 'alone' },
          ],
        },
        {
          type: 'bulletList',
          content: [{ type: 'listItem', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'One' }] }] }],
        },
      ],
    };
    render(
      <OutputFrameView frame={frameOf(slide([element({ id: 't', kind: 'text', content: doc })]))} runtime={runtime} />,
    );
    expect(screen.getByText('Title').tagName).toBe('H1');
    const grace = screen.getByText('Grace');
    expect(grace.style.fontWeight).toBe('700');
    expect(grace.style.color).toBe('rgb(0, 255, 0)');
    expect((grace.parentElement as HTMLElement).style.textAlign).toBe('right');
    expect(screen.getByText('One').closest('li')).not.toBeNull();
  });
});

describe('item changes', () => {
  const first: DisplayItem = { type: 'Verse', data: verse({ verse: 16, text: 'For God so loved the world' }) };
  const second: DisplayItem = { type: 'Verse', data: verse({ verse: 17, text: 'For God sent not his Son' }) };

  it('the window draws its first picture at rest; a take enters at once without waiting for the exit', () => {
    const settings = { slide_transition: 'fade', scripture_auto_fit: false };
    const { rerender } = render(<OutputFrameView frame={frameOf(first, settings)} runtime={runtime} />);
    const layerOf = (text: string) => screen.getByText(text).closest('.frame-layer') as HTMLElement;
    expect(layerOf('For God so loved the world').style.opacity).toBe('1');
    rerender(<OutputFrameView frame={frameOf(second, settings)} runtime={runtime} />);
    // The incoming verse is in the same commit as the take, entering from transparent.
    expect(layerOf('For God sent not his Son').style.opacity).toBe('0');
  });

  it("the console's monitor shows a take at once whatever the transition", () => {
    const settings = { slide_transition: 'fade', scripture_auto_fit: false };
    const { rerender } = render(<OutputFrameView frame={frameOf(first, settings)} runtime={runtime} mode="preview" />);
    rerender(<OutputFrameView frame={frameOf(second, settings)} runtime={runtime} mode="preview" />);
    const layer = screen.getByText('For God sent not his Son').closest('.frame-layer') as HTMLElement;
    expect(layer.style.opacity).toBe('1');
  });

  it('with the transition "none" the new item shows whole in its first frame', () => {
    const settings = { slide_transition: 'none', scripture_auto_fit: false };
    const { rerender } = render(<OutputFrameView frame={frameOf(first, settings)} runtime={runtime} />);
    rerender(<OutputFrameView frame={frameOf(second, settings)} runtime={runtime} />);
    const text = screen.getByText('For God sent not his Son');
    expect((text.closest('.frame-layer') as HTMLElement).style.opacity).toBe('1');
    // The verse itself is never transparent: only the item's layer carries the transition.
    expect(['', '1']).toContain((text.closest('.frame-verse-content') as HTMLElement).style.opacity);
    expect(screen.queryByText('For God so loved the world')).toBeNull();
  });
});

describe('the waiting text', () => {
  const lowerThird = { data: { kind: 'FreeText', data: { text: 'Welcome' } }, template: {} };
  const frame = (live: DisplayItem | null, withLowerThird = false) =>
    composeOutputFrame({
      live,
      staged: null,
      settings: { ...DEFAULT_SETTINGS, slide_transition: 'none' },
      lowerThird: withLowerThird ? (lowerThird as never) : null,
      props: [],
      config: null,
      scenes: [],
    });
  const waiting = () => screen.queryByTestId('waiting-text') !== null;

  it.each([
    { name: 'before any picture', steps: [frame(null)], shown: true },
    { name: 'after Clear', steps: [frame({ type: 'Verse', data: verse() }), frame(null)], shown: false },
    { name: 'behind a lower third', steps: [frame(null, true)], shown: false },
    { name: 'after a lower third is hidden', steps: [frame(null, true), frame(null)], shown: false },
  ])('$name: $shown', ({ steps, shown }) => {
    const { rerender } = render(<OutputFrameView frame={steps[0]} runtime={runtime} />);
    for (const step of steps.slice(1)) rerender(<OutputFrameView frame={step} runtime={runtime} />);
    expect(waiting()).toBe(shown);
  });
});

describe('logo videos on the audience frame', () => {
  it.each([
    ['the corner logo', '.frame-corner-logo', { logo_path: 'logo.MP4' }, 'logo.MP4'],
    [
      'the background logo',
      '.frame-background-logo',
      { show_background_logo: true, background_logo_path: 'loop.webm' },
      'loop.webm',
    ],
  ] as const)('%s plays through the media server', async (_name, layer, over, path) => {
    installFakeBackend();
    render(
      <OutputFrameView
        frame={frameOf({ type: 'Verse', data: verse() }, over as Partial<PresentationSettings>)}
        runtime={runtime}
      />,
    );
    await act(flush);
    const video = document.querySelector(`${layer} video`);
    expect(video?.getAttribute('src')).toBe(
      `http://127.0.0.1:1/test-token/${encodeURIComponent(`/data/media/${path}`)}`,
    );
  });
});

describe('media taken off the audience frame', () => {
  it.each([
    ['a clip', 'Video', 'video'],
    ['a sound', 'Audio', 'audio'],
  ] as const)('%s lets its player go as soon as the next item replaces it', async (_name, type, tag) => {
    installFakeBackend();
    const settings = { slide_transition: 'none', scripture_auto_fit: false };
    const media: DisplayItem = {
      type: 'Media',
      data: mediaItem({ id: 'm', name: 'Clip', path: 'clip.mp4', media_type: type }),
    };
    const { rerender } = render(<OutputFrameView frame={frameOf(media, settings)} runtime={runtime} />);
    await act(flush);
    const element = document.querySelector(`.frame-layer ${tag}`) as HTMLMediaElement;
    expect(element.getAttribute('src')).toContain('clip.mp4');
    const loads = vi.spyOn(element, 'load').mockImplementation(() => {});
    vi.spyOn(element, 'pause').mockImplementation(() => {});
    rerender(<OutputFrameView frame={frameOf({ type: 'Verse', data: verse() }, settings)} runtime={runtime} />);
    await act(flush);
    // Detached but still holding its player until garbage collection, had it kept its source.
    expect(element.isConnected).toBe(false);
    expect(element.hasAttribute('src')).toBe(false);
    expect(loads).toHaveBeenCalledTimes(1);
  });
});

describe('picture items on the audience frame', () => {
  afterEach(() => setPictureDecoderForTest(null));
  it.each(['contain', 'cover', 'fill'] as const)(
    'a picture fitted "%s" is drawn whole in a canvas of its own, never as an <img>',
    async (fitMode) => {
      const decoded: string[] = [];
      setPictureDecoderForTest({
        decode: (url) => {
          decoded.push(url);
          return new Promise<ImageBitmap>(() => {});
        },
      });
      const picture: DisplayItem = {
        type: 'Media',
        data: mediaItem({ id: 'p', name: 'Welcome', path: 'welcome.png', media_type: 'Image', fit_mode: fitMode }),
      };
      render(<OutputFrameView frame={frameOf(picture, { slide_transition: 'none' })} runtime={runtime} />);
      // Each <img> of a large picture kept a copy of it in the web view after the take moved on.
      expect(document.querySelector('.frame-layer img')).toBeNull();
      const layer = screen.getByTestId('picture-item');
      expect(layer.tagName).toBe('CANVAS');
      expect(layer.style.objectFit).toBe(fitMode);
      expect(decoded).toHaveLength(1);
      expect(decoded[0]).toContain('welcome.png');
    },
  );
});

describe('timers on the audience frame', () => {
  it('size with the frame, so the console’s small program monitor shows the whole clock', () => {
    const timer: DisplayItem = {
      type: 'Timer',
      data: { timer_type: 'countdown', duration_secs: 300, label: 'Doors', started_at: Date.now() },
    } as DisplayItem;
    render(<OutputFrameView frame={frameOf(timer)} runtime={{ ...runtime, windowScale: 0.25 }} mode="preview" />);
    const value = document.querySelector<HTMLElement>('.frame-timer-value')!;
    expect(value.style.fontSize).toBe('clamp(20px, 15cqw, 50px)');
    expect(document.querySelector<HTMLElement>('.frame-timer-label')!.style.fontSize).toBe('9px');
  });
});
