// The lower-third template designer: the template bar and the editor sections on
// the left, the preview on the right. It edits the store's active template and
// stores the library; the unsaved mark moves only when a save or delete went through.
import { useState } from 'react';
import { useLyricLines } from '../../live/lowerThird/useLyricLines';
import type { LtTemplate } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import { useFonts } from '../../ui/theme/useFonts';
import {
  deleteActive,
  duplicateActive,
  editTemplate,
  exportActive,
  importFile,
  makeActive,
  saveActive,
  type DesignerSay,
} from './designerActions';
import {
  Choices,
  ColorField,
  Field,
  FoldSection,
  FontField,
  NumberField,
  Slider,
  TextField,
  Toggle,
} from './DesignerControls';
import { DesignerPreview, type Backdrop } from './DesignerPreview';
import { ImagePicker } from './ImagePicker';
import {
  fileNameOf,
  memberValue,
  previewCanvas,
  previewContent,
  type MemberName,
  type PreviewKind,
} from './templateLogic';
import './ltDesigner.css';

export interface LtDesignerTabProps {
  id?: string;
  onSetToast?(text: string): void;
  onLoadMedia?(): void | Promise<void>;
}

const ROWS = ['top', 'middle', 'bottom'] as const;
const COLUMNS = ['left', 'center', 'right'] as const;
const ARROWS = ['↖', '↑', '↗', '←', '·', '→', '↙', '↓', '↘'];
const BACKDROPS: readonly Backdrop[] = ['dark', 'green', 'checkered'];
const KINDS: readonly PreviewKind[] = ['nameplate', 'lyrics', 'freetext'];

type Busy = null | 'save' | 'duplicate' | 'delete' | 'import' | 'export';

function showToast(text: string) {
  consoleStore.getState().setToast(text);
}

export default function LtDesignerTab({ onSetToast = showToast }: LtDesignerTabProps) {
  const t = useT();
  const { availableFonts } = useFonts();
  const state = useConsoleShallow((s) => ({
    template: s.ltTemplate,
    library: s.ltSavedTemplates,
    previewBg: s.ltPreviewBg,
    showPicker: s.showLtImgPicker,
    media: s.media,
    appDataDir: s.appDataDir,
    referenceHeight: s.settings.reference_output_height,
    ltName: s.ltName,
    ltTitle: s.ltTitle,
    ltFreeText: s.ltFreeText,
    ltLineIndex: s.ltLineIndex,
    ltLinesPerDisplay: s.ltLinesPerDisplay,
  }));
  const lines = useLyricLines();
  const [unsaved, setUnsaved] = useState(false);
  const [kind, setKind] = useState<PreviewKind>('nameplate');
  const [busy, setBusy] = useState<Busy>(null);
  const say: DesignerSay = { toast: onSetToast, t };
  const template = state.template;
  const v = <K extends MemberName>(name: K) => memberValue(template, name);

  const edit = (changes: Partial<LtTemplate>) => {
    editTemplate(changes);
    setUnsaved(true);
  };
  const set = (name: MemberName) => (value: unknown) => edit({ [name]: value });

  const run = async (which: Exclude<Busy, null>, action: () => Promise<boolean | void>) => {
    if (busy !== null) return;
    setBusy(which);
    try {
      if ((await action()) === true) setUnsaved(false);
    } finally {
      setBusy(null);
    }
  };

  const choose = (id: string) => {
    const found = state.library.find((entry) => entry.id === id);
    if (!found) return;
    makeActive(found);
    setUnsaved(false);
  };

  const hAlign = v('hAlign');
  const vAlign = v('vAlign');
  const bgType = v('bgType');
  const fullWidth = v('widthPct') >= 100;
  const ticker = v('scrollEnabled');
  const canvas = previewCanvas(state.referenceHeight);
  const inLibrary = state.library.some((entry) => entry.id === template.id);
  const choices = (keys: Array<[string, TranslationKey]>) => keys.map(([value, key]) => ({ value, label: t(key) }));
  const styleChoices = (withNone: boolean) =>
    choices([
      ['primary', 'ltd.style.primary'],
      ['secondary', 'ltd.style.secondary'],
      ['label', 'ltd.style.label'],
      ...(withNone ? ([['none', 'ltd.style.none']] as Array<[string, TranslationKey]>) : []),
    ]);
  const typeSet = (prefix: 'primary' | 'secondary', heading: TranslationKey, sizeRange: [number, number]) => (
    <div className="qv-ltd-group" data-testid={`lt-${prefix}`}>
      <h4 className="qv-ltd-subhead">{t(heading)}</h4>
      <FontField
        label={t('ltd.font')}
        value={String(v(`${prefix}Font`))}
        families={availableFonts}
        onChange={set(`${prefix}Font`)}
        testId={`lt-${prefix}Font`}
      />
      <Slider
        label={t('ltd.size')}
        value={v(`${prefix}Size`)}
        min={sizeRange[0]}
        max={sizeRange[1]}
        unit="px"
        onChange={set(`${prefix}Size`)}
      />
      <div className="qv-ltd-row">
        <ColorField label={t('ltd.color')} value={v(`${prefix}Color`)} onChange={set(`${prefix}Color`)} />
        <div className="qv-ltd-choices" role="group" aria-label={t(heading)}>
          {(
            [
              ['Bold', 'ltd.bold', 'ltd.boldTitle'],
              ['Italic', 'ltd.italic', 'ltd.italicTitle'],
              ['Uppercase', 'ltd.upper', 'ltd.upperTitle'],
            ] as const
          ).map(([suffix, text, title]) => {
            const member = `${prefix}${suffix}` as const;
            const on = v(member);
            return (
              <button
                key={suffix}
                type="button"
                aria-pressed={on}
                aria-label={t(title)}
                title={t(title)}
                className={on ? 'is-current' : undefined}
                data-testid={`lt-${member}`}
                onClick={() => edit({ [member]: !on })}
              >
                {t(text)}
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );

  const positionWord = (word: string) =>
    (ROWS as readonly string[]).includes(word) || (COLUMNS as readonly string[]).includes(word)
      ? t(`ltd.pos.${word}` as TranslationKey)
      : word;

  return (
    <div className="qv-ltd" data-workspace="lt-designer">
      <aside className="qv-ltd-side">
        <div className="qv-ltd-bar" data-testid="lt-template-bar">
          <div className="qv-ltd-bar-head">
            <h2>{t('ltd.template')}</h2>
            {unsaved && (
              <span className="qv-ltd-unsaved" data-testid="lt-unsaved">
                {t('ltd.unsaved')}
              </span>
            )}
          </div>
          <select
            className="qv-input"
            aria-label={t('ltd.chooser')}
            value={template.id}
            data-testid="lt-template-chooser"
            onChange={(event) => choose(event.target.value)}
          >
            {!inLibrary && <option value={template.id}>{String(template.name ?? '')}</option>}
            {state.library.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {String(entry.name ?? '')}
              </option>
            ))}
          </select>
          <TextField
            label={t('ltd.name')}
            value={typeof template.name === 'string' ? template.name : ''}
            onChange={(name) => edit({ name })}
            testId="lt-template-name"
          />
          <div className="qv-ltd-bar-actions">
            <Button
              size="sm"
              variant={unsaved ? 'primary' : 'ghost'}
              icon="save"
              title={t(unsaved ? 'ltd.saveChangesTitle' : 'ltd.saveTitle')}
              loading={busy === 'save'}
              disabled={busy !== null}
              data-testid="lt-save"
              onClick={() => void run('save', () => saveActive(say))}
            >
              {t(unsaved ? 'ltd.saveChanges' : 'ltd.save')}
            </Button>
            <Button
              size="sm"
              variant="ghost"
              loading={busy === 'duplicate'}
              disabled={busy !== null}
              data-testid="lt-duplicate"
              onClick={() => void run('duplicate', () => duplicateActive(say))}
            >
              {t('ltd.duplicate')}
            </Button>
            <Button
              size="sm"
              variant="ghost"
              icon="upload"
              loading={busy === 'export'}
              disabled={busy !== null}
              data-testid="lt-export"
              onClick={() => void run('export', () => exportActive(say))}
            >
              {t('ltd.export')}
            </Button>
            <Button
              size="sm"
              variant="ghost"
              loading={busy === 'import'}
              disabled={busy !== null}
              data-testid="lt-import"
              onClick={() => void run('import', () => importFile(say))}
            >
              {t('ltd.import')}
            </Button>
            <Button
              size="sm"
              variant="live-outline"
              icon="close"
              loading={busy === 'delete'}
              disabled={busy !== null}
              data-testid="lt-delete"
              onClick={() => void run('delete', () => deleteActive(say))}
            >
              {t('ltd.delete')}
            </Button>
          </div>
          {unsaved && (
            <p className="qv-ltd-hint">
              {t('ltd.hintBefore')}
              <strong>{t('ltd.save')}</strong>
              {t('ltd.hintAfter')}
            </p>
          )}
        </div>

        <div className="qv-ltd-sections slim-scroll">
          <FoldSection title={t('ltd.sec.layout')} testId="lt-sec-layout">
            <Field label={t('ltd.position')}>
              <div className="qv-ltd-grid" role="group" aria-label={t('ltd.position')} data-testid="lt-position">
                {ROWS.map((row, r) =>
                  COLUMNS.map((column, c) => {
                    const chosen = vAlign === row && hAlign === column;
                    const title = `${t(`ltd.pos.${row}`)} ${t(`ltd.pos.${column}`)}`;
                    return (
                      <button
                        key={`${row}-${column}`}
                        type="button"
                        title={title}
                        aria-label={title}
                        aria-pressed={chosen}
                        className={chosen ? 'is-current' : undefined}
                        data-cell={`${row}-${column}`}
                        onClick={() => edit({ vAlign: row, hAlign: column })}
                      >
                        {ARROWS[r * 3 + c]}
                      </button>
                    );
                  }),
                )}
              </div>
            </Field>
            <p className="qv-ltd-note" data-testid="lt-active-position">
              {t('ltd.active')}
              {positionWord(String(vAlign))} {positionWord(String(hAlign))}
            </p>
            <p className="qv-ltd-note">{t('ltd.offsetNote')}</p>
            <Slider
              label={t('ltd.width')}
              value={v('widthPct')}
              min={10}
              max={100}
              unit="%"
              onChange={set('widthPct')}
              testId="lt-widthPct"
            />
            <Slider
              label={t('ltd.offsetX')}
              value={v('offsetX')}
              min={-960}
              max={960}
              unit="px"
              onChange={set('offsetX')}
            />
            <Slider
              label={t('ltd.offsetY')}
              value={v('offsetY')}
              min={-540}
              max={540}
              unit="px"
              onChange={set('offsetY')}
            />
            <Slider
              label={t('ltd.padX')}
              value={v('paddingX')}
              min={0}
              max={120}
              unit="px"
              onChange={set('paddingX')}
            />
            <Slider label={t('ltd.padY')} value={v('paddingY')} min={0} max={80} unit="px" onChange={set('paddingY')} />
            <Slider
              label={t('ltd.radius')}
              value={v('borderRadius')}
              min={0}
              max={100}
              unit="px"
              onChange={set('borderRadius')}
            />
            <Field label={t('ltd.fullWidth')}>
              <Button
                size="xs"
                variant={fullWidth ? 'primary' : 'ghost'}
                aria-pressed={fullWidth}
                data-testid="lt-full-width"
                onClick={() => edit({ widthPct: 100, borderRadius: 0, hAlign: 'center', offsetX: 0 })}
              >
                {t('ltd.apply')}
              </Button>
            </Field>
          </FoldSection>

          <FoldSection title={t('ltd.sec.background')} testId="lt-sec-background">
            <Choices
              label={t('ltd.fill')}
              current={String(bgType)}
              onChoose={set('bgType')}
              testId="lt-bgType"
              choices={choices([
                ['solid', 'ltd.fill.solid'],
                ['gradient', 'ltd.fill.gradient'],
                ['image', 'ltd.fill.image'],
                ['transparent', 'ltd.fill.none'],
              ])}
            />
            {bgType === 'solid' && (
              <ColorField label={t('ltd.color')} value={v('bgColor')} onChange={set('bgColor')} testId="lt-bgColor" />
            )}
            {bgType === 'gradient' && (
              <>
                <ColorField label={t('ltd.from')} value={v('bgColor')} onChange={set('bgColor')} />
                <ColorField label={t('ltd.to')} value={v('bgGradientEnd')} onChange={set('bgGradientEnd')} />
              </>
            )}
            {bgType === 'image' && (
              <Button
                size="sm"
                variant="ghost"
                icon="image"
                data-testid="lt-choose-image"
                onClick={() => consoleStore.getState().setLtImagePickerOpen(true)}
              >
                {v('bgImagePath') ? fileNameOf(v('bgImagePath')) : t('ltd.chooseImage')}
              </Button>
            )}
            <Slider
              label={t('ltd.opacity')}
              value={v('bgOpacity')}
              min={0}
              max={100}
              unit="%"
              onChange={set('bgOpacity')}
            />
            <Toggle label={t('ltd.glassBlur')} checked={v('bgBlur')} onChange={set('bgBlur')} testId="lt-bgBlur" />
            {v('bgBlur') && (
              <Slider
                label={t('ltd.blurAmt')}
                value={v('bgBlurAmount')}
                min={0}
                max={40}
                unit="px"
                onChange={set('bgBlurAmount')}
              />
            )}
            <Toggle
              label={t('ltd.boxShadow')}
              checked={v('boxShadow')}
              onChange={set('boxShadow')}
              testId="lt-boxShadow"
            />
            {v('boxShadow') && (
              <>
                <ColorField label={t('ltd.shadowColor')} value={v('boxShadowColor')} onChange={set('boxShadowColor')} />
                <Slider
                  label={t('ltd.shadowBlur')}
                  value={v('boxShadowBlur')}
                  min={0}
                  max={100}
                  unit="px"
                  onChange={set('boxShadowBlur')}
                />
              </>
            )}
          </FoldSection>

          <FoldSection title={t('ltd.sec.borders')} testId="lt-sec-borders">
            <Toggle
              label={t('ltd.accentBar')}
              checked={v('accentEnabled')}
              onChange={set('accentEnabled')}
              testId="lt-accentEnabled"
            />
            {v('accentEnabled') && (
              <>
                <Choices
                  label={t('ltd.side')}
                  current={String(v('accentSide'))}
                  onChoose={set('accentSide')}
                  testId="lt-accentSide"
                  choices={(
                    [
                      ['left', 'ltd.side.l', 'ltd.pos.left'],
                      ['right', 'ltd.side.r', 'ltd.pos.right'],
                      ['top', 'ltd.side.t', 'ltd.pos.top'],
                      ['bottom', 'ltd.side.b', 'ltd.pos.bottom'],
                    ] as const
                  ).map(([value, label, title]) => ({ value, label: t(label), title: t(title) }))}
                />
                <ColorField label={t('ltd.color')} value={v('accentColor')} onChange={set('accentColor')} />
                <Slider
                  label={t('ltd.width')}
                  value={v('accentWidth')}
                  min={1}
                  max={40}
                  unit="px"
                  onChange={set('accentWidth')}
                />
              </>
            )}
            <Toggle
              label={t('ltd.fullBorder')}
              checked={v('borderEnabled')}
              onChange={set('borderEnabled')}
              testId="lt-borderEnabled"
            />
            {v('borderEnabled') && (
              <>
                <ColorField label={t('ltd.color')} value={v('borderColor')} onChange={set('borderColor')} />
                <Slider
                  label={t('ltd.width')}
                  value={v('borderWidth')}
                  min={1}
                  max={20}
                  unit="px"
                  onChange={set('borderWidth')}
                />
              </>
            )}
          </FoldSection>

          <FoldSection title={t('ltd.sec.typography')} testId="lt-sec-typography">
            {typeSet('primary', 'ltd.primary', [12, 120])}
            {typeSet('secondary', 'ltd.secondary', [10, 80])}
            <Toggle
              label={t('ltd.textShadow')}
              checked={v('textShadow')}
              onChange={set('textShadow')}
              testId="lt-textShadow"
            />
            {v('textShadow') && (
              <>
                <ColorField
                  label={t('ltd.color')}
                  value={v('textShadowColor')}
                  onChange={set('textShadowColor')}
                  testId="lt-textShadowColor"
                />
                <Slider
                  label={t('ltd.blur')}
                  value={v('textShadowBlur')}
                  min={0}
                  max={20}
                  unit="px"
                  onChange={set('textShadowBlur')}
                />
              </>
            )}
            <Toggle
              label={t('ltd.textOutline')}
              checked={v('textOutline')}
              onChange={set('textOutline')}
              testId="lt-textOutline"
            />
            {v('textOutline') && (
              <>
                <ColorField label={t('ltd.color')} value={v('textOutlineColor')} onChange={set('textOutlineColor')} />
                <Slider
                  label={t('ltd.width')}
                  value={v('textOutlineWidth')}
                  min={0.1}
                  max={5}
                  step={0.1}
                  unit="px"
                  onChange={set('textOutlineWidth')}
                  testId="lt-textOutlineWidth"
                />
              </>
            )}
            <NumberField
              label={t('ltd.maxLines')}
              value={v('maxLines')}
              min={0}
              max={10}
              onChange={set('maxLines')}
              testId="lt-maxLines"
            />
            <div className="qv-ltd-group">
              <h4 className="qv-ltd-subhead">{t('ltd.songLabel')}</h4>
              <Toggle
                label={t('ltd.showLabel')}
                checked={v('labelVisible')}
                onChange={set('labelVisible')}
                testId="lt-labelVisible"
              />
              {v('labelVisible') && (
                <>
                  <Slider
                    label={t('ltd.size')}
                    value={v('labelSize')}
                    min={8}
                    max={60}
                    unit="px"
                    onChange={set('labelSize')}
                  />
                  <ColorField label={t('ltd.color')} value={v('labelColor')} onChange={set('labelColor')} />
                  <Toggle label={t('ltd.uppercase')} checked={v('labelUppercase')} onChange={set('labelUppercase')} />
                </>
              )}
            </div>
            <div className="qv-ltd-group">
              <h4 className="qv-ltd-subhead">{t('ltd.contentStyles')}</h4>
              <p className="qv-ltd-note">{t('ltd.contentStylesNote')}</p>
              <Field label={t('ltd.headline')}>
                <Choices
                  label={t('ltd.headline')}
                  current={String(v('nameStyle'))}
                  onChoose={set('nameStyle')}
                  choices={styleChoices(false)}
                  testId="lt-nameStyle"
                />
              </Field>
              <Field label={t('ltd.subline')}>
                <Choices
                  label={t('ltd.subline')}
                  current={String(v('titleStyle'))}
                  onChoose={set('titleStyle')}
                  choices={styleChoices(true)}
                  testId="lt-titleStyle"
                />
              </Field>
              <Field label={t('ltd.label')}>
                <Choices
                  label={t('ltd.label')}
                  current={String(v('labelStyle'))}
                  onChoose={set('labelStyle')}
                  choices={styleChoices(true)}
                  testId="lt-labelStyle"
                />
              </Field>
            </div>
          </FoldSection>

          <FoldSection title={t('ltd.sec.motion')} initiallyOpen={false} testId="lt-sec-motion">
            <Field label={t('ltd.layout')}>
              <Choices
                label={t('ltd.layout')}
                current={String(v('variant'))}
                onChoose={set('variant')}
                testId="lt-variant"
                choices={choices([
                  ['classic', 'ltd.variant.classic'],
                  ['modern', 'ltd.variant.modern'],
                  ['banner', 'ltd.variant.banner'],
                  ['plaque', 'ltd.variant.plaque'],
                ])}
              />
            </Field>
            <p className="qv-ltd-note">{t('ltd.layoutNote')}</p>
            <Field label={t('ltd.fallbackAnim')}>
              <Choices
                label={t('ltd.fallbackAnim')}
                current={String(v('animation'))}
                onChoose={set('animation')}
                choices={choices([
                  ['slide-up', 'ltd.anim.up'],
                  ['slide-left', 'ltd.anim.left'],
                  ['fade', 'ltd.anim.fade'],
                  ['none', 'ltd.anim.none'],
                ])}
              />
            </Field>
            <Field label={t('ltd.entry')}>
              <Choices
                label={t('ltd.entry')}
                current={String(v('entryAnimation') || 'none')}
                onChoose={set('entryAnimation')}
                testId="lt-entryAnimation"
                choices={choices([
                  ['slide-up', 'ltd.anim.up'],
                  ['slide-left', 'ltd.anim.left'],
                  ['slide-right', 'ltd.anim.right'],
                  ['fade', 'ltd.anim.fade'],
                  ['blur-in', 'ltd.anim.blur'],
                  ['none', 'ltd.anim.none'],
                ])}
              />
            </Field>
            <Field label={t('ltd.exit')}>
              <Choices
                label={t('ltd.exit')}
                current={String(v('exitAnimation') || 'none')}
                onChoose={set('exitAnimation')}
                choices={choices([
                  ['slide-up', 'ltd.anim.up'],
                  ['slide-left', 'ltd.anim.left'],
                  ['slide-right', 'ltd.anim.right'],
                  ['fade', 'ltd.anim.fade'],
                  ['blur-out', 'ltd.anim.out'],
                  ['none', 'ltd.anim.none'],
                ])}
              />
            </Field>
            <Slider
              label={t('ltd.enter')}
              value={v('animationDuration')}
              min={0.1}
              max={3}
              step={0.1}
              unit="s"
              onChange={set('animationDuration')}
            />
            <Slider
              label={t('ltd.exit')}
              value={v('exitDuration')}
              min={0.1}
              max={3}
              step={0.1}
              unit="s"
              onChange={set('exitDuration')}
            />
            {!ticker && (
              <Slider
                label={t('ltd.autoHide')}
                value={v('autoHideSeconds')}
                min={0}
                max={60}
                unit="s"
                onChange={set('autoHideSeconds')}
                testId="lt-autoHide"
              />
            )}
            {v('variant') === 'banner' && (
              <TextField
                label={t('ltd.badgeText')}
                value={String(v('bannerBadgeText'))}
                placeholder="LIVE"
                onChange={set('bannerBadgeText')}
                testId="lt-badgeText"
              />
            )}
            <Toggle
              label={t('ltd.ticker')}
              checked={ticker}
              onChange={set('scrollEnabled')}
              testId="lt-scrollEnabled"
            />
            {ticker && (
              <>
                <Field label={t('ltd.direction')}>
                  <Choices
                    label={t('ltd.direction')}
                    current={String(v('scrollDirection'))}
                    onChoose={set('scrollDirection')}
                    choices={[
                      { value: 'rtl', label: 'RTL' },
                      { value: 'ltr', label: 'LTR' },
                    ]}
                  />
                </Field>
                <Slider
                  label={t('ltd.speed')}
                  value={v('scrollSpeed')}
                  min={1}
                  max={10}
                  onChange={set('scrollSpeed')}
                />
                <TextField
                  label={t('ltd.separator')}
                  value={String(v('scrollSeparator'))}
                  onChange={set('scrollSeparator')}
                />
                <NumberField
                  label={t('ltd.cycles')}
                  value={v('scrollCount')}
                  min={0}
                  max={100}
                  onChange={set('scrollCount')}
                />
                <Slider
                  label={t('ltd.autoHide')}
                  value={v('autoHideSeconds')}
                  min={0}
                  max={120}
                  unit="s"
                  onChange={set('autoHideSeconds')}
                  testId="lt-autoHide"
                />
              </>
            )}
          </FoldSection>
        </div>
      </aside>

      <section className="qv-ltd-preview" aria-labelledby="qv-ltd-preview-title">
        <header className="qv-ltd-preview-head">
          <div>
            <h2 id="qv-ltd-preview-title">{t('ltd.preview')}</h2>
            <p data-testid="lt-canvas-size">{t('ltd.safeCanvas', { w: canvas.width, h: canvas.height })}</p>
          </div>
          <Choices
            label={t('ltd.content')}
            current={kind}
            onChoose={(value) => setKind(value as PreviewKind)}
            testId="lt-preview-kind"
            choices={KINDS.map((value) => ({ value, label: t(`ltd.kind.${value}` as TranslationKey) }))}
          />
          <Choices
            label={t('ltd.backdrop')}
            current={state.previewBg}
            onChoose={(value) => consoleStore.getState().setLtPreviewBg(value)}
            testId="lt-preview-bg"
            choices={BACKDROPS.map((value) => ({ value, label: t(`ltd.bg.${value}` as TranslationKey) }))}
          />
        </header>
        <div className="qv-ltd-stage">
          <DesignerPreview
            data={previewContent(kind, { ...state, lines })}
            template={template}
            height={canvas.height}
            appDataDir={state.appDataDir}
            backdrop={
              (BACKDROPS as readonly string[]).includes(state.previewBg) ? (state.previewBg as Backdrop) : 'dark'
            }
          />
        </div>
      </section>

      <ImagePicker
        open={state.showPicker}
        media={state.media}
        appDataDir={state.appDataDir}
        onPick={(path) => {
          edit({ bgImagePath: path });
          consoleStore.getState().setLtImagePickerOpen(false);
        }}
        onClose={() => consoleStore.getState().setLtImagePickerOpen(false)}
      />
    </div>
  );
}
