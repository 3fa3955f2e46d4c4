// Four steps for a first-time operator, until finished or skipped once.
import { useRef, useState } from 'react';
import { PREF_KEYS, readPref, writePref } from '../store/prefs';
import { Button, IconButton } from '../ui/components/Button';
import { Icon, type IconName } from '../ui/components/icons';
import { DIALOG_LAYER } from '../ui/dialogs/dialogStack';
import { useFocusTrap } from '../ui/dialogs/useFocusTrap';
import type { TranslationKey } from '../ui/i18n/en';
import { useT } from '../ui/i18n/LocaleProvider';

const STEPS: Array<{ icon: IconName; title: TranslationKey; text: TranslationKey }> = [
  { icon: 'spark', title: 'onboarding.step1.title', text: 'onboarding.step1.text' },
  { icon: 'monitor', title: 'onboarding.step2.title', text: 'onboarding.step2.text' },
  { icon: 'radio', title: 'onboarding.step3.title', text: 'onboarding.step3.text' },
  { icon: 'save', title: 'onboarding.step4.title', text: 'onboarding.step4.text' },
];

/** Shown while the flag is not "done"; never when the storage cannot be read. */
export function onboardingWanted(): boolean {
  const stored = readPref(PREF_KEYS.onboarding);
  return stored !== undefined && stored !== 'done';
}

export function OnboardingDialog() {
  const t = useT();
  const [open, setOpen] = useState(onboardingWanted);
  const [step, setStep] = useState(0);
  const panel = useRef<HTMLDivElement>(null);
  const finish = () => {
    writePref(PREF_KEYS.onboarding, 'done');
    setOpen(false);
  };
  useFocusTrap(panel, open, finish, DIALOG_LAYER.onboarding);
  if (!open) return null;
  const current = STEPS[step];
  const last = step === STEPS.length - 1;
  return (
    <div className="qv-backdrop layer-onboarding">
      <div
        ref={panel}
        className="qv-dialog qv-onboarding"
        role="dialog"
        aria-modal="true"
        aria-label={t('onboarding.name')}
        tabIndex={-1}
      >
        <header className="qv-dialog-header">
          <span className="control-label qv-onboarding-step">{t('onboarding.header', { step: step + 1 })}</span>
          <IconButton icon="close" label={t('onboarding.skip')} onClick={finish} />
        </header>
        <div className="qv-dialog-body qv-onboarding-body">
          <span className="qv-onboarding-icon" aria-hidden="true">
            <Icon name={current.icon} size={32} />
          </span>
          <h2 className="qv-onboarding-title">{t(current.title)}</h2>
          <p className="qv-onboarding-text">{t(current.text)}</p>
          <div className="qv-dots" aria-hidden="true">
            {STEPS.map((_, index) => (
              <span key={index} className={`qv-dot${index === step ? ' is-current' : ''}`} />
            ))}
          </div>
        </div>
        <footer className="qv-dialog-footer">
          <Button variant="ghost" disabled={step === 0} onClick={() => setStep(step - 1)}>
            {t('onboarding.back')}
          </Button>
          {last ? (
            <Button variant="primary" onClick={finish}>
              {t('onboarding.start')}
            </Button>
          ) : (
            <Button variant="primary" onClick={() => setStep(step + 1)}>
              {t('onboarding.next')}
            </Button>
          )}
        </footer>
      </div>
    </div>
  );
}
