// The save-state badge of editors and the Settings page.
import { useT } from '../i18n/LocaleProvider';
import { Icon, Spinner } from './icons';

export type SaveState = 'idle' | 'unsaved' | 'saving' | 'saved' | 'failed';

export function SaveStatus({ state }: { state: SaveState }) {
  const t = useT();
  if (state === 'idle') return null;
  const look = {
    unsaved: { icon: <Icon name="alert" size={14} />, text: t('save.unsaved') },
    saving: { icon: <Spinner />, text: t('save.saving') },
    saved: { icon: <Icon name="check" size={14} />, text: t('save.saved') },
    failed: { icon: <Icon name="alert" size={14} />, text: t('save.failed') },
  }[state];
  return (
    <span className={`qv-save-status save-${state}`} role="status">
      {look.icon}
      {look.text}
    </span>
  );
}
