// The assistant's part of the "AI Scripture" settings page: the input it listens to,
// transcript retention and upload, and Auto Live, which is confirmed before it turns on.
import { useEffect, useState } from 'react';
import type { PresentationSettings, TranscriptSyncLink } from '../../generated/contract';
import { invoke } from '../../store/backend';
import { useConsoleStore } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { ConfirmDialog } from '../../ui/dialogs/Modal';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useProgramAudio } from '../recordings/ProgramAudioProvider';
import { useAiScriptureStatus } from './AiScriptureProvider';
import './assistant.css';

type Category =
  | 'ai_scripture_auto_live_references'
  | 'ai_scripture_auto_live_quotes'
  | 'ai_scripture_auto_live_paraphrases'
  | 'ai_scripture_auto_live_voice_commands';

const CATEGORIES: readonly [Category, TranslationKey, TranslationKey][] = [
  ['ai_scripture_auto_live_references', 'assistant.set.references', 'assistant.set.referencesDesc'],
  ['ai_scripture_auto_live_quotes', 'assistant.set.quotes', 'assistant.set.quotesDesc'],
  ['ai_scripture_auto_live_paraphrases', 'assistant.set.paraphrases', 'assistant.set.paraphrasesDesc'],
  ['ai_scripture_auto_live_voice_commands', 'assistant.set.commands', 'assistant.set.commandsDesc'],
];

function Box({
  label,
  desc,
  checked,
  disabled,
  onChange,
}: {
  label: string;
  desc: string;
  checked: boolean;
  disabled?: boolean;
  onChange(checked: boolean): void;
}) {
  return (
    <label className="qv-assistant-box">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span>
        <span className="qv-set-label">{label}</span>
        <span className="qv-set-desc">{desc}</span>
      </span>
    </label>
  );
}

export function AiScriptureSettings({ update }: { update(settings: PresentationSettings): void }) {
  const t = useT();
  const settings = useConsoleStore((state) => state.settings);
  const audio = useProgramAudio();
  const { listening } = useAiScriptureStatus();
  const [asking, setAsking] = useState(false);
  const { refreshDevices } = audio;

  useEffect(() => {
    void refreshDevices();
  }, [refreshDevices]);

  // A computer never linked to the dashboard uploads nothing: the row says so instead
  // of promising an upload that would end in a failure notice after every session.
  const [link, setLink] = useState<TranscriptSyncLink | null>(null);
  useEffect(() => {
    let mounted = true;
    invoke('ai_transcript_sync_link')
      .then((answer) => mounted && setLink(answer))
      .catch(() => undefined);
    return () => {
      mounted = false;
    };
  }, []);
  const unlinked = link?.linked === false;
  const syncDesc = unlinked
    ? t('assistant.set.syncNotLinked')
    : link?.reason
      ? `${t('assistant.set.syncDesc')} ${link.reason}`
      : t('assistant.set.syncDesc');

  const set = (members: Partial<PresentationSettings>) => update({ ...settings, ...members });
  const autoLive = settings.ai_scripture_auto_live === true;

  return (
    <div className="qv-set-section" data-testid="section-ai-scripture">
      <header>
        <h3 className="qv-set-heading">{t('assistant.set.title')}</h3>
        <p className="qv-set-desc">{t('assistant.set.intro')}</p>
      </header>
      <section className="qv-set-block">
        <h4 className="qv-set-heading">{t('assistant.set.microphone')}</h4>
        <div className="qv-assistant-device-row">
          <select
            aria-label={t('assistant.set.microphone')}
            value={audio.device ?? ''}
            disabled={listening}
            onChange={(event) => audio.setDevice(event.target.value || null)}
          >
            <option value="">{t('assistant.set.chooseInput')}</option>
            {audio.devices.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
          <Button variant="ghost" size="sm" disabled={listening} onClick={() => void refreshDevices()}>
            {t('assistant.set.refresh')}
          </Button>
        </div>
        <p className="qv-set-desc">{t('assistant.set.microphoneNote')}</p>
      </section>
      <section className="qv-set-block">
        <h4 className="qv-set-heading">{t('assistant.set.retention')}</h4>
        <p className="qv-set-desc">{t('assistant.set.retentionIntro')}</p>
        <Box
          label={t('assistant.set.keep')}
          desc={t('assistant.set.keepDesc')}
          checked={settings.transcript_retention_enabled !== false}
          onChange={(checked) => set({ transcript_retention_enabled: checked })}
        />
        <Box
          label={t('assistant.set.sync')}
          desc={syncDesc}
          checked={!unlinked && settings.transcript_sync_enabled !== false}
          disabled={unlinked}
          onChange={(checked) => set({ transcript_sync_enabled: checked })}
        />
      </section>
      <section className={`qv-set-block${autoLive ? ' qv-assistant-autolive-on' : ''}`} data-testid="auto-live">
        <h4 className="qv-set-heading">{t('assistant.set.autoLive')}</h4>
        <p className="qv-set-desc">{t('assistant.set.autoLiveIntro')}</p>
        <Box
          label={t('assistant.set.enableAutoLive')}
          desc=""
          checked={autoLive}
          onChange={(checked) => (checked ? setAsking(true) : set({ ai_scripture_auto_live: false }))}
        />
        {CATEGORIES.map(([member, label, desc]) => (
          <Box
            key={member}
            label={t(label)}
            desc={t(desc)}
            checked={settings[member] === true}
            disabled={!autoLive}
            onChange={(checked) => set({ [member]: checked })}
          />
        ))}
        <p className="qv-set-desc">{t('assistant.set.autoLiveNote')}</p>
      </section>
      <ConfirmDialog
        open={asking}
        title={t('assistant.set.enableAutoLive')}
        description={t('assistant.set.confirm')}
        confirmLabel={t('assistant.set.enableAutoLive')}
        cancelLabel={t('dialog.cancel')}
        confirmVariant="live"
        onConfirm={() => set({ ai_scripture_auto_live: true })}
        onClose={() => setAsking(false)}
      />
    </div>
  );
}
