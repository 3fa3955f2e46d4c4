// The controls of the media transport: the full bar of a local video and the
// compact floating bar that drives the projector's media.
import type { ReactNode } from 'react';
import { useT } from '../../ui/i18n/LocaleProvider';
import { SPEEDS, formatTime, seekMax, showsMuted } from './mediaTransport';
import type { Transport } from './useMediaTransport';

const GLYPHS = {
  play: 'M8 5v14l11-7z',
  pause: 'M7 5h4v14H7zM13 5h4v14h-4z',
  back: 'M11 7 5 12l6 5V7Zm8 0-6 5 6 5V7Z',
  forward: 'M13 7l6 5-6 5V7ZM5 7l6 5-6 5V7Z',
  restart: 'M5 12a7 7 0 1 0 2-5M5 4v4h4',
  sound: 'M4 9h4l5-4v14l-5-4H4zM16 9a4 4 0 0 1 0 6',
  muted: 'M4 9h4l5-4v14l-5-4H4zM16 9l5 6M21 9l-5 6',
} as const;

function Glyph({ name }: { name: keyof typeof GLYPHS }) {
  const filled = name === 'play' || name === 'pause' || name === 'back' || name === 'forward';
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
      <path
        d={GLYPHS[name]}
        fill={filled ? 'currentColor' : 'none'}
        stroke={filled ? 'none' : 'currentColor'}
        strokeWidth="2"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

function Control({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="pc-control" aria-label={label} title={label} onClick={onClick}>
      {children}
    </button>
  );
}

export function TransportBar({ transport, compact, name }: { transport: Transport; compact: boolean; name?: string }) {
  const t = useT();
  const { state } = transport;
  const max = seekMax(state.duration);
  const playPause = (
    <Control label={t('canvas.playPause')} onClick={transport.playPause}>
      <Glyph name={state.playing ? 'pause' : 'play'} />
    </Control>
  );
  const back = (
    <Control label={t('canvas.back10')} onClick={() => transport.skip(-1)}>
      <Glyph name="back" />
    </Control>
  );
  const forward = (
    <Control label={t('canvas.forward10')} onClick={() => transport.skip(1)}>
      <Glyph name="forward" />
    </Control>
  );
  const restart = (
    <Control label={t('canvas.restart')} onClick={transport.restart}>
      <Glyph name="restart" />
    </Control>
  );
  const mute = (
    <Control label={t('canvas.muteToggle')} onClick={transport.toggleMute}>
      <Glyph name={showsMuted(state) ? 'muted' : 'sound'} />
    </Control>
  );
  const seek = (
    <input
      type="range"
      className="pc-seek"
      data-testid="transport-seek"
      aria-label={t('canvas.seek')}
      title={compact ? t('canvas.seek') : undefined}
      min={0}
      max={max}
      step={0.1}
      value={Math.min(state.position, max)}
      onChange={(event) => transport.seek(Number(event.target.value))}
    />
  );
  const volume = (
    <input
      type="range"
      className="pc-volume"
      aria-label={t('canvas.volume')}
      title={compact ? t('canvas.volume') : undefined}
      min={0}
      max={1}
      step={0.01}
      value={state.volume}
      onChange={(event) => transport.setVolume(Number(event.target.value))}
    />
  );
  const speed = (
    <select
      className="pc-speed"
      aria-label={t('canvas.speed')}
      title={t('canvas.speed')}
      value={String(state.speed)}
      onChange={(event) => transport.setSpeed(Number(event.target.value))}
    >
      {SPEEDS.map((value) => (
        <option key={value} value={String(value)}>
          {`${value}×`}
        </option>
      ))}
    </select>
  );
  if (compact) {
    return (
      <div className="pc-transport pc-transport-compact" role="group" aria-label={t('canvas.transport')}>
        {playPause}
        {back}
        {seek}
        {forward}
        {restart}
        {mute}
        {volume}
        {speed}
      </div>
    );
  }
  return (
    <div className="pc-transport pc-transport-full" role="group" aria-label={t('canvas.transport')}>
      {name ? <div className="pc-transport-name">{name}</div> : null}
      <div className="pc-transport-row">
        <span className="pc-time">{formatTime(state.position)}</span>
        {seek}
        <span className="pc-time">{formatTime(state.duration)}</span>
      </div>
      <div className="pc-transport-row">
        {back}
        {playPause}
        {forward}
        {restart}
        {mute}
        {volume}
        {speed}
      </div>
    </div>
  );
}
