// The slide strip: a thumbnail per slide, the current one marked "Editing" with its
// move, duplicate and delete buttons, and reordering by drag (after 5 px of travel).
// While the strip holds the focus the arrows walk the slides and Delete deletes.
import { memo, useDeferredValue, useRef, useState, type PointerEvent } from 'react';
import type { JsonValue } from '../generated/contract';
import { SlidePreview } from '../views/audience/SlidePreview';
import type { EditorSlide } from '../slides/layouts';
import { useConsoleStore } from '../store/consoleStore';
import { IconButton } from '../ui/components/Button';
import { useT } from '../ui/i18n/LocaleProvider';
import { runEditorAction, type EditorActionName } from './editorActions';
import type { IconName } from '../ui/components/icons';
import type { TranslationKey } from '../ui/i18n/en';
import { useEditorShallow, useEditorStore } from './editorContext';
import { moveItem } from './elementOps';

const THUMB_WIDTH = 168;
const THUMB_HEIGHT = 94;
const REORDER_PX = 5;

/** The current slide's buttons: icon, label, action and when it is off (index, count). */
const STRIP_TOOLS: ReadonlyArray<
  [IconName, TranslationKey, EditorActionName, (index: number, count: number) => boolean]
> = [
  ['chevronUp', 'editor.moveSlideUp', 'moveSlideUp', (index) => index === 0],
  ['layers', 'editor.duplicateSlide', 'duplicateSlide', () => false],
  ['chevronDown', 'editor.moveSlideDown', 'moveSlideDown', (index, count) => index === count - 1],
  ['trash', 'editor.deleteSlide', 'deleteSlide', (_, count) => count < 2],
];

const Thumb = memo(function Thumb({
  slide,
  theme,
  appDataDir,
}: {
  slide: EditorSlide;
  theme: JsonValue | null;
  appDataDir: string | null;
}) {
  return <SlidePreview slide={slide} theme={theme} appDataDir={appDataDir} width={THUMB_WIDTH} height={THUMB_HEIGHT} />;
});

export function SlideStrip() {
  const t = useT();
  const store = useEditorStore();
  const { slides, slideIndex, theme } = useEditorShallow((state) => ({
    slides: state.deck.slides,
    slideIndex: state.slideIndex,
    theme: state.deck.theme,
  }));
  // The thumbnails follow a drag on the canvas when React has time, never within a pointer move.
  const shownSlides = useDeferredValue(slides);
  const appDataDir = useConsoleStore((state) => state.appDataDir);
  const drag = useRef<{ from: number; x: number; y: number; moving: boolean } | null>(null);
  const [dropAt, setDropAt] = useState<number | null>(null);

  const indexAt = (x: number, y: number): number | null => {
    const target = document.elementFromPoint(x, y)?.closest('[data-slide-index]');
    return target ? Number(target.getAttribute('data-slide-index')) : null;
  };
  const onPointerDown = (event: PointerEvent, index: number) => {
    if (event.button !== 0 || (event.target as Element).closest('button')) return;
    drag.current = { from: index, x: event.clientX, y: event.clientY, moving: false };
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent) => {
    const active = drag.current;
    if (!active) return;
    if (!active.moving && Math.hypot(event.clientX - active.x, event.clientY - active.y) < REORDER_PX) return;
    active.moving = true;
    setDropAt(indexAt(event.clientX, event.clientY));
  };
  const onPointerUp = (event: PointerEvent, index: number) => {
    const active = drag.current;
    drag.current = null;
    setDropAt(null);
    if (!active) return;
    if (!active.moving) {
      store.getState().goToSlide(index);
      return;
    }
    const to = indexAt(event.clientX, event.clientY);
    if (to === null || to === active.from) return;
    const state = store.getState();
    const currentId = state.deck.slides[state.slideIndex]?.id;
    const reordered = moveItem(state.deck.slides, active.from, to);
    state.editSlides(
      () => reordered,
      Math.max(
        0,
        reordered.findIndex((slide) => slide.id === currentId),
      ),
    );
  };

  return (
    <aside className="qv-editor-strip" aria-label={t('editor.slides')}>
      <header className="qv-editor-strip-head">
        <span>{t('editor.slides')}</span>
        <span className="qv-editor-muted">{slides.length}</span>
      </header>
      <p className="qv-editor-muted qv-editor-strip-hint">{t('editor.dragToReorder')}</p>
      <ol
        className="qv-editor-strip-list"
        tabIndex={0}
        data-testid="editor-strip"
        aria-label={t('editor.slides')}
        onFocus={() => store.getState().set({ stripFocused: true })}
        onBlur={() => store.getState().set({ stripFocused: false })}
      >
        {slides.map((slide, index) => {
          const current = index === slideIndex;
          return (
            <li
              key={slide.id}
              data-slide-index={index}
              className={`qv-editor-thumb${current ? ' current' : ''}${dropAt === index ? ' drop' : ''}`}
              aria-current={current ? 'true' : undefined}
              onPointerDown={(event) => onPointerDown(event, index)}
              onPointerMove={onPointerMove}
              onPointerUp={(event) => onPointerUp(event, index)}
            >
              <span className="qv-editor-thumb-number">{index + 1}</span>
              {current ? <span className="qv-editor-badge qv-editor-thumb-badge">{t('editor.editing')}</span> : null}
              <Thumb slide={shownSlides[index] ?? slide} theme={theme} appDataDir={appDataDir} />
              {current ? (
                <div className="qv-editor-thumb-tools">
                  {STRIP_TOOLS.map(([icon, label, action, off]) => (
                    <IconButton
                      key={action}
                      icon={icon}
                      iconSize={14}
                      label={t(label)}
                      title={t(label)}
                      disabled={off(index, slides.length)}
                      onClick={() => runEditorAction(store, action)}
                    />
                  ))}
                </div>
              ) : null}
            </li>
          );
        })}
      </ol>
    </aside>
  );
}
