// The navigation rail: the Prepare workspaces, the Live Tools toggle, the More
// list and the collapse button. Collapsed follows the window width until the
// operator chooses; the choice is kept in "pref_navCollapsed".
import { useEffect, useState } from 'react';
import { consoleStore, useConsoleShallow } from '../store/consoleStore';
import { PREF_KEYS, readPref, writePref } from '../store/prefs';
import { Icon } from '../ui/components/icons';
import { useT } from '../ui/i18n/LocaleProvider';
import { runAction } from './actions';
import { shortcutOf, workspaceShortcut } from './keyTable';
import { workspaceTable, type WorkspaceDefinition } from './workspaceTable';

export const AUTO_COLLAPSE_BELOW = 1120;

function storedCollapsed(): boolean | null {
  const stored = readPref(PREF_KEYS.navCollapsed);
  return stored === '1' ? true : stored === '0' ? false : null;
}

export function useNavCollapsed(): [boolean, () => void] {
  const [chosen, setChosen] = useState<boolean | null>(storedCollapsed);
  const [narrow, setNarrow] = useState(() => window.innerWidth < AUTO_COLLAPSE_BELOW);
  useEffect(() => {
    if (chosen !== null) return;
    const onResize = () => setNarrow(window.innerWidth < AUTO_COLLAPSE_BELOW);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [chosen]);
  const collapsed = chosen ?? narrow;
  const toggle = () => {
    setChosen(!collapsed);
    writePref(PREF_KEYS.navCollapsed, collapsed ? '0' : '1');
  };
  return [collapsed, toggle];
}

function RailButton({
  workspace,
  active,
  collapsed,
}: {
  workspace: WorkspaceDefinition;
  active: boolean;
  collapsed: boolean;
}) {
  const t = useT();
  const label = t(workspace.labelKey);
  const shortcut = workspaceShortcut(workspace.id);
  return (
    <button
      type="button"
      className={`qv-rail-button${active ? ' is-active' : ''}`}
      title={shortcut ? `${label} (${shortcut})` : label}
      aria-label={collapsed ? label : undefined}
      aria-current={active ? 'page' : undefined}
      onClick={() => consoleStore.getState().setActiveTab(workspace.id)}
    >
      <Icon name={workspace.icon} size={16} />
      {!collapsed && <span className="qv-rail-label">{label}</span>}
      {!collapsed && shortcut && <kbd className="qv-rail-key">{shortcut}</kbd>}
    </button>
  );
}

export function NavigationRail() {
  const t = useT();
  const [collapsed, toggleCollapsed] = useNavCollapsed();
  const [moreOpen, setMoreOpen] = useState(() => readPref(PREF_KEYS.navMoreOpen) === '1');
  const { activeTab, deckOpen } = useConsoleShallow((state) => ({
    activeTab: state.activeTab,
    deckOpen: state.bottomDeckOpen,
  }));
  const prepare = workspaceTable().filter((workspace) => workspace.group === 'prepare');
  const more = workspaceTable().filter((workspace) => workspace.group === 'more');
  const activeInMore = more.some((workspace) => workspace.id === activeTab);
  const showMore = moreOpen || activeInMore;
  return (
    <nav className={`qv-rail slim-scroll${collapsed ? ' is-collapsed' : ''}`} aria-label={t('nav.label')}>
      {!collapsed && <div className="qv-rail-heading control-label">{t('nav.prepare')}</div>}
      {prepare.map((workspace) => (
        <RailButton
          key={workspace.id}
          workspace={workspace}
          active={workspace.id === activeTab}
          collapsed={collapsed}
        />
      ))}
      <div className="qv-rail-divider" role="separator" />
      <button
        type="button"
        className={`qv-rail-button qv-rail-tools${deckOpen ? ' is-active' : ''}`}
        aria-pressed={deckOpen}
        title={`${t('nav.liveTools')} (${shortcutOf('toggleLiveTools')})`}
        aria-label={collapsed ? t('nav.liveTools') : undefined}
        onClick={() => void runAction('toggleLiveTools', 'button')}
      >
        <Icon name="tools" size={16} />
        {!collapsed && <span className="qv-rail-label">{t('nav.liveTools')}</span>}
        {!collapsed && deckOpen && <span className="qv-live-dot" aria-hidden="true" />}
      </button>
      <button
        type="button"
        className="qv-rail-button"
        title={t('nav.moreTitle')}
        aria-label={collapsed ? t('nav.more') : undefined}
        aria-expanded={showMore}
        onClick={() => {
          writePref(PREF_KEYS.navMoreOpen, moreOpen ? '0' : '1');
          setMoreOpen(!moreOpen);
        }}
      >
        <Icon name="more" size={16} />
        {!collapsed && <span className="qv-rail-label">{t('nav.more')}</span>}
        {!collapsed && <Icon name={showMore ? 'chevronUp' : 'chevronDown'} size={12} className="qv-rail-chevron" />}
        {collapsed && activeInMore && !moreOpen && <span className="qv-rail-dot" aria-hidden="true" />}
      </button>
      {showMore && (
        <div className="qv-rail-more">
          {more.map((workspace) => (
            <RailButton
              key={workspace.id}
              workspace={workspace}
              active={workspace.id === activeTab}
              collapsed={collapsed}
            />
          ))}
        </div>
      )}
      <div className="qv-rail-spacer" />
      <button
        type="button"
        className="qv-rail-button qv-rail-collapse"
        title={collapsed ? t('nav.expand') : t('nav.collapse')}
        aria-label={collapsed ? t('nav.expand') : t('nav.collapse')}
        onClick={toggleCollapsed}
      >
        <Icon name={collapsed ? 'chevronRight' : 'chevronLeft'} size={16} />
        {!collapsed && <span className="qv-rail-label">{t('nav.collapseShort')}</span>}
      </button>
    </nav>
  );
}
