// The one lower-third renderer of every window: content plus template, drawn
// absolutely inside its container (the canvas), at scale s. Entry and exit play
// through `motion`; a container that wants the exit wraps the view in
// AnimatePresence and decides by its key when a change of content enters anew.
import { animate, motion, useMotionValue, useMotionValueEvent, useTransform } from 'motion/react';
import { useEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { resolveAssetUrl } from '../../store/paths';
import {
  bannerBadgeOf,
  boxStyle,
  effectiveTemplate,
  motionOf,
  num,
  passEnded,
  piecesOf,
  placementOf,
  text,
  textStyle,
  tickerSeconds,
  tickerText,
  tickerTravel,
  type EffectiveTemplate,
  type Piece,
} from './ltTemplate';

export interface LowerThirdViewProps {
  data: unknown;
  template: unknown;
  /** Invoked once each time a ticker strip completes a pass. */
  onCycleComplete?: () => void;
  scale?: number;
  /** For box images given relative to the media folder. */
  appDataDir?: string | null;
}

export function LowerThirdView({ data, template, onCycleComplete, scale = 1, appDataDir = null }: LowerThirdViewProps) {
  const t = effectiveTemplate(template);
  const s = scale;
  const placement = placementOf(t, s);
  const motionSet = motionOf(t, s);
  const record = data !== null && typeof data === 'object' ? (data as Record<string, unknown>) : {};
  const ticker = record.kind === 'FreeText' && t.scrollEnabled === true;
  const content =
    record.data !== null && typeof record.data === 'object' ? (record.data as Record<string, unknown>) : {};
  return (
    <div
      className="lt-layer"
      data-testid="lower-third"
      style={{ position: 'absolute', inset: 0, zIndex: 40, pointerEvents: 'none' }}
    >
      <div style={{ ...placement.style, transform: placement.shift || undefined }}>
        <motion.div
          className="lt-box"
          data-variant={ticker ? 'ticker' : text(t.variant)}
          style={boxStyle(t, s, (path) => resolveAssetUrl(path, appDataDir))}
          initial={motionSet.initial}
          animate={motionSet.animate}
          exit={{ ...motionSet.exit, transition: { duration: motionSet.exitSeconds } }}
          transition={{
            duration: motionSet.enterSeconds,
            ease: 'easeOut',
            scale: { type: 'spring', stiffness: 300, damping: 20 },
            filter: { duration: motionSet.enterSeconds * 1.5, ease: 'easeOut' },
          }}
        >
          {ticker ? (
            <Ticker t={t} s={s} value={text(content.text)} onCycleComplete={onCycleComplete} />
          ) : (
            <Variant t={t} s={s} data={data} />
          )}
        </motion.div>
      </div>
    </div>
  );
}

function PieceText({ piece, t, s, style }: { piece: Piece; t: EffectiveTemplate; s: number; style?: CSSProperties }) {
  return <div style={{ ...textStyle(t, piece.set, s), ...style }}>{piece.text}</div>;
}

function Divider({
  t,
  width,
  opacity,
  align,
}: {
  t: EffectiveTemplate;
  width: string;
  opacity: number;
  align?: string;
}) {
  const margin = align === 'center' ? '8px auto' : align === 'right' ? '8px 0 8px auto' : '8px 0';
  return (
    <div
      className="lt-divider"
      style={{ width, height: 1, margin, opacity, background: text(t.accentColor) || text(t.secondaryColor) }}
    />
  );
}

function Variant({ t, s, data }: { t: EffectiveTemplate; s: number; data: unknown }): ReactNode {
  const pieces = piecesOf(data, t);
  const { headline, subline, label } = pieces;
  switch (t.variant) {
    case 'classic':
      return (
        <>
          {label ? <PieceText piece={label} t={t} s={s} style={{ letterSpacing: '0.1em', marginBottom: 4 }} /> : null}
          {headline ? <PieceText piece={headline} t={t} s={s} /> : null}
          {subline ? <PieceText piece={subline} t={t} s={s} style={{ marginTop: 4 }} /> : null}
        </>
      );
    case 'modern': {
      const align = t.hAlign === 'center' ? 'center' : t.hAlign === 'right' ? 'flex-end' : 'flex-start';
      return (
        <div
          style={{
            display: 'flex',
            flexDirection: 'column',
            alignItems: align,
            textAlign: t.hAlign === 'center' ? 'center' : undefined,
          }}
        >
          {label ? <PieceText piece={label} t={t} s={s} style={{ letterSpacing: '0.1em', marginBottom: 4 }} /> : null}
          {headline ? <PieceText piece={headline} t={t} s={s} /> : null}
          {subline ? (
            <>
              <Divider t={t} width="25%" opacity={0.3} />
              <PieceText piece={subline} t={t} s={s} />
            </>
          ) : null}
        </div>
      );
    }
    case 'banner':
      return (
        <div style={{ display: 'flex', flexDirection: 'row', alignItems: 'center', gap: 16 }}>
          <div
            className="lt-badge"
            style={{
              flexShrink: 0,
              padding: '4px 16px',
              borderRadius: 4,
              background: text(t.accentColor),
              color: text(t.bgColor),
              whiteSpace: 'nowrap',
              fontWeight: 900,
              fontSize: '1.25rem',
              textTransform: 'uppercase',
              letterSpacing: '-0.025em',
              lineHeight: 1.25,
            }}
          >
            {bannerBadgeOf(pieces, t)}
          </div>
          <div style={{ flex: 1, minWidth: 0 }}>
            {headline ? <PieceText piece={headline} t={t} s={s} /> : null}
            {subline ? <PieceText piece={subline} t={t} s={s} style={{ marginTop: 2 }} /> : null}
          </div>
        </div>
      );
    case 'plaque':
      return (
        <>
          {label ? (
            <PieceText piece={label} t={t} s={s} style={{ letterSpacing: '0.35em', marginBottom: 6, opacity: 0.9 }} />
          ) : null}
          {headline ? <PieceText piece={headline} t={t} s={s} /> : null}
          {subline ? (
            <>
              <Divider t={t} width="33.333%" opacity={0.25} align={text(t.hAlign)} />
              <PieceText piece={subline} t={t} s={s} style={{ opacity: 0.92 }} />
            </>
          ) : null}
        </>
      );
    default:
      return null;
  }
}

/** The free-text ticker: one strip of three copies moving a whole pass per period,
 *  reporting each pass's end once. */
function Ticker({
  t,
  s,
  value,
  onCycleComplete,
}: {
  t: EffectiveTemplate;
  s: number;
  value: string;
  onCycleComplete?: () => void;
}) {
  const [from, to] = tickerTravel(t);
  const seconds = tickerSeconds(t);
  const position = useMotionValue(from);
  const x = useTransform(position, (percent) => `${percent}%`);
  const armed = useRef(true);
  const last = useRef(from);
  const report = useRef(onCycleComplete);
  useEffect(() => {
    report.current = onCycleComplete;
  }, [onCycleComplete]);
  useEffect(() => {
    // A restart at the start of the travel is no pass.
    last.current = from;
    position.set(from);
    armed.current = true;
    const controls = animate(position, [from, to], { duration: seconds, ease: 'linear', repeat: Infinity });
    return () => controls.stop();
  }, [position, from, to, seconds]);
  const direction = t.scrollDirection;
  useMotionValueEvent(position, 'change', (latest) => {
    const ended = passEnded(last.current, latest, direction);
    last.current = latest;
    if (ended) {
      if (armed.current) {
        armed.current = false;
        report.current?.();
      }
    } else {
      armed.current = true;
    }
  });
  const gap = num(t.scrollGap, 50);
  const shown = tickerText(value, new Date());
  const primary = textStyle(t, 'primary', s);
  const copy = (index: number) => (
    <span key={`copy-${index}`} style={{ ...primary, display: 'inline-block', paddingRight: index < 2 ? gap : 0 }}>
      {shown}
    </span>
  );
  const separator = (index: number) => (
    <span
      key={`sep-${index}`}
      style={{ ...primary, display: 'inline-block', opacity: 0.7, margin: `0 ${gap}px`, whiteSpace: 'pre' }}
    >
      {text(t.scrollSeparator)}
    </span>
  );
  return (
    <div className="lt-ticker" style={{ overflow: 'hidden', width: '100%' }}>
      <motion.div
        className="lt-strip"
        data-testid="lt-strip"
        style={{ x, display: 'inline-block', minWidth: '100%', whiteSpace: 'nowrap' }}
      >
        {copy(0)}
        {separator(1)}
        {copy(1)}
        {separator(2)}
        {copy(2)}
      </motion.div>
    </div>
  );
}
