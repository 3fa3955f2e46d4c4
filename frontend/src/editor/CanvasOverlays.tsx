// What the editor draws over the slide: the grid, the outlines and handles of the
// elements, the safe areas of the check, the snap guides and the marquee.
import type { PointerEvent as ReactPointerEvent } from 'react';
import type { SlideElement } from '../generated/contract';
import { useT } from '../ui/i18n/LocaleProvider';
import { HANDLES, type Handle } from './geometry';
import type { Marquee } from './useCanvasGestures';

interface OutlineProps {
  elements: readonly SlideElement[];
  selection: readonly string[];
  mates: readonly string[];
  editingId: string | null;
  /** The check's mark of each element it found an issue with. */
  marks: ReadonlyMap<string, string>;
  startHandle(event: ReactPointerEvent, element: SlideElement, handle: Handle | 'rotate'): void;
}

export function ElementOutlines({ elements, selection, mates, editingId, marks, startHandle }: OutlineProps) {
  const t = useT();
  const selected = new Set(selection);
  const mateSet = new Set(mates);
  return (
    <>
      {elements.map((element) => {
        const isSelected = selected.has(element.id);
        const isMate = !isSelected && mateSet.has(element.id);
        const isEditing = element.id === editingId;
        const classes = [
          'qv-editor-outline',
          isEditing ? 'editing' : isSelected ? 'selected' : isMate ? 'mate' : '',
          element.hidden ? 'hidden' : '',
          element.locked ? 'locked' : '',
        ].join(' ');
        return (
          <div
            key={element.id}
            className={classes}
            data-element-id={element.id}
            data-testid="editor-element"
            style={{
              left: `${element.x}%`,
              top: `${element.y}%`,
              width: `${element.w}%`,
              height: `${element.h}%`,
              transform: element.rotation ? `rotate(${element.rotation}deg)` : undefined,
            }}
          >
            {element.hidden ? <span className="qv-editor-tag">{t('editor.hidden')}</span> : null}
            {marks.has(element.id) ? <span className="qv-editor-issue-mark">{marks.get(element.id)}</span> : null}
            {isSelected && !isEditing && !element.hidden && !element.locked ? (
              <>
                {HANDLES.map((handle) => (
                  <span
                    key={handle}
                    className={`qv-editor-handle ${handle}`}
                    data-handle={handle}
                    onPointerDown={(event) => startHandle(event, element, handle)}
                  />
                ))}
                <span
                  className="qv-editor-rotate"
                  title={t('editor.rotate')}
                  aria-label={t('editor.rotate')}
                  data-handle="rotate"
                  onPointerDown={(event) => startHandle(event, element, 'rotate')}
                />
                {element.kind === 'text' && selection.length === 1 ? (
                  <span className="qv-editor-hint">{t('editor.dragHint')}</span>
                ) : null}
              </>
            ) : null}
          </div>
        );
      })}
    </>
  );
}

export function GridLines({ grid }: { grid: number }) {
  const gridLines =
    grid > 0
      ? Array.from({ length: Math.floor(100 / grid) - (100 % grid === 0 ? 1 : 0) }, (_, i) => (i + 1) * grid)
      : [];
  return (
    <>
      {gridLines.map((at) => (
        <div key={`v${at}`} className="qv-editor-grid v" style={{ left: `${at}%` }} />
      ))}
      {gridLines.map((at) => (
        <div key={`h${at}`} className="qv-editor-grid h" style={{ top: `${at}%` }} />
      ))}
    </>
  );
}

interface GuideProps {
  checkOpen: boolean;
  guides: readonly { axis: string; at: number }[];
  marquee: Marquee | null;
}

export function CanvasGuides({ checkOpen, guides, marquee }: GuideProps) {
  const t = useT();
  return (
    <>
      {checkOpen ? (
        <>
          <div className="qv-editor-safe action" title={t('editor.check.actionSafe')}>
            <span>{t('editor.check.actionSafe')}</span>
          </div>
          <div className="qv-editor-safe title" title={t('editor.check.titleSafe')}>
            <span>{t('editor.check.titleSafe')}</span>
          </div>
        </>
      ) : null}
      {guides.map((guide) => (
        <div
          key={`${guide.axis}${guide.at}`}
          className={`qv-editor-guide ${guide.axis}`}
          data-testid="editor-guide"
          style={guide.axis === 'x' ? { left: `${guide.at}%` } : { top: `${guide.at}%` }}
        />
      ))}
      {marquee ? (
        <div
          className="qv-editor-marquee"
          style={{
            left: `${Math.min(marquee.from.x, marquee.to.x)}%`,
            top: `${Math.min(marquee.from.y, marquee.to.y)}%`,
            width: `${Math.abs(marquee.to.x - marquee.from.x)}%`,
            height: `${Math.abs(marquee.to.y - marquee.from.y)}%`,
          }}
        />
      ) : null}
    </>
  );
}
