// The editor's local preview: full screen or overlay, a page at a time with Prev and Next.
// It never broadcasts.
import { useMemo, useState } from 'react';
import type { Song } from '../../../generated/contract';
import { FittedLowerThird } from '../../../live/lowerThird/FittedLowerThird';
import { buildSongPages, songDisplayItem, songLowerThirdTemplate } from '../../../songs/songFunctions';
import { Button } from '../../../ui/components/Button';
import { ChoiceGroup } from '../../../ui/components/FormControls';
import { useT } from '../../../ui/i18n/LocaleProvider';
import { FittedSongPage, pageLowerThird, usePreviewSettings } from '../SongRunner';

export function EditorPreview({ working, startMode }: { working: Song; startMode: 'full' | 'overlay' }) {
  const t = useT();
  const store = usePreviewSettings();
  const [mode, setMode] = useState(startMode);
  const [wantedPage, setWantedPage] = useState(0);
  const style = mode === 'full' ? 'FullSlide' : 'LowerThird';
  const pages = useMemo(() => buildSongPages(working, style, store.perDisplay), [working, style, store.perDisplay]);
  const shownPage = Math.min(wantedPage, Math.max(0, pages.length - 1));
  const page = pages[shownPage];
  const ownTemplate = working.lt_template_id
    ? store.saved.find((template) => template.id === working.lt_template_id)
    : undefined;
  const template = ownTemplate ?? songLowerThirdTemplate(null, store.songs, store.saved, store.template);
  const untitled = working.title || t('songs.editor.untitled');
  return (
    <aside className="qv-song-editor-preview">
      <ChoiceGroup<'full' | 'overlay'>
        className="qv-songs-filter"
        buttonClassName="qv-lib-chip"
        label={t('songs.runner.mode')}
        current={mode}
        choices={[
          { value: 'full', label: t('songs.editor.previewFull') },
          { value: 'overlay', label: t('songs.editor.previewOverlay') },
        ]}
        onChoose={(value) => {
          setMode(value);
          setWantedPage(0);
        }}
      />
      <span className="qv-lib-muted">
        {page
          ? t('songs.editor.previewPosition', {
              label: page.sectionLabel || t('songs.runner.lyrics'),
              page: shownPage + 1,
              count: pages.length,
            })
          : t('songs.runner.noPages')}
      </span>
      <div className="qv-song-preview">
        {mode === 'full' ? (
          page ? (
            <FittedSongPage
              page={songDisplayItem({ ...working, title: untitled }, shownPage, 'FullSlide', store.perDisplay).data}
              labels={store.labels}
              referenceHeight={store.referenceHeight}
            />
          ) : (
            <span className="qv-lib-muted">{t('songs.runner.noPreview')}</span>
          )
        ) : (
          <FittedLowerThird
            lowerThird={{
              data: page
                ? pageLowerThird(working, page, store.perDisplay)
                : { kind: 'Nameplate', data: { name: untitled, title: working.author ?? '' } },
              template,
            }}
            referenceHeight={store.referenceHeight ?? 1080}
            appDataDir={store.appDataDir}
          />
        )}
      </div>
      {!page && mode === 'overlay' && <span className="qv-lib-muted">{t('songs.runner.noPreview')}</span>}
      <div className="qv-lib-row">
        <Button size="sm" variant="ghost" disabled={shownPage === 0} onClick={() => setWantedPage(shownPage - 1)}>
          {t('songs.editor.prev')}
        </Button>
        <Button
          size="sm"
          variant="ghost"
          disabled={shownPage >= pages.length - 1}
          onClick={() => setWantedPage(shownPage + 1)}
        >
          {t('songs.editor.next')}
        </Button>
      </div>
      <p className="qv-lib-muted">{t('songs.editor.previewLocal')}</p>
    </aside>
  );
}
