// The editor's "Lyric sections": per section fold, label, line count, move, duplicate and
// delete (with Undo), the lines box while unfolded, and "Add section".
import { useState } from 'react';
import type { LyricSection } from '../../../generated/contract';
import { newUuid } from '../../../store/items';
import { Button, IconButton } from '../../../ui/components/Button';
import { useT } from '../../../ui/i18n/LocaleProvider';
import { linesFromText, nextVerseLabel } from '../songLibrary';
import { swapAt, type SongDraft } from './useSongDraft';

const LABEL_SUGGESTIONS = ['Verse', 'Chorus', 'Bridge', 'Tag', 'Pre-Chorus', 'Intro', 'Outro', 'Instrumental'];

const sameLines = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((line, at) => line === b[at]);

/** A section's lines as one text. The box keeps what the operator types (the blank line
 *  that Enter leaves at the end) while the section keeps its lines without it; lines
 *  changed from elsewhere (pasted lyrics, an undone delete) replace the text. */
function LinesBox({
  label,
  placeholder,
  lines,
  onLines,
}: {
  label: string;
  placeholder: string;
  lines: readonly string[];
  onLines(lines: string[]): void;
}) {
  const [text, setText] = useState(() => lines.join('\n'));
  const shown = sameLines(linesFromText(text), lines) ? text : lines.join('\n');
  return (
    <textarea
      aria-label={label}
      placeholder={placeholder}
      rows={Math.max(3, shown.split('\n').length + 1)}
      value={shown}
      onChange={(event) => {
        setText(event.target.value);
        onLines(linesFromText(event.target.value));
      }}
    />
  );
}

export function SectionList({ draft }: { draft: SongDraft }) {
  const t = useT();
  const [folded, setFolded] = useState<Set<string>>(new Set());
  const { working, deleted, editSections } = draft;
  const sections = working.sections;
  const toggle = (id: string, open: boolean) =>
    setFolded((now) => {
      const next = new Set(now);
      if (open) next.add(id);
      else next.delete(id);
      return next;
    });
  return (
    <>
      <datalist id="qv-song-labels">
        {LABEL_SUGGESTIONS.map((label) => (
          <option key={label} value={label} />
        ))}
      </datalist>
      <ol className="qv-song-sections">
        {sections.map((section, at) => {
          const id = section.id ?? String(at);
          const open = !folded.has(id);
          const put = (patch: Partial<LyricSection>) =>
            editSections(sections.map((known, where) => (where === at ? { ...known, ...patch } : known)));
          const duplicate = () => {
            const next = [...sections];
            next.splice(at + 1, 0, { id: newUuid(), label: `${section.label} (copy)`, lines: [...section.lines] });
            editSections(next);
          };
          return (
            <li key={id} className="qv-lib-box" data-testid="editor-section">
              <div className="qv-lib-row">
                <IconButton
                  icon={open ? 'chevronUp' : 'chevronDown'}
                  label={t(open ? 'songs.editor.collapse' : 'songs.editor.expand')}
                  onClick={() => toggle(id, open)}
                />
                <input
                  className="qv-input"
                  aria-label={t('songs.editor.sectionLabel')}
                  list="qv-song-labels"
                  value={section.label}
                  onChange={(event) => put({ label: event.target.value })}
                />
                <span className="qv-lib-muted">
                  {t(section.lines.length === 1 ? 'songs.editor.lineCountOne' : 'songs.editor.lineCount', {
                    count: section.lines.length,
                  })}
                </span>
                <IconButton
                  icon="chevronUp"
                  label={t('songs.editor.moveUp')}
                  disabled={at === 0}
                  onClick={() => editSections(swapAt(sections, at, at - 1))}
                />
                <IconButton
                  icon="chevronDown"
                  label={t('songs.editor.moveDown')}
                  disabled={at === sections.length - 1}
                  onClick={() => editSections(swapAt(sections, at, at + 1))}
                />
                <IconButton icon="layers" label={t('songs.editor.duplicate')} onClick={duplicate} />
                <IconButton
                  icon="trash"
                  label={t('songs.editor.deleteSection')}
                  onClick={() => draft.deleteSection(at)}
                />
              </div>
              {open && (
                <LinesBox
                  label={`${section.label} · ${t('songs.editor.linesPh')}`}
                  placeholder={t('songs.editor.linesPh')}
                  lines={section.lines}
                  onLines={(lines) => put({ lines })}
                />
              )}
            </li>
          );
        })}
      </ol>
      {deleted && (
        <p className="qv-lib-row qv-song-undo" role="status" data-testid="section-deleted">
          <span>{t('songs.editor.sectionDeleted', { label: deleted.label || t('songs.runner.lyrics') })}</span>
          <Button size="sm" variant="ghost" onClick={draft.undoDelete} autoFocus>
            {t('songs.editor.undoDelete')}
          </Button>
        </p>
      )}
      <Button
        size="sm"
        variant="ghost"
        onClick={() => editSections([...sections, { id: newUuid(), label: nextVerseLabel(sections), lines: [''] }])}
      >
        {t('songs.editor.addSection')}
      </Button>
    </>
  );
}
