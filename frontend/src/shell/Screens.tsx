// The console window before it can work: starting, and the back end never answered.
import { Button } from '../ui/components/Button';
import { Lockup } from '../ui/components/Lockup';
import { useT } from '../ui/i18n/LocaleProvider';
import { reloadPage } from '../store/persistence';

export function StartupScreen() {
  const t = useT();
  return (
    <div className="qv-screen" role="status">
      <Lockup height={32} />
      <span className="qv-screen-caption">{t('shell.preparing')}</span>
    </div>
  );
}

export function FailureScreen() {
  const t = useT();
  return (
    <div className="qv-screen" role="alert">
      <span className="qv-screen-badge" aria-hidden="true">
        !
      </span>
      <h1 className="qv-screen-title">{t('shell.failedTitle')}</h1>
      <p className="qv-screen-text">{t('shell.failedText')}</p>
      <Button variant="primary" onClick={reloadPage}>
        {t('shell.retry')}
      </Button>
    </div>
  );
}
