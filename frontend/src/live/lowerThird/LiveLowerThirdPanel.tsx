// The "Lower Third" tool: a nameplate, lyric lines or a free message, prepared
// here and put on air through the back end. While on air, edits follow live
// (debounced), lyric pages step by button or key.
import { useEffect } from 'react';
import type { LowerThirdData, Song, SongListing } from '../../generated/contract';
import { messageOf, type LtTemplate } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import type { LowerThirdPanelFields } from '../../store/toolsSlice';
import { Button } from '../../ui/components/Button';
import { StatusPill } from '../../ui/components/StatusPill';
import { useT } from '../../ui/i18n/LocaleProvider';
import {
  activateTemplate,
  hideLowerThird,
  putLowerThird,
  saveQuickLyricsAsSong,
  showCurrentLyric,
  showLowerThird,
  stepLyrics,
} from './ltActions';
import { LowerThirdPreview } from './LowerThirdPreview';
import { LtPresetsPanel } from './LtPresetsPanel';
import { LyricsSongPicker } from './LyricsSongPicker';
import { QUICK_LYRICS_ID } from './lyricLines';
import { useLyricLines } from './useLyricLines';
import './lowerThird.css';

const updatePanel = (patch: Partial<LowerThirdPanelFields>) => consoleStore.getState().updateLowerThirdPanel(patch);

/** Milliseconds of quiet before an on-air edit is sent. */
export const LIVE_EDIT_MS = 350;

/** The content an on-air edit sends: a nameplate with a name, or a free text; else none. */
export function liveContentOf(mode: string, name: string, title: string, freeText: string): LowerThirdData | null {
  if (mode === 'nameplate' && name.trim() !== '') {
    return { kind: 'Nameplate', data: { name, title: title.trim() === '' ? null : title.trim() } };
  }
  if (mode === 'freetext' && freeText.trim() !== '') return { kind: 'FreeText', data: { text: freeText } };
  return null;
}

/** The template's auto-hide seconds, 0 for anything but a number. */
const secondsOf = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const clampInt = (value: string, low: number, high: number): number => {
  const number = Math.round(Number(value));
  return Number.isFinite(number) ? Math.min(high, Math.max(low, number)) : low;
};

export function LiveLowerThirdPanel({ toast }: { toast: (text: string) => void }) {
  const t = useT();
  const state = useConsoleShallow((s) => ({
    mode: s.ltMode,
    visible: s.ltVisible,
    template: s.ltTemplate,
    library: s.ltSavedTemplates,
    name: s.ltName,
    title: s.ltTitle,
    freeText: s.ltFreeText,
    songId: s.ltSongId,
    lineIndex: s.ltLineIndex,
    perDisplay: s.ltLinesPerDisplay === 2 ? 2 : 1,
    autoAdvance: s.ltAutoAdvance,
    autoSeconds: s.ltAutoSeconds,
    atEnd: s.ltAtEnd,
    quickText: s.quickLyricsText,
    songs: s.songs,
    hymns: s.hymnLibrary,
    referenceHeight: s.settings.reference_output_height ?? 1080,
    appDataDir: s.appDataDir,
  }));
  const { mode, visible, template, songs, hymns } = state;
  const lines = useLyricLines();
  const editTemplate = (edit: (template: LtTemplate) => LtTemplate) => {
    const store = consoleStore.getState();
    store.setLtTemplate(edit(store.ltTemplate));
  };
  const setTemplateMember = (member: string, value: unknown) =>
    editTemplate((current) => ({ ...current, [member]: value }) as LtTemplate);

  // A chosen song that left the library (and is no hymn) is let go.
  useEffect(() => {
    const known = (list: ReadonlyArray<{ id: string }>) => list.some((song) => song.id === state.songId);
    if (state.songId && state.songId !== QUICK_LYRICS_ID && !known(songs) && !known(hymns)) {
      updatePanel({ ltSongId: null, ltLineIndex: 0, ltAtEnd: false });
    }
  }, [state.songId, songs, hymns]);

  // On-air edits follow after a quiet spell, so typing does not flood the back end.
  const live = liveContentOf(mode, state.name, state.title, state.freeText);
  const liveText = live ? JSON.stringify(live) : '';
  useEffect(() => {
    if (!visible || mode === 'lyrics' || !liveText) return;
    const timer = setTimeout(() => {
      const data = JSON.parse(liveText) as LowerThirdData;
      putLowerThird(data, template, 'update').catch((error) =>
        consoleStore.getState().setBackendError(`Overlay update failed: ${messageOf(error)}`),
      );
    }, LIVE_EDIT_MS);
    return () => clearTimeout(timer);
  }, [liveText, mode, visible, template]);

  const hasContent =
    mode === 'nameplate'
      ? state.name.trim() !== ''
      : mode === 'freetext'
        ? state.freeText.trim() !== ''
        : state.songId !== null && lines.length > 0;

  async function toggle() {
    if (visible) {
      await hideLowerThird();
      return;
    }
    if (mode === 'lyrics') {
      await showCurrentLyric();
      return;
    }
    const data: LowerThirdData =
      mode === 'nameplate'
        ? { kind: 'Nameplate', data: { name: state.name, title: state.title === '' ? null : state.title } }
        : { kind: 'FreeText', data: { text: state.freeText } };
    await showLowerThird(data, template, 'Show overlay failed: ');
  }

  const placeholder: LowerThirdData =
    mode === 'freetext'
      ? { kind: 'FreeText', data: { text: t('lt.placeholderText') } }
      : { kind: 'Nameplate', data: { name: t('lt.placeholderName'), title: state.title || null } };
  const readyText =
    mode === 'nameplate' ? (state.title ? `${state.name} — ${state.title}` : state.name) : state.freeText;

  return (
    <div className="lt-panel" data-testid="lt-panel">
      <header className="lt-panel-header">
        <div>
          <h3 className="lt-heading">{t('lt.header')}</h3>
          <p className="lt-muted">{t('lt.subtitle')}</p>
        </div>
        <StatusPill tone={visible ? 'live' : 'neutral'} label={visible ? t('lt.onAir') : t('lt.hidden')} />
      </header>

      <LtPresetsPanel
        activeTemplate={template}
        library={state.library}
        setActiveTemplate={activateTemplate}
        toast={toast}
      />

      <section className="lt-section">
        <div className="lt-row lt-between">
          <span className="lt-label">{t('lt.styleTemplate')}</span>
          <Button size="xs" variant="ghost" onClick={() => consoleStore.getState().setActiveTab('lt-designer')}>
            {t('lt.openDesigner')}
          </Button>
        </div>
        <select
          className="qv-input"
          aria-label={t('lt.styleTemplate')}
          value={template.id}
          onChange={(event) => {
            const chosen = state.library.find((candidate) => candidate.id === event.target.value);
            if (chosen) activateTemplate(chosen);
          }}
        >
          {state.library.some((candidate) => candidate.id === template.id) ? null : (
            <option value={template.id}>{template.name}</option>
          )}
          {state.library.map((candidate) => (
            <option key={candidate.id} value={candidate.id}>
              {candidate.name}
            </option>
          ))}
        </select>
      </section>

      <div className="lt-modes" role="group" aria-label={t('lt.modeLabel')}>
        {(
          [
            ['nameplate', 'lt.mode.nameplate'],
            ['lyrics', 'lt.mode.lyrics'],
            ['freetext', 'lt.mode.freetext'],
          ] as const
        ).map(([value, key]) => (
          <button
            key={value}
            type="button"
            className={`lt-toggle${mode === value ? ' is-on' : ''}`}
            aria-pressed={mode === value}
            onClick={() => updatePanel({ ltMode: value })}
          >
            {t(key)}
          </button>
        ))}
      </div>

      {mode === 'nameplate' ? (
        <section className="lt-section">
          <label className="lt-field">
            <span className="lt-label">{t('lt.name')}</span>
            <input
              className="qv-input"
              value={state.name}
              onChange={(event) => updatePanel({ ltName: event.target.value })}
            />
          </label>
          <label className="lt-field">
            <span className="lt-label">{t('lt.title')}</span>
            <input
              className="qv-input"
              value={state.title}
              onChange={(event) => updatePanel({ ltTitle: event.target.value })}
            />
          </label>
          <AutoHide
            label={t('lt.autoHideAfter')}
            note={t('lt.manual')}
            unit={t('lt.sec')}
            value={secondsOf(template.autoHideSeconds)}
            onChange={(value) => setTemplateMember('autoHideSeconds', value)}
          />
        </section>
      ) : null}

      {mode === 'freetext' ? (
        <FreeTextFields
          freeText={state.freeText}
          template={template}
          editTemplate={editTemplate}
          setTemplateMember={setTemplateMember}
        />
      ) : null}

      {mode === 'lyrics' ? (
        <LyricsFields
          songs={songs}
          hymns={hymns}
          onSaved={() => toast(t('lt.savedAsSong'))}
          songId={state.songId}
          quickText={state.quickText}
          perDisplay={state.perDisplay}
          autoHide={secondsOf(template.autoHideSeconds)}
          autoAdvance={state.autoAdvance}
          autoSeconds={state.autoSeconds}
          setTemplateMember={setTemplateMember}
        />
      ) : null}

      {mode === 'lyrics' && state.songId && lines.length > 0 ? (
        <section className="lt-now" data-testid="lt-now">
          <div className="lt-row lt-between">
            <span className="lt-label">{t('lt.nowLive')}</span>
            <span className="lt-muted">
              {Math.min(state.lineIndex, lines.length - 1) + 1} / {lines.length}
            </span>
          </div>
          {(() => {
            const index = Math.min(state.lineIndex, lines.length - 1);
            const line = lines[index];
            const following = state.perDisplay === 2 ? lines[index + 1] : undefined;
            const ahead = lines[index + state.perDisplay];
            return (
              <>
                {line.sectionLabel ? <div className="lt-section-label">{line.sectionLabel}</div> : null}
                <div className="lt-now-line">{line.text}</div>
                {following ? <div className="lt-now-line">{following.text}</div> : null}
                {state.atEnd ? (
                  <div className="lt-end">{t('lt.endOfSong')}</div>
                ) : ahead ? (
                  <div className="lt-next">
                    <span className="lt-label">{t('lt.upNext')}</span> {ahead.text}
                  </div>
                ) : null}
              </>
            );
          })()}
        </section>
      ) : null}

      {mode !== 'lyrics' ? (
        <section className="lt-section">
          <div className="lt-row lt-between">
            <span className="lt-label">{t('lt.livePreview')}</span>
            <StatusPill tone={visible ? 'live' : 'neutral'} label={visible ? t('lt.chipOnAir') : t('lt.chipHidden')} />
          </div>
          <div className="lt-preview-box">
            <LowerThirdPreview
              data={live ?? placeholder}
              template={template}
              referenceHeight={state.referenceHeight}
              backdrop="dark"
              appDataDir={state.appDataDir}
            />
          </div>
          {!visible && live ? (
            <p className="lt-ready" data-testid="lt-ready">
              <span className="lt-label">{t('lt.readyToShow')}</span> <span>{readyText}</span>
            </p>
          ) : null}
        </section>
      ) : (
        <div className="lt-row">
          <Button variant="ghost" size="sm" onClick={() => void stepLyrics(-1)}>
            {t('lt.prev')}
          </Button>
          <Button variant="ghost" size="sm" onClick={() => void stepLyrics(1)}>
            {t('lt.next')}
          </Button>
        </div>
      )}

      <Button
        variant={visible ? 'live-outline' : 'live'}
        className="lt-main"
        disabled={!visible && !hasContent}
        onClick={() => void toggle()}
      >
        {visible ? t('lt.hide') : t('lt.show')}
      </Button>

      {/* The page keys work in the lyrics mode only, so only there are they listed. */}
      {mode === 'lyrics' && (
        <section className="lt-keys" aria-label={t('lt.keys.title')} data-testid="lt-keys">
          <div className="lt-label">{t('lt.keys.title')}</div>
          <dl>
            <dt>Space / →</dt>
            <dd>{t('lt.keys.next')}</dd>
            <dt>←</dt>
            <dd>{t('lt.keys.prev')}</dd>
            <dt>H</dt>
            <dd>{t('lt.keys.toggle')}</dd>
          </dl>
        </section>
      )}
    </div>
  );
}

function AutoHide({
  label,
  note,
  unit,
  value,
  max = 60,
  onChange,
}: {
  label: string;
  note?: string;
  unit?: string;
  value: number;
  max?: number;
  onChange: (value: number) => void;
}) {
  return (
    <label className="lt-row">
      <span className="lt-label">{label}</span>
      <input
        type="number"
        className="qv-input lt-number"
        min={0}
        max={max}
        value={value}
        onChange={(event) => onChange(clampInt(event.target.value, 0, max))}
      />
      {unit ? <span className="lt-muted">{unit}</span> : null}
      {note ? <span className="lt-muted">{note}</span> : null}
    </label>
  );
}

function LyricsFields({
  songs,
  hymns,
  onSaved,
  songId,
  quickText,
  perDisplay,
  autoHide,
  autoAdvance,
  autoSeconds,
  setTemplateMember,
}: {
  songs: SongListing[];
  hymns: Song[];
  onSaved: () => void;
  songId: string | null;
  quickText: string;
  perDisplay: number;
  autoHide: number;
  autoAdvance: boolean;
  autoSeconds: number;
  setTemplateMember: (member: string, value: unknown) => void;
}) {
  const t = useT();
  const quick = songId === QUICK_LYRICS_ID;

  return (
    <section className="lt-section">
      <div className="lt-row">
        <LyricsSongPicker
          songs={songs}
          hymns={hymns}
          value={quick ? null : songId}
          disabled={quick}
          onChoose={(id) => updatePanel({ ltSongId: id, ltLineIndex: 0, ltAtEnd: false })}
        />
        <button
          type="button"
          className={`lt-toggle${quick ? ' is-on' : ''}`}
          aria-pressed={quick}
          title={t('lt.quickTitle')}
          onClick={() => updatePanel(quick ? { ltSongId: null } : { ltSongId: QUICK_LYRICS_ID, ltLineIndex: 0 })}
        >
          {t('lt.quick')}
        </button>
      </div>
      {quick ? (
        <>
          <span className="lt-label">{t('lt.quickPaste')}</span>
          <textarea
            className="qv-input lt-textarea"
            aria-label={t('lt.quickPaste')}
            placeholder={t('lt.pastePlaceholder')}
            value={quickText}
            onChange={(event) => updatePanel({ quickLyricsText: event.target.value, ltLineIndex: 0 })}
          />
          <Button
            variant="ghost"
            size="sm"
            disabled={quickText.trim() === ''}
            onClick={() => void saveQuickLyricsAsSong().then((saved) => saved && onSaved())}
          >
            {t('lt.saveAsSong')}
          </Button>
        </>
      ) : null}
      <div className="lt-row">
        <span className="lt-label">{t('lt.lines')}</span>
        {[1, 2].map((count) => (
          <button
            key={count}
            type="button"
            className={`lt-toggle${perDisplay === count ? ' is-on' : ''}`}
            aria-pressed={perDisplay === count}
            onClick={() => consoleStore.getState().setLtLinesPerDisplay(count)}
          >
            {count}
          </button>
        ))}
      </div>
      <AutoHide
        label={t('lt.autoHide')}
        value={autoHide}
        onChange={(value) => setTemplateMember('autoHideSeconds', value)}
      />
      <div className="lt-row">
        <button
          type="button"
          className={`lt-toggle${autoAdvance ? ' is-on' : ''}`}
          aria-pressed={autoAdvance}
          onClick={() => updatePanel({ ltAutoAdvance: !autoAdvance })}
        >
          {t('lt.auto')}
          {autoAdvance ? t('lt.on') : t('lt.off')}
        </button>
        {autoAdvance ? (
          <label className="lt-row">
            <input
              type="number"
              className="qv-input lt-number"
              aria-label={t('lt.autoSeconds')}
              min={1}
              max={30}
              value={autoSeconds}
              onChange={(event) => updatePanel({ ltAutoSeconds: clampInt(event.target.value, 1, 30) })}
            />
            <span className="lt-muted">{t('lt.sec')}</span>
          </label>
        ) : null}
      </div>
    </section>
  );
}

/** The free text and how it scrolls. */
function FreeTextFields({
  freeText,
  template,
  editTemplate,
  setTemplateMember,
}: {
  freeText: string;
  template: LtTemplate;
  editTemplate(edit: (template: LtTemplate) => LtTemplate): void;
  setTemplateMember(member: string, value: unknown): void;
}) {
  const t = useT();
  return (
    <section className="lt-section">
      <textarea
        className="qv-input lt-textarea"
        aria-label={t('lt.mode.freetext')}
        placeholder={t('lt.freePlaceholder')}
        value={freeText}
        onChange={(event) => updatePanel({ ltFreeText: event.target.value })}
      />
      <div className="lt-row">
        <span className="lt-label">{t('lt.scroll')}</span>
        {(
          [
            [t('lt.static'), false, 'ltr'],
            ['→→', true, 'ltr'],
            ['←←', true, 'rtl'],
          ] as const
        ).map(([label, on, direction]) => {
          const active =
            template.scrollEnabled === true
              ? on && (template.scrollDirection === 'rtl' ? 'rtl' : 'ltr') === direction
              : !on;
          return (
            <button
              key={label}
              type="button"
              className={`lt-toggle${active ? ' is-on' : ''}`}
              aria-pressed={active}
              onClick={() =>
                editTemplate((current) =>
                  on
                    ? { ...current, scrollEnabled: true, scrollDirection: direction }
                    : { ...current, scrollEnabled: false },
                )
              }
            >
              {label}
            </button>
          );
        })}
      </div>
      {template.scrollEnabled === true ? (
        <label className="lt-row">
          <span className="lt-label">{t('lt.repeats')}</span>
          <input
            type="number"
            className="qv-input lt-number"
            min={0}
            max={50}
            value={secondsOf(template.scrollCount)}
            onChange={(event) => setTemplateMember('scrollCount', clampInt(event.target.value, 0, 50))}
          />
          <span className="lt-muted">{t('lt.infinite')}</span>
        </label>
      ) : null}
    </section>
  );
}
