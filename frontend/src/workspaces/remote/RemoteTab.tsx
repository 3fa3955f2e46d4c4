// The remote workspace: the server's switch, the pairing link with its QR code and code, who
// holds control, and every paired device. Names and other texts from phones are drawn as text.
// Every control runs its action through runRemoteAction; the confirmations stay here.
import { memo, useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import type { RemoteDeviceStatus, RemoteRole, RemoteStatus } from '../../generated/contract';
import { runRemoteAction } from './runRemoteAction';
import { Button } from '../../ui/components/Button';
import { SwitchButton } from '../../ui/components/FormControls';
import { ConfirmDialog } from '../../ui/dialogs/Modal';
import { useLocale, useT } from '../../ui/i18n/LocaleProvider';
import { qrPath } from './qrCode';
import {
  allPermissions,
  allPermitted,
  autoRevokeChoices,
  clockText,
  fingerprintText,
  nonePermitted,
  pairingLink,
  secondsLeft,
} from './remoteModel';
import { useRemote, type RemoteValue } from './useRemote';

const ROLES: readonly RemoteRole[] = ['viewer', 'operator', 'admin'];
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
  const { status, pending } = remote;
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
        <div className="qv-remote-code-row">
          <div className="qv-remote-code" data-testid="remote-code" aria-label={t('remote.codeLabel')}>
            {status.pairing_code}
          </div>
          <Button
            variant="ghost"
            size="sm"
            disabled={pending}
            onClick={() => void runRemoteAction('remoteNewCode', 'button')}
            data-testid="remote-new-code"
          >
            {t('remote.newCode')}
          </Button>
        </div>
        <CodeTimer status={status} />
        {status.certificate_fingerprint && (
          <div className="qv-remote-fingerprint">
            <span className="qv-remote-fingerprint-label">{t('remote.fingerprint')}</span>
            <code data-testid="remote-fingerprint">{fingerprintText(status.certificate_fingerprint)}</code>
            <span className="qv-remote-note">{t('remote.fingerprintHint')}</span>
          </div>
        )}
      </div>
    </section>
  );
}

/** Addresses whose pairing the server refuses now for too many wrong codes: a guessing host. */
function PairingRefusals({ status }: { status: RemoteStatus }) {
  const t = useT();
  const refusals = status.pairing_refusals;
  if (refusals.length === 0) return null;
  return (
    <div className="qv-remote-refusals" role="alert" data-testid="remote-refusals">
      {refusals.map((refusal) => (
        <p key={refusal.address} className="qv-remote-failure">
          {t(refusal.limit === 'all_addresses' ? 'remote.pairingRefusedAll' : 'remote.pairingRefused', {
            address: refusal.address,
          })}
        </p>
      ))}
    </div>
  );
}

function Controller({ remote }: { remote: RemoteValue }) {
  const t = useT();
  const state = remote.status.controller_state;
  const held = state.kind === 'held';
  return (
    <div className="qv-remote-controller">
      <p data-testid="remote-controller">
        {held
          ? t('remote.controlHeld', { name: state.device_name ?? state.device_id ?? '' })
          : t('remote.controlNobody')}
      </p>
      {held && (
        <Button
          variant="primary"
          size="sm"
          disabled={remote.pending}
          onClick={() => void runRemoteAction('remoteTakeBack', 'button')}
          data-testid="remote-take-back"
        >
          {t('remote.takeBack')}
        </Button>
      )}
    </div>
  );
}

function lastSeenText(device: RemoteDeviceStatus, locale: string): string | null {
  if (device.last_seen_at === undefined) return null;
  return new Date(device.last_seen_at * 1000).toLocaleString(locale, { dateStyle: 'medium', timeStyle: 'short' });
}

/** The device's name, or a field that renames it (Enter saves, Escape gives up). */
function DeviceName({ device }: { device: RemoteDeviceStatus }) {
  const t = useT();
  const [draft, setDraft] = useState<string | null>(null);
  if (draft === null) {
    return (
      <span className="qv-remote-device-name-cell">
        <span className="qv-remote-device-name" title={device.name}>
          {device.name}
        </span>
        <Button variant="ghost" size="xs" onClick={() => setDraft(device.name)} data-testid="remote-rename">
          {t('remote.rename')}
        </Button>
      </span>
    );
  }
  const save = async () => {
    if (await runRemoteAction('remoteRename', 'button', { deviceId: device.id, name: draft })) setDraft(null);
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void save();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      setDraft(null);
    }
  };
  return (
    <span className="qv-remote-device-name-cell">
      <input
        className="qv-input qv-remote-rename-input"
        value={draft}
        autoFocus
        aria-label={t('remote.renameLabel', { name: device.name })}
        onChange={(event) => setDraft(event.target.value)}
        onKeyDown={onKey}
        data-testid="remote-rename-input"
      />
      <Button variant="primary" size="xs" disabled={draft.trim() === ''} onClick={() => void save()}>
        {t('remote.renameSave')}
      </Button>
      <Button variant="ghost" size="xs" onClick={() => setDraft(null)}>
        {t('remote.renameCancel')}
      </Button>
    </span>
  );
}

/** One device; redrawn only when its own record changes. */
const DeviceRow = memo(function DeviceRow({
  device,
  onRevoke,
}: {
  device: RemoteDeviceStatus;
  onRevoke(device: RemoteDeviceStatus): void;
}) {
  const { t, locale } = useLocale();
  const seen = lastSeenText(device, locale);
  const all = allPermitted(device.permissions);
  const permsText = all
    ? t('remote.permsAll')
    : nonePermitted(device.permissions)
      ? t('remote.permsNone')
      : t('remote.permsLimited');
  return (
    <li className="qv-remote-device" data-testid="remote-device" data-device-id={device.id}>
      <span
        className={`qv-remote-dot${device.connected ? ' is-connected' : ''}`}
        aria-label={device.connected ? t('remote.connected') : t('remote.notConnected')}
        role="img"
      />
      <DeviceName device={device} />
      <select
        className="qv-input qv-remote-role"
        value={device.role}
        aria-label={t('remote.roleLabel', { name: device.name })}
        onChange={(event) =>
          void runRemoteAction('remoteSetRole', 'button', {
            deviceId: device.id,
            role: event.target.value as RemoteRole,
          })
        }
        data-testid="remote-role"
      >
        {ROLES.map((role) => (
          <option key={role} value={role}>
            {t(`remote.role.${role}`)}
          </option>
        ))}
      </select>
      <SwitchButton
        checked={all}
        className="qv-remote-perms"
        ariaLabel={t('remote.permsSwitchLabel', { name: device.name })}
        onChange={(next) =>
          void runRemoteAction('remoteSetPermissions', 'button', {
            deviceId: device.id,
            permissions: allPermissions(next),
          })
        }
        testId="remote-perms"
      >
        {permsText}
      </SwitchButton>
      <span className="qv-remote-device-seen" title={seen ?? undefined}>
        {device.connected ? t('remote.connected') : seen ? t('remote.lastSeen', { time: seen }) : t('remote.neverSeen')}
      </span>
      <Button
        variant="ghost"
        size="xs"
        className="qv-remote-revoke"
        aria-label={t('remote.revokeLabel', { name: device.name })}
        onClick={() => onRevoke(device)}
        data-testid="remote-revoke"
      >
        {t('remote.revoke')}
      </Button>
    </li>
  );
});

function AutoRevoke({ remote }: { remote: RemoteValue }) {
  const t = useT();
  const current = remote.status.auto_revoke_hours;
  return (
    <label className="qv-remote-auto">
      <span>{t('remote.autoRevoke')}</span>
      <select
        className="qv-input"
        value={current === null ? 'off' : String(current)}
        disabled={remote.pending}
        onChange={(event) => {
          const value = event.target.value;
          void runRemoteAction('remoteSetAutoRevoke', 'button', { hours: value === 'off' ? null : Number(value) });
        }}
        data-testid="remote-auto-revoke"
      >
        <option value="off">{t('remote.autoRevokeOff')}</option>
        {autoRevokeChoices(current).map((hours) => (
          <option key={hours} value={String(hours)}>
            {t('remote.autoRevokeHours', { hours })}
          </option>
        ))}
      </select>
    </label>
  );
}

export default function RemoteTab() {
  const t = useT();
  const remote = useRemote();
  const { status, loaded, pending, failure } = remote;
  const [revoking, setRevoking] = useState<RemoteDeviceStatus | null>(null);
  const [revokingAll, setRevokingAll] = useState(false);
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
          onChange={(next) => void runRemoteAction(next ? 'remoteEnable' : 'remoteDisable', 'button')}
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
      {on && <PairingRefusals status={status} />}
      {on ? <Pairing remote={remote} /> : <p className="qv-remote-note">{t('remote.offHint')}</p>}
      <Controller remote={remote} />
      <section className="qv-remote-devices-section" aria-label={t('remote.devices')}>
        <div className="qv-remote-devices-head">
          <h3>{t('remote.devices')}</h3>
          <AutoRevoke remote={remote} />
          {status.devices.length > 0 && (
            <Button
              variant="live-outline"
              size="sm"
              disabled={pending}
              onClick={() => setRevokingAll(true)}
              data-testid="remote-revoke-all"
            >
              {t('remote.revokeAll')}
            </Button>
          )}
        </div>
        {status.devices.length === 0 ? (
          <p className="qv-remote-note">{t('remote.noDevices')}</p>
        ) : (
          <ul className="qv-remote-devices">
            {status.devices.map((device) => (
              <DeviceRow key={device.id} device={device} onRevoke={setRevoking} />
            ))}
          </ul>
        )}
      </section>
      <ConfirmDialog
        open={revoking !== null}
        title={t('remote.revokeTitle')}
        description={revoking ? t('remote.revokeText', { name: revoking.name }) : undefined}
        confirmLabel={t('remote.revoke')}
        confirmVariant="live"
        onConfirm={async () => {
          if (revoking) await runRemoteAction('remoteRevoke', 'dialog', { deviceId: revoking.id });
        }}
        onClose={() => setRevoking(null)}
      />
      <ConfirmDialog
        open={revokingAll}
        title={t('remote.revokeAllTitle')}
        description={t('remote.revokeAllText', { count: status.devices.length })}
        confirmLabel={t('remote.revokeAll')}
        confirmVariant="live"
        onConfirm={async () => {
          await runRemoteAction('remoteRevokeAll', 'dialog');
        }}
        onClose={() => setRevokingAll(false)}
      />
    </div>
  );
}
