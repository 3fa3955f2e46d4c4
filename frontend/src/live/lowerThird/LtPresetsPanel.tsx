// Saved lower-third presets: a named piece of content bound to a template, shown
// with one press. The list is the back end's answer after every change.
import { useEffect, useState } from 'react';
import type { LowerThirdData, LtPreset } from '../../generated/contract';
import { asJson, invoke, messageOf, type LtTemplate } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { useT } from '../../ui/i18n/LocaleProvider';
import { hideLowerThird } from './ltActions';

type Kind = LowerThirdData['kind'];

export interface LtPresetsPanelProps {
  activeTemplate: LtTemplate;
  library: LtTemplate[];
  setActiveTemplate: (template: LtTemplate) => void;
  toast: (text: string) => void;
}

const BADGES: Record<Kind, string> = { Nameplate: 'NP', Lyrics: 'LY', FreeText: 'FT' };

/** The one-line summary of a preset's content, cut after 35 characters. */
export function presetSummary(data: LowerThirdData): string {
  const full =
    data.kind === 'Nameplate'
      ? data.data.name
      : data.kind === 'Lyrics'
        ? data.data.section_label
          ? `${data.data.section_label}: ${data.data.line1}`
          : data.data.line1
        : data.data.text;
  return full.length > 35 ? `${full.slice(0, 35)}…` : full;
}

export interface PresetForm {
  kind: Kind;
  label: string;
  name: string;
  title: string;
  line1: string;
  line2: string;
  section: string;
  text: string;
}

const EMPTY_FORM: Omit<PresetForm, 'kind'> = {
  label: '',
  name: '',
  title: '',
  line1: '',
  line2: '',
  section: '',
  text: '',
};

/** The content of the form, trimmed, optional members left out when empty; null
 *  while the label or the kind's required field is empty. */
export function presetContentOf(form: PresetForm): LowerThirdData | null {
  if (form.label.trim() === '') return null;
  const optional = (value: string) => (value.trim() === '' ? null : value.trim());
  switch (form.kind) {
    case 'Nameplate':
      return form.name.trim()
        ? { kind: 'Nameplate', data: { name: form.name.trim(), title: optional(form.title) } }
        : null;
    case 'Lyrics':
      return form.line1.trim()
        ? {
            kind: 'Lyrics',
            data: { line1: form.line1.trim(), line2: optional(form.line2), section_label: optional(form.section) },
          }
        : null;
    case 'FreeText':
      return form.text.trim() ? { kind: 'FreeText', data: { text: form.text.trim() } } : null;
  }
}

/** Whether a preset is the lower third on air (contents compared as JSON text). */
export function isLivePreset(preset: LtPreset, visible: boolean, current: unknown): boolean {
  if (!visible || current === null || typeof current !== 'object') return false;
  return JSON.stringify((current as { data?: unknown }).data) === JSON.stringify(preset.data);
}

export function LtPresetsPanel({ activeTemplate, library, setActiveTemplate, toast }: LtPresetsPanelProps) {
  const t = useT();
  const { visible, current } = useConsoleShallow((s) => ({ visible: s.ltVisible, current: s.currentLowerThird }));
  const [presets, setPresets] = useState<LtPreset[]>([]);
  const [open, setOpen] = useState(true);
  const [formOpen, setFormOpen] = useState(false);
  const [form, setForm] = useState<PresetForm>({ kind: 'Nameplate', ...EMPTY_FORM });
  const [templateId, setTemplateId] = useState(activeTemplate.id);
  const report = (prefix: string, error: unknown) =>
    consoleStore.getState().setBackendError(`${prefix}${messageOf(error)}`);

  useEffect(() => {
    let alive = true;
    invoke('list_lt_presets')
      .then((list) => alive && setPresets(list))
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, []);

  // The form's template follows the active one, and starts from it each time it opens or closes.
  useEffect(() => setTemplateId(activeTemplate.id), [activeTemplate.id, formOpen]);

  async function show(preset: LtPreset) {
    let template = activeTemplate;
    if (preset.template_id && preset.template_id !== activeTemplate.id) {
      const bound = library.find((candidate) => candidate.id === preset.template_id);
      if (bound) {
        setActiveTemplate(bound);
        template = bound;
      }
    }
    try {
      await invoke('show_lt_preset', { id: preset.id, template: asJson(template) });
      toast(t('ltp.showing', { label: preset.label }));
    } catch (error) {
      report('Preset failed: ', error);
    }
  }

  async function remove(preset: LtPreset) {
    try {
      setPresets(await invoke('delete_lt_preset', { id: preset.id }));
      toast(t('ltp.deleted'));
    } catch (error) {
      report('Delete preset failed: ', error);
    }
  }

  const closeForm = () => {
    setForm({ kind: 'Nameplate', ...EMPTY_FORM });
    setFormOpen(false);
  };

  const content = presetContentOf(form);
  async function save() {
    if (!content) return;
    const preset: LtPreset = {
      id: `preset-${Date.now()}`,
      label: form.label.trim(),
      template_id: templateId,
      data: content,
    };
    try {
      setPresets(await invoke('save_lt_preset', { preset }));
      closeForm();
      toast(t('ltp.saved'));
    } catch (error) {
      report('Save preset failed: ', error);
    }
  }

  const field = (key: keyof Omit<PresetForm, 'kind'>, placeholder: string, area = false) =>
    area ? (
      <textarea
        className="qv-input lt-textarea"
        aria-label={placeholder}
        placeholder={placeholder}
        value={form[key]}
        onChange={(event) => setForm({ ...form, [key]: event.target.value })}
      />
    ) : (
      <input
        className="qv-input"
        aria-label={placeholder}
        placeholder={placeholder}
        value={form[key]}
        onChange={(event) => setForm({ ...form, [key]: event.target.value })}
      />
    );

  return (
    <section className="lt-presets" data-testid="lt-presets">
      <button type="button" className="lt-fold" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="lt-label">
          {t('ltp.title')}
          {presets.length > 0 ? ` (${presets.length})` : ''}
        </span>
        <span aria-hidden>{open ? '▲' : '▼'}</span>
      </button>
      {open ? (
        <>
          {presets.length === 0 ? <p className="lt-muted">{t('ltp.empty')}</p> : null}
          <ul className="lt-preset-list">
            {presets.map((preset) => {
              const live = isLivePreset(preset, visible, current);
              return (
                <li key={preset.id} className={`lt-preset${live ? ' is-live' : ''}`} data-testid="lt-preset">
                  <span className="lt-badge-kind">{BADGES[preset.data.kind] ?? '?'}</span>
                  <span className="lt-preset-text">
                    <span className="lt-preset-label">{preset.label}</span>
                    <span className="lt-muted">{presetSummary(preset.data)}</span>
                  </span>
                  <Button
                    size="xs"
                    variant={live ? 'live' : 'live-outline'}
                    onClick={() => void (live ? hideLowerThird() : show(preset))}
                  >
                    {live ? t('ltp.hide') : t('ltp.show')}
                  </Button>
                  <button
                    type="button"
                    className="lt-delete"
                    aria-label={t('ltp.delete')}
                    title={t('ltp.delete')}
                    onClick={() => void remove(preset)}
                  >
                    ✕
                  </button>
                </li>
              );
            })}
          </ul>
          {formOpen ? (
            <div className="lt-preset-form" data-testid="lt-preset-form">
              <div className="lt-label">{t('ltp.newTitle')}</div>
              <div className="lt-modes" role="group">
                {(
                  [
                    ['Nameplate', 'lt.mode.nameplate'],
                    ['Lyrics', 'lt.mode.lyrics'],
                    ['FreeText', 'lt.mode.freetext'],
                  ] as const
                ).map(([kind, key]) => (
                  <button
                    key={kind}
                    type="button"
                    className={`lt-toggle${form.kind === kind ? ' is-on' : ''}`}
                    aria-pressed={form.kind === kind}
                    onClick={() => setForm({ ...form, kind })}
                  >
                    {t(key)}
                  </button>
                ))}
              </div>
              <label className="lt-field">
                <span className="lt-label">{t('ltp.label')}</span>
                <input
                  className="qv-input"
                  placeholder={t('ltp.labelPlaceholder')}
                  value={form.label}
                  onChange={(event) => setForm({ ...form, label: event.target.value })}
                />
              </label>
              <label className="lt-field">
                <span className="lt-label">{t('ltp.template')}</span>
                <select className="qv-input" value={templateId} onChange={(event) => setTemplateId(event.target.value)}>
                  {library.some((candidate) => candidate.id === templateId) ? null : (
                    <option value={templateId}>{activeTemplate.name}</option>
                  )}
                  {library.map((candidate) => (
                    <option key={candidate.id} value={candidate.id}>
                      {candidate.name}
                    </option>
                  ))}
                </select>
              </label>
              <div className="lt-field">
                <span className="lt-label">{t('ltp.content')}</span>
                {form.kind === 'Nameplate' ? (
                  <>
                    {field('name', t('ltp.name'))}
                    {field('title', t('lt.title'))}
                  </>
                ) : form.kind === 'Lyrics' ? (
                  <>
                    {field('line1', t('ltp.line1'))}
                    {field('line2', t('ltp.line2'))}
                    {field('section', t('ltp.section'))}
                  </>
                ) : (
                  field('text', t('ltp.text'), true)
                )}
              </div>
              <div className="lt-row">
                <Button size="sm" disabled={!content} onClick={() => void save()}>
                  {t('ltp.save')}
                </Button>
                <Button size="sm" variant="ghost" onClick={closeForm}>
                  {t('ltp.cancel')}
                </Button>
              </div>
            </div>
          ) : (
            <Button size="sm" variant="ghost" onClick={() => setFormOpen(true)}>
              {t('ltp.new')}
            </Button>
          )}
        </>
      ) : null}
    </section>
  );
}
