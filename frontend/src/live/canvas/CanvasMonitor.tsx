// One monitor of the live canvas (Preview or Program): a header with its state and an
// optional clear button, and a black 16:9 body holding the picture.
import type { ReactNode } from 'react';
import type { DisplayItem } from '../../store/backend';
import { Spinner } from '../../ui/components/icons';
import { useT } from '../../ui/i18n/LocaleProvider';
import { CrossMark } from './CrossMark';

export interface CanvasMonitorProps {
  tone: 'stage' | 'live';
  title: string;
  state: string;
  subtitle: string;
  item: DisplayItem | null;
  empty: string;
  onClear?: () => void;
  clearDisabled?: boolean;
  clearBusy?: boolean;
  guides: boolean;
  hideEmptyOverlay?: boolean;
  children: ReactNode;
}

/** Title-safe and action-safe frames with centre lines, over the monitor's picture. */
export function SafeAreaGuides() {
  const t = useT();
  return (
    <div className="cm-guides" aria-hidden="true" data-testid="safe-area-guides">
      <div className="cm-guide-action" />
      <div className="cm-guide-title">
        <span className="cm-guide-label">{t('canvas.titleSafe')}</span>
      </div>
      <div className="cm-guide-vertical" />
      <div className="cm-guide-horizontal" />
    </div>
  );
}

export function CanvasMonitor({
  tone,
  title,
  state,
  subtitle,
  item,
  empty,
  onClear,
  clearDisabled = true,
  clearBusy = false,
  guides,
  hideEmptyOverlay = false,
  children,
}: CanvasMonitorProps) {
  const t = useT();
  const clearLabel = t('canvas.clearMonitor', { title: title.toLocaleLowerCase() });
  return (
    <section className={`cm-monitor cm-${tone}${item ? ' has-item' : ''}`} aria-label={title}>
      <header className="cm-header">
        <span className="cm-dot" aria-hidden="true" />
        <span className="cm-title">{title}</span>
        <span className="cm-chip" data-testid={`${tone}-state`}>
          {state}
        </span>
        <span className="cm-subtitle" title={subtitle}>
          {subtitle}
        </span>
        {onClear ? (
          <button
            type="button"
            className="cm-clear"
            aria-label={clearLabel}
            title={clearLabel}
            disabled={clearDisabled || clearBusy}
            aria-busy={clearBusy || undefined}
            onClick={onClear}
          >
            {clearBusy ? <Spinner size={12} /> : <CrossMark />}
          </button>
        ) : null}
      </header>
      <div className="cm-body">
        {children}
        {guides ? <SafeAreaGuides /> : null}
        {!item && !hideEmptyOverlay ? <div className="cm-empty">{empty}</div> : null}
      </div>
    </section>
  );
}
