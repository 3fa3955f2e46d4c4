// The editor's sung order: a step per section button, reset and clear, and per step move,
// duplicate and remove; without steps the sections are sung in their own order.
import { Button, IconButton } from '../../../ui/components/Button';
import { useT } from '../../../ui/i18n/LocaleProvider';
import { swapAt, type SongDraft } from './useSongDraft';

export function ArrangementPanel({ draft }: { draft: SongDraft }) {
  const t = useT();
  const { working, editSteps } = draft;
  const sections = working.sections;
  const steps = working.arrangement_steps ?? [];
  return (
    <>
      <h4>{t('songs.editor.arrangement')}</h4>
      <div className="qv-lib-row qv-songs-wrap">
        {sections.map((section, at) => (
          <Button
            key={section.id ?? at}
            size="xs"
            variant="ghost"
            aria-label={t('songs.editor.addStep', { label: section.label })}
            onClick={() => editSteps([...steps, { section_id: section.id as string }])}
          >
            + {section.label}
          </Button>
        ))}
        <Button
          size="xs"
          variant="ghost"
          disabled={sections.length === 0}
          onClick={() => editSteps(sections.map((section) => ({ section_id: section.id as string })))}
        >
          {t('songs.editor.resetOrder')}
        </Button>
        <Button size="xs" variant="ghost" disabled={steps.length === 0} onClick={() => editSteps([])}>
          {t('songs.editor.clearOrder')}
        </Button>
      </div>
      {steps.length === 0 ? (
        <p className="qv-lib-muted">{t('songs.editor.naturalOrder')}</p>
      ) : (
        <ol className="qv-song-steps" data-testid="editor-steps">
          {steps.map((step, at) => (
            <li key={`${step.section_id}:${at}`} className="qv-lib-row">
              <span>
                {at + 1}.{' '}
                {sections.find((section) => section.id === step.section_id)?.label ?? t('songs.editor.missingSection')}
              </span>
              <IconButton
                icon="chevronUp"
                label={t('songs.editor.stepUp')}
                disabled={at === 0}
                onClick={() => editSteps(swapAt(steps, at, at - 1))}
              />
              <IconButton
                icon="chevronDown"
                label={t('songs.editor.stepDown')}
                disabled={at === steps.length - 1}
                onClick={() => editSteps(swapAt(steps, at, at + 1))}
              />
              <IconButton
                icon="layers"
                label={t('songs.editor.stepDuplicate')}
                onClick={() => {
                  const next = [...steps];
                  next.splice(at + 1, 0, { ...step });
                  editSteps(next);
                }}
              />
              <IconButton
                icon="trash"
                label={t('songs.editor.stepRemove')}
                onClick={() => editSteps(steps.filter((_, where) => where !== at))}
              />
            </li>
          ))}
        </ol>
      )}
    </>
  );
}
