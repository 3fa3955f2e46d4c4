// Entry of every window's page: registers the event listeners, tells the
// shell the page is ready, and mounts AppRoot for this window's label.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './app/AppRoot';
import { ErrorBoundary } from './app/ErrorBoundary';
import { bridge } from './bridge';
import { hidesCursor, readWindowLabel, viewForLabel } from './lib/windowLabel';
import { appStore, connectStoreToBridge } from './store';
import './styles.css';

declare global {
  interface Window {
    __QV_WINDOW_LABEL?: string;
    __shell?: { label?: string };
  }
}

const label = readWindowLabel(window);
if (hidesCursor(label)) document.documentElement.classList.add('audience-cursor-none');

// The placeholder windows keep nothing in the store, so they do not listen.
if (viewForLabel(label) !== 'placeholder') connectStoreToBridge(appStore, bridge);
bridge.markReady();

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <ErrorBoundary label="root">
        <AppRoot label={label} />
      </ErrorBoundary>
    </StrictMode>,
  );
}
