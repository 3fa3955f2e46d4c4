// The runner of an opened song: its pages in the chosen output mode, a preview of
// the current one, stage / live / add-to-plan, the lower-third controls. Its page
// keys (Right or Space, Left, Home, End) are the songs workspace's action records
// (runnerKeys.ts), which move the runner that is open.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { Song, SongSlideData } from '../../generated/contract';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { hideLowerThird, showLowerThird } from '../../live/lowerThird/ltActions';
import { FittedLowerThird } from '../../live/lowerThird/FittedLowerThird';
import { useAreaSize } from '../../live/lowerThird/useAreaSize';
import {
  buildSongPages,
  lyricLines,
  lyricsLowerThird,
  songDisplayItem,
  songLowerThirdTemplate,
  type SongPage,
  type SongStyle,
} from '../../songs/songFunctions';
import { Button } from '../../ui/components/Button';
import { ChoiceGroup } from '../../ui/components/FormControls';
import { useT } from '../../ui/i18n/LocaleProvider';
import { renderSongPage } from '../../views/audience/SongPageView';
import { SongMenu } from './SongCard';
import type { SongActions } from './useSongLibrary';
import { clampAutoSeconds, sameSongPage, isPageOfSong } from './songLibrary';
import { holdRunnerKeys, type RunnerStep } from './runnerKeys';

/** A full-screen page drawn at the size of its box, as the audience window would at its height. */
export function FittedSongPage({
  page,
  labels,
  referenceHeight,
}: {
  page: SongSlideData;
  labels: boolean;
  referenceHeight: number | null | undefined;
}) {
  const box = useRef<HTMLDivElement>(null);
  const size = useAreaSize(box);
  const scale = size ? size.height / (referenceHeight || 1080) : 0;
  return (
    <div ref={box} className="qv-song-page-fit">
      {scale > 0 && renderSongPage(page, { scale, showSectionLabel: labels })}
    </div>
  );
}

/** What a song preview draws with: section labels, the templates and the output's height. */
export function usePreviewSettings() {
  return useConsoleShallow((state) => ({
    perDisplay: state.ltLinesPerDisplay,
    labels: state.settings.show_song_section_labels === true,
    songs: state.songs,
    saved: state.ltSavedTemplates,
    template: state.ltTemplate,
    appDataDir: state.appDataDir,
    referenceHeight: state.settings.reference_output_height,
  }));
}

/** The Lyrics lower third of a page: its lines, by where the page starts among the song's lines. */
export function pageLowerThird(song: Song, page: SongPage, perDisplay: number) {
  return lyricsLowerThird(lyricLines(song), page.lineStart, perDisplay === 2 ? 2 : 1);
}

export function SongRunner({
  song,
  hymn,
  actions,
  onBack,
}: {
  song: Song;
  hymn: boolean;
  actions: SongActions;
  onBack(): void;
}) {
  const t = useT();
  const s = useConsoleShallow((state) => ({
    perDisplay: state.ltLinesPerDisplay,
    autoAdvance: state.ltAutoAdvance,
    autoSeconds: state.ltAutoSeconds,
    ltVisible: state.ltVisible,
    ltSongId: state.ltSongId,
    staged: state.stagedItem,
    live: state.liveItem,
    busy: state.busyActions,
  }));
  const preview = usePreviewSettings();
  const [mode, setMode] = useState<SongStyle>(song.style === 'FullSlide' ? 'FullSlide' : 'LowerThird');
  const [current, setCurrent] = useState(0);
  const pages = useMemo(() => buildSongPages(song, mode, s.perDisplay), [song, mode, s.perDisplay]);
  useEffect(() => setCurrent(0), [song.id, mode, s.perDisplay]);
  const index = pages.length === 0 ? 0 : Math.min(current, pages.length - 1);
  const page = pages[index];
  const itemAt = (at: number) => songDisplayItem(song, at, mode, s.perDisplay);
  const template = songLowerThirdTemplate(song.id, preview.songs, preview.saved, preview.template);
  const busy = s.busy.includes('stage') || s.busy.includes('goLive');
  const markOf = (at: number) => {
    const item = itemAt(at);
    if (sameSongPage(s.live, item)) return t('songs.runner.live');
    if (sameSongPage(s.staged, item)) return t('songs.runner.staged');
    return null;
  };

  const showOverlay = async (shown: SongPage) => {
    const data = pageLowerThird(song, shown, s.perDisplay);
    if (!data || !(await showLowerThird(data, template, 'Show overlay failed: '))) return;
    consoleStore
      .getState()
      .updateLowerThirdPanel({ ltSongId: song.id, ltLineIndex: shown.lineStart, ltAtEnd: false, ltMode: 'lyrics' });
  };

  const goTo = (wanted: number): boolean => {
    if (pages.length === 0) return false;
    const next = Math.min(Math.max(0, wanted), pages.length - 1);
    if (next === index) return false;
    setCurrent(next);
    const now = consoleStore.getState();
    if (mode === 'LowerThird' && now.ltVisible && now.ltSongId === song.id) void showOverlay(pages[next]);
    // While a page of this song waits in Up Next, it follows the runner: the page the
    // runner shows is the one that Take Live (Enter) sends.
    if (isPageOfSong(now.stagedItem, song.id)) actions.onStage(itemAt(next));
    return true;
  };

  // The page keys move this runner while it is open; the newest goTo answers them.
  const stepTo = useRef<(step: RunnerStep) => boolean>(() => false);
  stepTo.current = (step) => {
    const wanted = { next: index + 1, prev: index - 1, first: 0, last: pages.length - 1 }[step];
    return goTo(wanted);
  };
  useEffect(() => holdRunnerKeys((step) => stepTo.current(step)), []);

  const previewItem = page ? itemAt(index) : null;
  const pageLabel = (shown: SongPage) => shown.sectionLabel || t('songs.runner.lyrics');
  return (
    <section className="qv-song-runner" data-testid="song-runner">
      <header className="qv-lib-header">
        <div className="qv-lib-row">
          <Button variant="ghost" icon="chevronLeft" onClick={onBack}>
            {t('songs.runner.back')}
          </Button>
          <div>
            <h1 className="qv-lib-title">{song.title}</h1>
            <p className="qv-lib-muted">
              {song.author || t('songs.card.unknownAuthor')}
              {song.key ? t('songs.runner.keyInfo', { key: song.key }) : ''} ·{' '}
              {t(pages.length === 1 ? 'songs.runner.pageCountOne' : 'songs.runner.pageCount', { count: pages.length })}
            </p>
          </div>
        </div>
        <div className="qv-lib-row">
          <ChoiceGroup<SongStyle>
            className="qv-songs-filter"
            buttonClassName="qv-lib-chip"
            label={t('songs.runner.mode')}
            current={mode}
            choices={[
              { value: 'LowerThird', label: t('songs.use.lyricsOverlay') },
              { value: 'FullSlide', label: t('songs.use.fullScreen') },
            ]}
            onChoose={setMode}
          />
          <Button variant="stage" disabled={busy || !page} onClick={() => actions.onStage(itemAt(index))}>
            {t('songs.runner.stagePage')}
          </Button>
          <Button variant="live" disabled={busy || !page} onClick={() => actions.onLive(itemAt(index))}>
            {t('songs.runner.livePage')}
          </Button>
          <Button variant="stage-outline" disabled={!page} onClick={() => actions.onAddToSchedule(itemAt(0))}>
            {t('songs.card.addToPlan')}
          </Button>
          <SongMenu song={song} hymn={hymn} actions={actions} />
        </div>
      </header>
      <div className="qv-song-runner-body">
        <div className="qv-song-runner-main">
          <div className="qv-song-preview" data-testid="song-preview">
            {previewItem && page ? (
              mode === 'FullSlide' ? (
                <FittedSongPage
                  page={previewItem.data}
                  labels={preview.labels}
                  referenceHeight={preview.referenceHeight}
                />
              ) : (
                <FittedLowerThird
                  lowerThird={{ data: pageLowerThird(song, page, s.perDisplay), template }}
                  referenceHeight={preview.referenceHeight ?? 1080}
                  appDataDir={preview.appDataDir}
                />
              )
            ) : (
              <span className="qv-lib-muted">{t('songs.runner.noPreview')}</span>
            )}
            {previewItem && markOf(index) && (
              <span className="qv-songs-badge qv-song-preview-mark">{markOf(index)}</span>
            )}
          </div>
          <div className="qv-lib-row">
            <Button size="sm" variant="ghost" disabled={index === 0 || !page} onClick={() => goTo(index - 1)}>
              {t('songs.runner.prev')}
            </Button>
            <span data-testid="runner-position">
              {page
                ? t('songs.runner.position', { label: pageLabel(page), page: index + 1, count: pages.length })
                : t('songs.runner.noPages')}
            </span>
            <Button
              size="sm"
              variant="ghost"
              disabled={!page || index >= pages.length - 1}
              onClick={() => goTo(index + 1)}
            >
              {t('songs.runner.next')}
            </Button>
          </div>
          <p className="qv-lib-muted">{t('songs.runner.keyboard')}</p>
          <OverlayControls
            mode={mode}
            hasPages={Boolean(page)}
            visible={s.ltVisible}
            perDisplay={s.perDisplay}
            autoAdvance={s.autoAdvance}
            autoSeconds={s.autoSeconds}
            onShow={() => page && void showOverlay(page)}
          />
        </div>
        <div className="qv-song-runner-pages">
          <strong>
            {t('songs.runner.pages')} {page ? index + 1 : 0} / {pages.length}
          </strong>
          <ol className="qv-song-pages" data-testid="runner-pages">
            {pages.map((shown, at) => (
              <li key={shown.key}>
                <button
                  type="button"
                  aria-current={at === index ? 'true' : undefined}
                  className={`qv-lib-chip${at === index ? ' is-current' : ''}`}
                  onClick={() => goTo(at)}
                >
                  <span className="qv-song-page-number">{at + 1}</span>
                  <span className="qv-song-page-label">{pageLabel(shown)}</span>
                  <span className="qv-song-page-lines">{shown.lines.join(' / ')}</span>
                  {markOf(at) && <span className="qv-songs-badge">{markOf(at)}</span>}
                </button>
              </li>
            ))}
          </ol>
        </div>
      </div>
    </section>
  );
}

const state = () => consoleStore.getState();

function OverlayControls({
  mode,
  hasPages,
  visible,
  perDisplay,
  autoAdvance,
  autoSeconds,
  onShow,
}: {
  mode: SongStyle;
  hasPages: boolean;
  visible: boolean;
  perDisplay: number;
  autoAdvance: boolean;
  autoSeconds: number;
  onShow(): void;
}) {
  const t = useT();
  const [secondsText, setSecondsText] = useState(String(autoSeconds));
  useEffect(() => setSecondsText(String(autoSeconds)), [autoSeconds]);
  return (
    <div className="qv-lib-box qv-song-overlay" role="group" aria-label={t('songs.runner.overlay')}>
      <strong>{t('songs.runner.overlay')}</strong>
      {mode === 'FullSlide' ? (
        <p className="qv-lib-muted">{t('songs.runner.fullNote')}</p>
      ) : (
        <div className="qv-lib-row">
          <Button
            size="sm"
            variant={visible ? 'live-outline' : 'primary'}
            disabled={!hasPages}
            onClick={() => (visible ? void hideLowerThird() : onShow())}
          >
            {t(visible ? 'songs.use.hideOverlay' : 'songs.runner.showOverlay')}
          </Button>
          <span className="qv-lib-muted">{t('songs.runner.lines')}</span>
          <ChoiceGroup<number>
            className="qv-songs-filter"
            buttonClassName="qv-lib-chip"
            label={t('songs.runner.lines')}
            current={perDisplay}
            choices={[1, 2].map((count) => ({ value: count, label: String(count) }))}
            onChoose={(count) => state().setLtLinesPerDisplay(count)}
          />
          <Button
            size="sm"
            variant="ghost"
            aria-pressed={autoAdvance}
            onClick={() => state().updateLowerThirdPanel({ ltAutoAdvance: !autoAdvance })}
          >
            {t('songs.runner.auto', { state: t(autoAdvance ? 'songs.runner.on' : 'songs.runner.off') })}
          </Button>
          {autoAdvance && (
            <label className="qv-lib-row">
              <span className="qv-lib-muted">{t('songs.runner.autoSeconds')}</span>
              <input
                type="number"
                min={1}
                max={30}
                value={secondsText}
                onChange={(event) => setSecondsText(event.target.value)}
                onBlur={() => {
                  const seconds = clampAutoSeconds(secondsText);
                  setSecondsText(String(seconds));
                  state().updateLowerThirdPanel({ ltAutoSeconds: seconds });
                }}
                onKeyDown={(event) => event.key === 'Enter' && (event.target as HTMLInputElement).blur()}
              />
              <span className="qv-lib-muted">{t('songs.runner.sec')}</span>
            </label>
          )}
        </div>
      )}
    </div>
  );
}
