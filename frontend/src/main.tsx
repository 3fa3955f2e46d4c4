// Entry of every window's page: registers the window's listeners and starts its
// hydration before anything renders, then mounts AppRoot for the window's label.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './app/AppRoot';
import { bootWindow } from './app/boot';
import { ErrorBoundary } from './ui/components/ErrorBoundary';
import { hidesCursor, readWindowLabel } from './lib/windowLabel';
import { LocaleProvider } from './ui/i18n/LocaleProvider';
import { installWebFonts } from './ui/theme/fonts';
import './ui/theme/tokens.css';
import './ui/components/components.css';
import './shell/shell.css';
import './styles.css';

declare global {
  interface Window {
    __QV_WINDOW_LABEL?: string;
    __shell?: { label?: string };
  }
}

const label = readWindowLabel(window);
if (hidesCursor(label)) document.documentElement.classList.add('audience-cursor-none');
installWebFonts();
bootWindow(label);

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <LocaleProvider>
        <ErrorBoundary label="root">
          <AppRoot label={label} />
        </ErrorBoundary>
      </LocaleProvider>
    </StrictMode>,
  );
}
