// The console's dialogs: Modal (closes on Escape and on a press on the dimming
// layer) and ConfirmDialog (stays open while its action runs or after it failed).
import { useId, useRef, useState, type ReactNode } from 'react';
import { useT } from '../i18n/LocaleProvider';
import { Button, IconButton, type ButtonVariant } from '../components/Button';
import { Icon } from '../components/icons';
import { DIALOG_LAYER } from './dialogStack';
import { useFocusTrap } from './useFocusTrap';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  headerContent?: ReactNode;
  footer?: ReactNode;
  maxWidth?: number;
  maxHeight?: string;
  children?: ReactNode;
  className?: string;
  /** Overlays (the add-to-plan chooser) lie above ordinary dialogs. */
  layer?: 'dialog' | 'overlay';
}

export function Modal({
  open,
  onClose,
  title,
  headerContent,
  footer,
  maxWidth = 512,
  maxHeight = '90vh',
  children,
  className,
  layer = 'dialog',
}: ModalProps) {
  const t = useT();
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useFocusTrap(panel, open, onClose, DIALOG_LAYER[layer]);
  if (!open) return null;
  return (
    <div
      className={`qv-backdrop${layer === 'overlay' ? ' layer-overlay' : ''}`}
      onMouseDown={(event) => event.target === event.currentTarget && onClose()}
    >
      <div
        ref={panel}
        className={`qv-dialog${className ? ` ${className}` : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        style={{ maxWidth, maxHeight }}
      >
        <header className="qv-dialog-header">
          <h2 id={titleId} className="qv-dialog-title">
            {title}
          </h2>
          {headerContent}
          <IconButton icon="close" label={t('dialog.close')} onClick={onClose} />
        </header>
        <div className="qv-dialog-body slim-scroll">{children}</div>
        {footer && <footer className="qv-dialog-footer">{footer}</footer>}
      </div>
    </div>
  );
}

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  description?: ReactNode;
  extra?: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  confirmVariant?: ButtonVariant;
  busy?: boolean;
  onConfirm: () => void | Promise<void>;
  onClose: () => void;
}

export function ConfirmDialog({
  open,
  title,
  description,
  extra,
  confirmLabel,
  cancelLabel,
  confirmVariant = 'primary',
  busy = false,
  onConfirm,
  onClose,
}: ConfirmDialogProps) {
  const t = useT();
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const [running, setRunning] = useState(false);
  const working = busy || running;
  useFocusTrap(panel, open, onClose);
  if (!open) return null;
  const confirm = async () => {
    setRunning(true);
    try {
      await onConfirm();
      setRunning(false);
      onClose();
    } catch {
      setRunning(false);
    }
  };
  return (
    <div className="qv-backdrop">
      <div
        ref={panel}
        className="qv-dialog qv-confirm"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <header className="qv-dialog-header">
          <span className="qv-confirm-icon" aria-hidden="true">
            <Icon name="alert" size={18} />
          </span>
          <h2 id={titleId} className="qv-dialog-title qv-upper">
            {title}
          </h2>
        </header>
        <div className="qv-dialog-body">
          {description && <p className="qv-confirm-text">{description}</p>}
          {extra}
        </div>
        <footer className="qv-dialog-footer">
          <Button variant="bare" onClick={onClose} disabled={working}>
            {cancelLabel ?? t('dialog.cancel')}
          </Button>
          <Button variant={confirmVariant} onClick={confirm} loading={working}>
            {confirmLabel}
          </Button>
        </footer>
      </div>
    </div>
  );
}
