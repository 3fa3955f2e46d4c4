// The live preflight panel: the checks of the whole deck after every recorded change
// (a drag is checked once, when it ends). Choosing an issue shows its slide and
// selects its element.
import { useMemo } from 'react';
import { presentation_preflight, type PreflightIssue } from '../slides/preflight';
import { useT } from '../ui/i18n/LocaleProvider';
import { useEditor, useEditorStore } from './editorContext';
import { committedDeck, type EditorState } from './editorStore';

/** The issues of the committed deck, computed once per recorded step. */
export function usePreflight(enabled: boolean): PreflightIssue[] {
  const deck = useEditor((state: EditorState) => (enabled ? committedDeck(state) : null));
  return useMemo(() => (deck ? presentation_preflight(deck) : []), [deck]);
}

/** An issue code as the canvas marks it: its first hyphen as a space. */
export const codeLabel = (code: string): string => code.replace('-', ' ');

export function PreflightPanel() {
  const t = useT();
  const store = useEditorStore();
  const issues = usePreflight(true);
  const choose = (issue: PreflightIssue) => {
    const state = store.getState();
    state.goToSlide(issue.slideIndex);
    if (issue.elementId) state.select([issue.elementId]);
  };
  return (
    <section className="qv-editor-check" aria-label={t('editor.check.title')} data-testid="editor-preflight">
      <h2>{t('editor.check.title')}</h2>
      <p className={issues.length ? 'qv-editor-check-count' : 'qv-editor-check-ready'}>
        {issues.length ? t('editor.check.count', { n: issues.length }) : t('editor.check.ready')}
      </p>
      {issues.length === 0 ? <p className="qv-editor-muted">{t('editor.check.none')}</p> : null}
      <ul>
        {issues.map((issue, index) => (
          <li key={`${issue.slideIndex}-${issue.elementId ?? ''}-${issue.code}-${index}`}>
            <button type="button" className={`qv-editor-issue ${issue.severity}`} onClick={() => choose(issue)}>
              <span className="qv-editor-muted">{t('editor.check.slide', { n: issue.slideIndex + 1 })}</span>
              {issue.message}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
