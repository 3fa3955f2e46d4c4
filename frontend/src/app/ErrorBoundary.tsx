// Keeps a fault in one view from blanking the window: the window shows a short
// notice instead, and the error goes to the page's console with the window's name.
import { Component, type ErrorInfo, type ReactNode } from 'react';

interface Props {
  label: string;
  children: ReactNode;
}

export class ErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`view "${this.props.label}" failed`, error, info.componentStack);
  }

  render() {
    if (this.state.failed) {
      return (
        <div className="view-failed" role="alert">
          This view stopped working. Reopen the window to try again.
        </div>
      );
    }
    return this.props.children;
  }
}
