// A workspace whose views come in a later version: says so, and where to go instead.
import { useT } from '../ui/i18n/LocaleProvider';
import { Icon } from '../ui/components/icons';
import type { TranslationKey } from '../ui/i18n/en';
import { workspaceById } from './registry';

export default function WorkspacePlaceholder({ id }: { id: string }) {
  const t = useT();
  const workspace = workspaceById(id);
  const name = t(`ws.${id}` as TranslationKey);
  return (
    <div className="qv-empty" data-workspace={id}>
      <span className="qv-empty-icon" aria-hidden="true">
        <Icon name={workspace.icon} size={28} />
      </span>
      <h2 className="qv-empty-title">{t('ws.placeholderTitle', { name })}</h2>
      <p className="qv-empty-text">{t('ws.placeholderText')}</p>
    </div>
  );
}
