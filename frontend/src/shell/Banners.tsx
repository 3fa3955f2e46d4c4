// Banners above the console: the start-up issues the back end reported, and the
// whole lists that failed to load (their saves stay blocked until a reload works).
import { useState } from 'react';
import { useConsoleShallow, consoleStore } from '../store/consoleStore';
import { reloadWholeList } from '../store/hydration';
import type { WholeList } from '../store/windowSlice';
import { Button, IconButton } from '../ui/components/Button';
import { Icon } from '../ui/components/icons';
import { useT } from '../ui/i18n/LocaleProvider';

export function SetupIssuesBanner() {
  const t = useT();
  const issues = useConsoleShallow((state) => state.startupIssues);
  if (issues.length === 0) return null;
  return (
    <div className="qv-banner banner-warning" role="status" data-testid="setup-issues">
      <Icon name="alert" size={16} />
      <p className="qv-banner-text">
        <strong>{t('shell.setupIssues')}</strong>
        {issues.join(' | ')}
      </p>
      <IconButton
        icon="close"
        iconSize={14}
        label={t('shell.dismissIssues')}
        onClick={() => consoleStore.getState().dismissStartupIssues()}
      />
    </div>
  );
}

const LIST_KEYS = {
  schedule: 'shell.list.schedule',
  ltTemplates: 'shell.list.ltTemplates',
  props: 'shell.list.props',
} as const;

function ListFailure({ list, error }: { list: WholeList; error: string }) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  return (
    <div className="qv-banner banner-error" role="alert" data-testid={`list-failed-${list}`}>
      <Icon name="alert" size={16} />
      <p className="qv-banner-text">{t('shell.listFailed', { list: t(LIST_KEYS[list]), error })}</p>
      <Button
        variant="ghost"
        size="xs"
        loading={busy}
        onClick={async () => {
          setBusy(true);
          await reloadWholeList(list);
          setBusy(false);
        }}
      >
        {busy ? t('shell.reloading') : t('shell.reload')}
      </Button>
    </div>
  );
}

export function ListFailureBanners() {
  const errors = useConsoleShallow((state) => state.listLoadErrors);
  const failed = (Object.keys(errors) as WholeList[]).filter((list) => errors[list] !== undefined);
  if (failed.length === 0) return null;
  return (
    <>
      {failed.map((list) => (
        <ListFailure key={list} list={list} error={errors[list] ?? ''} />
      ))}
    </>
  );
}
