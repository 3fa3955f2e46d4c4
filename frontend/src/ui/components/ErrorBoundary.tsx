// Keeps a fault in one view from leaving a blank window: the error goes to the
// developer console with the window's label, and the window shows a card with Reload.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reloadPage } from '../../store/persistence';
import { readLocale, translate } from '../i18n/translate';
import { PREF_KEYS, readPref } from '../../store/prefs';

interface Props {
  label: string | null;
  fallback?: ReactNode;
  children: ReactNode;
}

export class ErrorBoundary extends Component<Props, { error: Error | null }> {
  state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`[ErrorBoundary] ${this.props.label ?? 'unknown'}:`, error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    if (this.props.fallback !== undefined) return this.props.fallback;
    // Rendered outside any provider when the root fails, so it reads the language itself.
    const locale = readLocale(readPref(PREF_KEYS.locale));
    return (
      <div className="qv-screen qv-error-screen" role="alert">
        <div className="qv-error-card">
          <span className="qv-screen-badge" aria-hidden="true">
            !
          </span>
          <h1 className="qv-screen-title">{translate(locale, 'error.title')}</h1>
          <p className="qv-screen-text">{error.message || translate(locale, 'error.fallback')}</p>
          <button
            type="button"
            className="qv-button qv-button-primary qv-button-md"
            onClick={() => {
              this.setState({ error: null });
              reloadPage();
            }}
          >
            {translate(locale, 'error.reload')}
          </button>
        </div>
      </div>
    );
  }
}
