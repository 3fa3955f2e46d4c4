// The remote workspace: the server's switch, the pairing link with its QR code and code, who
// holds control, and every paired device. Names and other texts from phones are drawn as text.
import { memo, useEffect, useMemo, useState } from 'react';
import type { ControllerState, RemoteDeviceStatus, RemoteStatus } from '../../generated/contract';
import { Button } from '../../ui/components/Button';
import { SwitchButton } from '../../ui/components/FormControls';
import { useLocale, useT } from '../../ui/i18n/LocaleProvider';
import { qrPath } from './qrCode';
import { allPermitted, clockText, pairingLink, secondsLeft } from './remoteModel';
import { useRemote, type RemoteValue } from './useRemote';
import './remote.css';

function QrCode({ text, label }: { text: string; label: string }) {
  const { size, path } = useMemo(() => qrPath(text), [text]);
  // Four modules of quiet zone on each side, as readers expect.
  const side = size + 8;
  return (
    <svg
      className="qv-remote-qr"
      viewBox={`-4 -4 ${side} ${side}`}
      role="img"
      aria-label={label}
      data-testid="remote-qr"
      shapeRendering="crispEdges"
    >
      <rect x={-4} y={-4} width={side} height={side} fill="#fff" />
      <path d={path} fill="#000" />
    </svg>
  );
}

function CodeTimer({ status }: { status: RemoteStatus }) {
  const t = useT();
  const [now, setNow] = useState(() => Date.now() / 1000);
  useEffect(() => {
    const tick = window.setInterval(() => setNow(Date.now() / 1000), 1000);
    return () => window.clearInterval(tick);
  }, []);
  const left = secondsLeft(status, now);
  if (left === null) return null;
  return (
    <span className="qv-remote-code-left" data-testid="remote-code-left">
      {left > 0 ? t('remote.codeLeft', { time: clockText(left) }) : t('remote.codeExpired')}
    </span>
  );
}

function Pairing({ remote }: { remote: RemoteValue }) {
  const t = useT();
  const { status, pending, run } = remote;
  const link = pairingLink(status);
  if (!link) return <p className="qv-remote-note">{t('remote.noAddress')}</p>;
  return (
    <section className="qv-remote-pairing" aria-label={t('remote.pairing')}>
      <QrCode text={link} label={t('remote.qrLabel')} />
      <div className="qv-remote-pairing-text">
        <h3>{t('remote.pairing')}</h3>
        <p>{t('remote.pairingHint')}</p>
        <code className="qv-remote-link" data-testid="remote-link">
          {link}
        </code>
        <div className="qv-remote-code" data-testid="remote-code" aria-label={t('remote.codeLabel')}>
          {status.pairing_code}
        </div>
        <CodeTimer status={status} />
        <div>
          <Button
            variant="ghost"
            size="sm"
            disabled={pending}
            onClick={() => void run('remote_regenerate_pairing')}
            data-testid="remote-new-code"
          >
            {t('remote.newCode')}
          </Button>
        </div>
      </div>
    </section>
  );
}

function Controller({ state }: { state: ControllerState }) {
  const t = useT();
  const text =
    state.kind === 'held'
      ? t('remote.controlHeld', { name: state.device_name ?? state.device_id ?? '' })
      : t('remote.controlNobody');
  return (
    <p className="qv-remote-controller" data-testid="remote-controller">
      {text}
    </p>
  );
}

function lastSeenText(device: RemoteDeviceStatus, locale: string): string | null {
  if (device.last_seen_at === undefined) return null;
  return new Date(device.last_seen_at * 1000).toLocaleString(locale);
}

/** One device; redrawn only when its own record changes. */
const DeviceRow = memo(function DeviceRow({ device }: { device: RemoteDeviceStatus }) {
  const { t, locale } = useLocale();
  const seen = lastSeenText(device, locale);
  return (
    <li className="qv-remote-device" data-testid="remote-device" data-device-id={device.id}>
      <span
        className={`qv-remote-dot${device.connected ? ' is-connected' : ''}`}
        aria-label={device.connected ? t('remote.connected') : t('remote.notConnected')}
        role="img"
      />
      <span className="qv-remote-device-name">{device.name}</span>
      <span className="qv-remote-device-role">{t(`remote.role.${device.role}`)}</span>
      <span className="qv-remote-device-perms">
        {allPermitted(device.permissions) ? t('remote.permsAll') : t('remote.permsLimited')}
      </span>
      <span className="qv-remote-device-seen">
        {device.connected ? t('remote.connected') : seen ? t('remote.lastSeen', { time: seen }) : t('remote.neverSeen')}
      </span>
    </li>
  );
});

export default function RemoteTab() {
  const t = useT();
  const remote = useRemote();
  const { status, loaded, pending, failure, run } = remote;
  const on = status.enabled;
  return (
    <div className="qv-remote" data-testid="remote-workspace">
      <header className="qv-remote-head">
        <h2>{t('remote.title')}</h2>
        <SwitchButton
          checked={on}
          className="qv-remote-switch"
          ariaLabel={t('remote.switchLabel')}
          disabled={pending || !loaded}
          onChange={(next) => void run(next ? 'remote_enable' : 'remote_disable')}
          testId="remote-switch"
        >
          {on ? t('remote.on') : t('remote.off')}
        </SwitchButton>
      </header>
      {failure && (
        <p className="qv-remote-failure" role="alert" data-testid="remote-failure">
          {failure}
        </p>
      )}
      {on ? <Pairing remote={remote} /> : <p className="qv-remote-note">{t('remote.offHint')}</p>}
      <Controller state={status.controller_state} />
      <section aria-label={t('remote.devices')}>
        <h3>{t('remote.devices')}</h3>
        {status.devices.length === 0 ? (
          <p className="qv-remote-note">{t('remote.noDevices')}</p>
        ) : (
          <ul className="qv-remote-devices">
            {status.devices.map((device) => (
              <DeviceRow key={device.id} device={device} />
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
