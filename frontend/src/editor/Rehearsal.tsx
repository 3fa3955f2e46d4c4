// Rehearsal: the deck full screen from the current slide, with a timer, the next
// slide and the speaker notes. It never touches the output or the editor's current
// slide. Right arrow and Space go forward, left arrow back, Escape closes.
import { useEffect, useRef, useState } from 'react';
import { SlidePreview } from '../views/audience/SlidePreview';
import { useConsoleStore } from '../store/consoleStore';
import { useKeyboardScope } from '../shell/keyboardScopes';
import { IconButton } from '../ui/components/Button';
import { useFocusTrap } from '../ui/dialogs/useFocusTrap';
import { useT } from '../ui/i18n/LocaleProvider';
import { useAreaSize } from '../live/lowerThird/useAreaSize';
import { fit16x9, SlideView } from '../views/audience/SlideView';
import { useEditorShallow } from './editorContext';

const REHEARSAL_KEY_PRIORITY = 30;

export const clockText = (seconds: number): string =>
  `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;

export function Rehearsal({ onClose }: { onClose(): void }) {
  const t = useT();
  const { slides, name, theme, start } = useEditorShallow((state) => ({
    slides: state.deck.slides,
    name: state.deck.name,
    theme: state.deck.theme,
    start: state.slideIndex,
  }));
  const [index, setIndex] = useState(start);
  const [seconds, setSeconds] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const stageArea = useRef<HTMLDivElement>(null);
  const area = useAreaSize(stageArea);
  const appDataDir = useConsoleStore((state) => state.appDataDir);
  const referenceHeight = useConsoleStore((state) => state.settings.reference_output_height ?? 1080);
  useFocusTrap(root, true, onClose);

  useEffect(() => {
    const opened = Date.now();
    const timer = setInterval(() => setSeconds(Math.floor((Date.now() - opened) / 1000)), 1000);
    return () => clearInterval(timer);
  }, []);

  const step = (by: 1 | -1) => setIndex((now) => Math.min(Math.max(0, now + by), slides.length - 1));
  useKeyboardScope(
    'slide-rehearsal',
    REHEARSAL_KEY_PRIORITY,
    (event) => ['ArrowRight', 'ArrowLeft', ' '].includes(event.key) && !event.ctrlKey && !event.altKey,
    (event) => {
      event.preventDefault();
      step(event.key === 'ArrowLeft' ? -1 : 1);
    },
  );

  const slide = slides[index];
  const next = slides[index + 1];
  const box = fit16x9(area?.width ?? 0, area?.height ?? 0, referenceHeight);
  const notes = typeof slide?.notes === 'string' && slide.notes.trim() ? slide.notes : null;
  return (
    <div
      ref={root}
      className="qv-rehearsal"
      role="dialog"
      aria-modal="true"
      aria-label={t('editor.rehearsal.title')}
      tabIndex={-1}
    >
      <header className="qv-rehearsal-head">
        <span className="qv-editor-badge staged">{t('editor.rehearsal.notLive')}</span>
        <strong>{name}</strong>
        <span className="qv-rehearsal-clock" role="timer">
          {clockText(seconds)}
        </span>
        <span>{t('editor.slidePosition', { n: index + 1, count: slides.length })}</span>
        <span className="qv-editor-spacer" />
        <span className="qv-editor-muted">{t('editor.rehearsal.hint')}</span>
        <IconButton
          icon="close"
          label={t('editor.rehearsal.close')}
          title={t('editor.rehearsal.close')}
          onClick={onClose}
        />
      </header>
      <div className="qv-rehearsal-body">
        <div className="qv-rehearsal-main">
          <div ref={stageArea} className="qv-rehearsal-stage">
            {slide && box.width > 0 ? (
              <div style={{ position: 'relative', width: box.width, height: box.height }}>
                <SlideView
                  key={slide.id}
                  slide={slide}
                  scale={box.scale}
                  appDataDir={appDataDir}
                  theme={theme}
                  entranceEnabled
                />
              </div>
            ) : null}
          </div>
          <nav className="qv-editor-nav">
            <IconButton
              icon="chevronLeft"
              label={t('editor.prevSlide')}
              disabled={index === 0}
              onClick={() => step(-1)}
            />
            <IconButton
              icon="chevronRight"
              label={t('editor.nextSlide')}
              disabled={index >= slides.length - 1}
              onClick={() => step(1)}
            />
          </nav>
        </div>
        <aside className="qv-rehearsal-side">
          <h2>{t('editor.rehearsal.upNext')}</h2>
          {next ? (
            <SlidePreview slide={next} theme={theme} appDataDir={appDataDir} width={320} height={180} />
          ) : (
            <p className="qv-editor-muted">{t('editor.rehearsal.end')}</p>
          )}
          <h2>{t('editor.rehearsal.notes')}</h2>
          <p className={notes ? 'qv-rehearsal-notes' : 'qv-editor-muted'}>{notes ?? t('editor.rehearsal.noNotes')}</p>
        </aside>
      </div>
    </div>
  );
}
