// Where the console opens the slide editor: over every view, loaded on first use.
// Whoever opens it gives the deck and hears on close whether the deck was saved.
import { lazy, Suspense } from 'react';
import type { CustomPresentation } from '../generated/contract';
import { runAction } from '../shell/actions';
import { consoleStore } from '../store/consoleStore';
import { createLocalStore, useLocalStore } from '../store/localStore';
import { ErrorBoundary } from '../ui/components/ErrorBoundary';
import { useT } from '../ui/i18n/LocaleProvider';

const SlideEditor = lazy(() => import('./SlideEditor'));

interface OpenEditor {
  deck: CustomPresentation;
  onClosed?(saved: boolean): void;
}

const openEditor = createLocalStore<{ open: OpenEditor | null; set(open: OpenEditor | null): void }>((set) => ({
  open: null,
  set: (open) => set({ open }),
}));

/** Opens the editor on a deck; `onClosed` hears whether any save went through. */
export function openSlideEditor(deck: CustomPresentation, onClosed?: (saved: boolean) => void): void {
  openEditor.getState().set({ deck, onClosed });
}

export const slideEditorOpen = (): boolean => openEditor.getState().open !== null;

function LoadFailed({ onClose }: { onClose(): void }) {
  const t = useT();
  return (
    <div className="qv-editor-failed" role="alert">
      <p>{t('editor.loadFailed', { error: '' }).replace(/[:\s]+$/, '')}</p>
      <button type="button" className="qv-button qv-button-primary qv-button-md" onClick={onClose}>
        {t('editor.close')}
      </button>
    </div>
  );
}

export function SlideEditorHost() {
  const open = useLocalStore(openEditor, (state) => state.open);
  if (!open) return null;
  const close = (saved: boolean) => {
    openEditor.getState().set(null);
    open.onClosed?.(saved);
  };
  return (
    <ErrorBoundary label="slide-editor" fallback={<LoadFailed onClose={() => close(false)} />}>
      <Suspense fallback={null}>
        <SlideEditor
          key={open.deck.id}
          deck={open.deck}
          onStage={(item) => runAction('stageItem', 'button', item)}
          onAddToPlan={(item) => consoleStore.getState().openAddToPlan(item, null)}
          onClose={close}
        />
      </Suspense>
    </ErrorBoundary>
  );
}
