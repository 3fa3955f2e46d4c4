// The lower-third template designer: the template bar and the editor sections on
// the left, the preview on the right. It edits the store's active template and
// stores the library; the unsaved mark moves only when a save or delete went through.
import { useState } from 'react';
import { useLyricLines } from '../../live/lowerThird/useLyricLines';
import type { LtTemplate } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import { useFonts } from '../../ui/theme/useFonts';
import { editTemplate, makeActive, type DesignerSay } from './designerActions';
import { Choices } from './DesignerControls';
import { DesignerSections, type FieldContext } from './designerFields';
import { DesignerPreview, type Backdrop } from './DesignerPreview';
import { MediaPickerModal } from '../media/MediaPickerModal';
import { uploadMedia } from '../media/mediaActions';
import { TemplateBar, type Busy } from './TemplateBar';
import { memberValue, previewCanvas, previewContent, type PreviewKind } from './templateLogic';
import './ltDesigner.css';

export interface LtDesignerTabProps {
  id?: string;
  onSetToast?(text: string): void;
  onLoadMedia?(): void | Promise<void>;
}

const BACKDROPS: readonly Backdrop[] = ['dark', 'green', 'checkered'];
const KINDS: readonly PreviewKind[] = ['nameplate', 'lyrics', 'freetext'];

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

  const edit = (changes: Partial<LtTemplate>) => {
    editTemplate(changes);
    setUnsaved(true);
  };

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

  const canvas = previewCanvas(state.referenceHeight);
  const context: FieldContext = {
    t,
    v: (name) => memberValue(template, name),
    edit,
    fonts: availableFonts,
    openImagePicker: () => consoleStore.getState().setLtImagePickerOpen(true),
  };

  return (
    <div className="qv-ltd" data-workspace="lt-designer">
      <aside className="qv-ltd-side">
        <TemplateBar
          template={template}
          library={state.library}
          unsaved={unsaved}
          busy={busy}
          say={say}
          choose={choose}
          edit={edit}
          run={(which, action) => void run(which, action)}
        />
        <div className="qv-ltd-sections slim-scroll">
          <DesignerSections context={context} />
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

      {state.showPicker && (
        <MediaPickerModal
          media={state.media}
          mode="image"
          onChoose={(path) => edit({ bgImagePath: path })}
          onClose={() => consoleStore.getState().setLtImagePickerOpen(false)}
          onUpload={() => uploadMedia({ importing: t('media.importing'), added: t('media.added') })}
        />
      )}
    </div>
  );
}
