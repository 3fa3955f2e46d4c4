// One toast at a time near the bottom centre; it clears itself 2 s after a new text.
import { useEffect } from 'react';
import { consoleStore, useConsoleStore } from '../../store/consoleStore';

export const TOAST_MS = 2000;

export function Toast() {
  const toast = useConsoleStore((state) => state.toast);
  useEffect(() => {
    if (toast === null) return;
    const timer = setTimeout(() => {
      if (consoleStore.getState().toast === toast) consoleStore.getState().setToast(null);
    }, TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);
  if (toast === null) return null;
  return (
    <div className="qv-toast" role="status" aria-live="polite" key={toast}>
      {toast}
    </div>
  );
}
