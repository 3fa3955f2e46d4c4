// The toolbar's "AI" menu: the text actions while exactly one unlocked text box is
// selected, the slide actions always. A choice opens the assistant's dialog.
import { useRef, useState, type KeyboardEvent } from 'react';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditor } from '../editorContext';
import { ELEMENT_ACTIONS, SLIDE_AI_ACTIONS, type SlideAiAction } from './slideAiApply';
import { SLIDE_AI_LABELS, SlideAiDialog, selectedTextElement } from './SlideAiDialog';

export function AiMenu() {
  const t = useT();
  const menu = useRef<HTMLDetailsElement>(null);
  const [action, setAction] = useState<SlideAiAction | null>(null);
  const textTarget = useEditor((state) => {
    const element = selectedTextElement(state);
    return Boolean(element && !element.locked);
  });
  const actions = SLIDE_AI_ACTIONS.filter((name) => textTarget || !ELEMENT_ACTIONS.includes(name));

  const closeMenu = () => {
    menu.current?.removeAttribute('open');
    menu.current?.querySelector('summary')?.focus();
  };
  // Arrows walk the items, Escape closes the menu without reaching the editor (which
  // would clear the selection the text actions are for).
  const onKeyDown = (event: KeyboardEvent<HTMLDetailsElement>) => {
    if (!menu.current?.open) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      closeMenu();
      return;
    }
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    const items = [...menu.current.querySelectorAll<HTMLElement>('[role=menuitem]')];
    if (items.length === 0) return;
    event.preventDefault();
    event.stopPropagation();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    items[at < 0 ? (step === 1 ? 0 : items.length - 1) : (at + step + items.length) % items.length].focus();
  };

  return (
    <>
      <details className="qv-editor-menu" ref={menu} onKeyDown={onKeyDown}>
        <summary title={t('editor.ai.menu')}>{t('editor.ai.button')}</summary>
        <div className="qv-editor-menu-list" role="menu" aria-label={t('editor.ai.menu')}>
          {actions.map((name) => (
            <button
              key={name}
              type="button"
              role="menuitem"
              onClick={() => {
                // The dialog hands the focus back to the menu's button, not to a hidden item.
                closeMenu();
                setAction(name);
              }}
            >
              {t(SLIDE_AI_LABELS[name])}
            </button>
          ))}
        </div>
      </details>
      {action ? <SlideAiDialog action={action} onClose={() => setAction(null)} /> : null}
    </>
  );
}
