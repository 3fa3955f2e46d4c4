// The slide editor: full screen over the console, on its own copy of one deck. The
// header (close, save chip, name, undo and redo, preview, stage and plan, Save &
// Close), the slide strip, the canvas with its tools and the inspector. Its keys
// are a keyboard scope above the console's, so nothing here takes anything live.
import { useEffect, useRef, useState } from 'react';
import type { CustomPresentation, DisplayItem, SlideElement, Verse } from '../generated/contract';
import { buildCustomSlideItem } from '../slides/customSlideItem';
import { createImageElement, createShapeElement, createTextElement, createVideoElement } from '../slides/elements';
import { createSlideLayout } from '../slides/layouts';
import { invoke, messageOf } from '../store/backend';
import { consoleStore, useConsoleShallow, useConsoleStore } from '../store/consoleStore';
import { Button, IconButton } from '../ui/components/Button';
import { Modal } from '../ui/dialogs/Modal';
import { isAnyDialogOpen } from '../ui/dialogs/dialogStack';
import { useT } from '../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../ui/i18n/en';
import { matchKey } from '../shell/keyTable';
import { focusedControlOwnsKey } from '../shell/focusedControl';
import { useKeyboardScope } from '../shell/keyboardScopes';
import { SlideView } from '../views/audience/SlideView';
import { useFonts } from '../ui/theme/useFonts';
import { InsertScriptureDialog } from '../workspaces/bible/InsertScriptureDialog';
import { MediaPickerModal } from '../workspaces/media/MediaPickerModal';
import { IMAGE_EXTENSIONS, VIDEO_EXTENSIONS } from '../workspaces/media/mediaActions';
import { invokeShell } from '../store/backend';
import { toLibraryRelativePath } from '../store/paths';
import { EditorCanvas } from './EditorCanvas';
import { EditorInspector } from './EditorInspector';
import { SelectionToolbar } from './SelectionToolbar';
import { SlideStrip } from './SlideStrip';
import { Rehearsal } from './Rehearsal';
import { AiMenu } from './ai/AiMenu';
import { matchEditorKey, runEditorAction, typeIntoSelection } from './editorActions';
import { EditorContext, useEditor, useEditorShallow, useEditorStore } from './editorContext';
import {
  createEditorStore,
  GRID_SIZES,
  shownSlide,
  ZOOM_MAX,
  ZOOM_MIN,
  type EditorStore,
  type GridSize,
} from './editorStore';
import { placeMedia, verseElementContent } from './elementOps';
import { exportDeck, importDeck } from './deckFileActions';
import { deckRecord, openDeck } from './upgrade';
import { DeckToolButtons } from './decktools/DeckToolButtons';
import { Outline } from './decktools/Outline';
import { TemplateGallery } from './decktools/TemplateGallery';
import { loadSlideTemplates, FROM_TEMPLATE } from './decktools/templates';
import '../views/audience/frame.css';
import './editor.css';

export interface SlideEditorProps {
  deck: CustomPresentation;
  /** The console's stage action; answers false when it did not stage. */
  onStage(item: DisplayItem): Promise<boolean>;
  onAddToPlan?(item: DisplayItem): void;
  onClose(saved: boolean): void;
}

export const EDITOR_KEY_PRIORITY = 20;
const INSPECTOR_MIN_WIDTH = 1280;
const LAYOUT_KEYS = ['title', 'content', 'quote', 'imageCaption', 'announcement', 'scripture', 'blank'] as const;
const SHAPES = ['rect', 'rounded', 'circle', 'line', 'triangle'] as const;
const FILE_MENU: ReadonlyArray<[TranslationKey, (store: EditorStore, title: string) => Promise<void>]> = [
  ['editor.import', importDeck],
  ['editor.export', exportDeck],
];

const isTextTarget = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.isContentEditable ||
    target.matches('input, textarea, select') ||
    target.closest('[contenteditable="true"]') !== null);

/** The editor's key handling: its own table first; the console's keys never act behind it. */
function editorKeyHandler(store: EditorStore, event: KeyboardEvent): void {
  if (isTextTarget(event.target) || focusedControlOwnsKey(event)) {
    // Typing stays with the field; a console shortcut typed there goes nowhere.
    if (!event.defaultPrevented && (event.ctrlKey || event.metaKey || /^F\d+$/.test(event.key)) && matchKey(event))
      event.preventDefault();
    return;
  }
  const row = matchEditorKey(event, store.getState().stripFocused);
  const inCanvas = event.target instanceof Element && event.target.closest('[data-editor-canvas]') !== null;
  // Tab walks the elements only from the canvas; elsewhere it moves the focus as usual.
  if (row && !(row.key === 'Tab' && !inCanvas)) {
    event.preventDefault();
    runEditorAction(store, row.action, row);
    return;
  }
  if (typeIntoSelection(store, event)) {
    event.preventDefault();
    return;
  }
  if (matchKey(event)) event.preventDefault();
}

function addElement(store: EditorStore, element: SlideElement) {
  const state = store.getState();
  const count = shownSlide(state)?.elements.length ?? 0;
  const added = { ...element, z_index: count + 1 };
  state.editElements((elements) => [...elements, added]);
  state.select([added.id]);
}

export function verseElement(verse: Verse, fromPicker: boolean): SlideElement {
  return createTextElement({
    content: verseElementContent(verse, fromPicker),
    x: 10,
    y: 10,
    w: 80,
    h: 80,
    font_size: 40,
    font_family: 'Georgia',
    align: 'center',
    v_align: 'middle',
    italic: true,
    shadow: true,
    shadow_color: '#000',
  });
}

function SaveChip() {
  const t = useT();
  const store = useEditorStore();
  const state = useEditor((current) => current.saveState);
  const text: Record<typeof state, TranslationKey> = {
    saved: 'editor.save.saved',
    saving: 'editor.save.saving',
    'save-failed': 'editor.save.failed',
    dirty: 'editor.save.dirty',
  };
  return (
    <span className={`qv-editor-chip ${state}`} role="status" data-testid="editor-save-state">
      {t(text[state])}
      {state === 'save-failed' ? (
        <button type="button" className="qv-editor-link" onClick={() => void store.saver.retry()}>
          {t('editor.save.retry')}
        </button>
      ) : null}
    </span>
  );
}

function EditorHeader({
  onStage,
  onAddToPlan,
  onRequestClose,
  onSaveClose,
}: Pick<SlideEditorProps, 'onStage' | 'onAddToPlan'> & { onRequestClose(): void; onSaveClose(): void }) {
  const t = useT();
  const store = useEditorStore();
  const { deck, slideIndex, previewOpen, canUndo, canRedo } = useEditorShallow((state) => ({
    deck: state.deck,
    slideIndex: state.slideIndex,
    previewOpen: state.previewOpen,
    canUndo: state.history.index > 0,
    canRedo: state.history.index < state.history.snapshots.length - 1,
  }));
  const [staging, setStaging] = useState(false);
  const { live, staged } = useConsoleShallow((state) => ({ live: state.liveItem, staged: state.stagedItem }));
  const here = (item: DisplayItem | null) => {
    const data =
      item?.type === 'CustomSlide' ? (item.data as { presentation_id?: string; slide_index?: number }) : null;
    return data?.presentation_id === deck.id && data.slide_index === slideIndex;
  };
  const itemNow = () => {
    const state = store.getState();
    return buildCustomSlideItem(state.deck, state.deck.slides, state.slideIndex, state.deck.theme);
  };
  const stage = async () => {
    setStaging(true);
    try {
      if ((await onStage(itemNow())) !== false) store.getState().say('editor.msg.staged', { n: slideIndex + 1 });
    } catch (error) {
      store.getState().say('editor.msg.stageFailed', { error: messageOf(error) });
    } finally {
      setStaging(false);
    }
  };
  const addToPlan = () => {
    try {
      onAddToPlan?.(itemNow());
    } catch (error) {
      store.getState().say('editor.msg.addFailed', { error: messageOf(error) });
    }
  };
  return (
    <header className="qv-editor-header">
      <IconButton icon="close" label={t('editor.close')} title={t('editor.close')} onClick={onRequestClose} />
      <div className="qv-editor-brand">
        <strong>{t('editor.designer')}</strong>
        <SaveChip />
      </div>
      <input
        className="qv-editor-name"
        value={deck.name}
        placeholder={t('editor.presentationName')}
        aria-label={t('editor.deckName')}
        onChange={(event) =>
          store.getState().change({ ...store.getState().deck, name: event.target.value }, { key: 'presentation:name' })
        }
      />
      <span className="qv-editor-muted qv-editor-nowrap qv-editor-slideof">
        {t('editor.slideOf', { n: slideIndex + 1, count: deck.slides.length })}
      </span>
      <div className="qv-editor-group">
        <IconButton
          icon="chevronLeft"
          label={t('editor.undo')}
          title={t('editor.undo')}
          disabled={!canUndo}
          onClick={() => runEditorAction(store, 'undo')}
        />
        <IconButton
          icon="chevronRight"
          label={t('editor.redo')}
          title={t('editor.redo')}
          disabled={!canRedo}
          onClick={() => runEditorAction(store, 'redo')}
        />
      </div>
      <details className="qv-editor-menu">
        <summary>{t('editor.file')}</summary>
        <div className="qv-editor-menu-list" role="menu">
          {FILE_MENU.map(([label, run]) => (
            <button
              key={label}
              type="button"
              role="menuitem"
              onClick={(event) => {
                event.currentTarget.closest('details')?.removeAttribute('open');
                // The native dialog is titled with the menu's words, without their ellipsis.
                void run(store, t(label).replace(/…$/, ''));
              }}
            >
              {t(label)}
            </button>
          ))}
        </div>
      </details>
      <span className="qv-editor-spacer" />
      <Button
        size="sm"
        variant={previewOpen ? 'stage-outline' : 'ghost'}
        icon="eye"
        title={t('editor.previewTip')}
        aria-pressed={previewOpen}
        onClick={() => runEditorAction(store, 'togglePreview')}
      >
        {previewOpen ? t('editor.previewing') : t('editor.preview')}
      </Button>
      {here(live) ? (
        <span className="qv-editor-badge live" title={t('editor.onAirTip')}>
          {t('editor.onAir')}
        </span>
      ) : here(staged) ? (
        <span className="qv-editor-badge staged" title={t('editor.stagedTip')}>
          {t('editor.staged')}
        </span>
      ) : null}
      <Button size="sm" variant="stage" title={t('editor.stageTip')} disabled={staging} onClick={() => void stage()}>
        {staging ? t('editor.staging') : t('editor.stageSlide')}
      </Button>
      {onAddToPlan ? (
        <Button size="sm" variant="ghost" title={t('editor.addTip')} onClick={addToPlan}>
          {t('editor.addToService')}
        </Button>
      ) : null}
      <Button size="sm" variant="primary" icon="save" onClick={onSaveClose}>
        {t('editor.saveClose')}
      </Button>
    </header>
  );
}

function CanvasTools({
  onBible,
  onPick,
  onRehearse,
}: {
  onBible(): void;
  onPick(kind: 'image' | 'video'): void;
  onRehearse(): void;
}) {
  const t = useT();
  const store = useEditorStore();
  const hasSelection = useEditor((state) => state.selection.length > 0);
  const checkOpen = useEditor((state) => state.checkOpen);
  const { availableFonts } = useFonts();
  const stagedVerse = useConsoleStore((state) => (state.stagedItem?.type === 'Verse' ? state.stagedItem.data : null));
  const { grid, zoom } = useEditorShallow((state) => ({ grid: state.grid, zoom: state.zoom }));
  const gridLabel = (size: GridSize) => (size === 0 ? t('editor.gridOff') : t('editor.gridSize', { n: size }));
  const setZoom = (value: number) =>
    store.getState().set({ zoom: Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round(value * 100) / 100)) });
  return (
    <div className="qv-editor-tools" role="toolbar" aria-label={t('editor.canvas')}>
      <select
        aria-label={t('editor.addSlide')}
        value=""
        onChange={(event) => {
          const key = event.target.value;
          if (!key) return;
          const state = store.getState();
          if (key === FROM_TEMPLATE) {
            state.set({ galleryOpen: true });
            return;
          }
          state.editSlides((slides) => {
            const next = [...slides];
            next.splice(state.slideIndex + 1, 0, createSlideLayout(key));
            return next;
          }, state.slideIndex + 1);
        }}
      >
        <option value="">{t('editor.addSlide')}</option>
        {LAYOUT_KEYS.map((key) => (
          <option key={key} value={key}>
            {t(`editor.layout.${key}`)}
          </option>
        ))}
        <option value={FROM_TEMPLATE}>{t('editor.templates.fromTemplate')}</option>
      </select>
      {hasSelection ? (
        <SelectionToolbar onPick={onPick} fonts={availableFonts} />
      ) : (
        <>
          <Button size="sm" variant="ghost" icon="type" onClick={() => addElement(store, createTextElement())}>
            {t('editor.addText')}
          </Button>
          <select
            aria-label={t('editor.insertShape')}
            value=""
            onChange={(event) => {
              if (event.target.value) addElement(store, createShapeElement({ shape: event.target.value }));
            }}
          >
            <option value="">{t('editor.insertShape')}</option>
            {SHAPES.map((shape) => (
              <option key={shape} value={shape}>
                {t(`editor.shape.${shape}`)}
              </option>
            ))}
          </select>
          <Button size="sm" variant="ghost" icon="image" onClick={() => onPick('image')}>
            {t('editor.addImage')}
          </Button>
          <Button size="sm" variant="ghost" icon="film" onClick={() => onPick('video')}>
            {t('editor.addVideo')}
          </Button>
          <Button size="sm" variant="ghost" icon="book" onClick={onBible}>
            {t('editor.insertScripture')}
          </Button>
          {stagedVerse ? (
            <Button
              size="sm"
              variant="ghost"
              onClick={() => addElement(store, verseElement(stagedVerse as Verse, false))}
            >
              {t('editor.insertVerse')}
            </Button>
          ) : null}
        </>
      )}
      <span className="qv-editor-spacer" />
      <AiMenu />
      <DeckToolButtons fonts={availableFonts} />
      <button
        type="button"
        className="qv-editor-tool"
        aria-pressed={checkOpen}
        onClick={() => store.getState().set({ checkOpen: !store.getState().checkOpen })}
      >
        {t('editor.check.toggle')}
      </button>
      <button type="button" className="qv-editor-tool" onClick={onRehearse}>
        {t('editor.rehearse')}
      </button>
      <details className="qv-editor-menu qv-editor-snap">
        <summary title={t('editor.snap')} aria-label={`${t('editor.snap')}: ${gridLabel(grid)}`}>
          {grid === 0 ? '—' : t('editor.gridSize', { n: grid })}
        </summary>
        <div className="qv-editor-menu-list" role="menu" aria-label={t('editor.snap')}>
          {GRID_SIZES.map((size) => (
            <button
              key={size}
              type="button"
              role="menuitemradio"
              aria-checked={size === grid}
              className={size === grid ? 'is-current' : undefined}
              onClick={(event) => {
                const menu = event.currentTarget.closest('details');
                menu?.removeAttribute('open');
                menu?.querySelector('summary')?.focus();
                store.getState().set({ grid: size });
              }}
            >
              {gridLabel(size)}
            </button>
          ))}
        </div>
      </details>
      <div className="qv-editor-group">
        <button
          type="button"
          className="qv-editor-zoom-step"
          aria-label={t('editor.zoomOut')}
          title={t('editor.zoomOut')}
          disabled={zoom <= ZOOM_MIN}
          onClick={() => setZoom(zoom - 0.1)}
        >
          −
        </button>
        <button type="button" className="qv-editor-zoom" title={t('editor.zoomFit')} onClick={() => setZoom(1)}>
          {Math.round(zoom * 100)}%
        </button>
        <button
          type="button"
          className="qv-editor-zoom-step"
          aria-label={t('editor.zoomIn')}
          title={t('editor.zoomIn')}
          disabled={zoom >= ZOOM_MAX}
          onClick={() => setZoom(zoom + 0.1)}
        >
          +
        </button>
      </div>
    </div>
  );
}

function SlideNavigation() {
  const t = useT();
  const store = useEditorStore();
  const { index, count } = useEditorShallow((state) => ({ index: state.slideIndex, count: state.deck.slides.length }));
  return (
    <nav className="qv-editor-nav">
      <IconButton
        icon="chevronLeft"
        label={t('editor.prevSlide')}
        title={t('editor.prevSlide')}
        disabled={index === 0}
        onClick={() => store.getState().goToSlide(index - 1)}
      />
      <span>{t('editor.slidePosition', { n: index + 1, count })}</span>
      <IconButton
        icon="chevronRight"
        label={t('editor.nextSlide')}
        title={t('editor.nextSlide')}
        disabled={index >= count - 1}
        onClick={() => store.getState().goToSlide(index + 1)}
      />
    </nav>
  );
}

function LivePreview() {
  const t = useT();
  const store = useEditorStore();
  const { slide, theme } = useEditorShallow((state) => ({ slide: shownSlide(state), theme: state.deck.theme }));
  const appDataDir = useConsoleStore((state) => state.appDataDir);
  if (!slide) return null;
  return (
    <div className="qv-editor-preview" data-testid="editor-preview">
      <div className="qv-editor-preview-head">
        <span>{t('editor.previewLabel')}</span>
        <IconButton
          icon="close"
          label={t('editor.closePreview')}
          title={t('editor.closePreview')}
          onClick={() => store.getState().set({ previewOpen: false })}
        />
      </div>
      <div className="qv-editor-preview-stage">
        <SlideView
          key={slide.id}
          slide={slide}
          scale={225 / 1080}
          appDataDir={appDataDir}
          theme={theme}
          entranceEnabled
        />
      </div>
      <SlideNavigation />
    </div>
  );
}

function UnsavedDialog({ onDiscard, onCancel, onSave }: { onDiscard(): void; onCancel(): void; onSave(): void }) {
  const t = useT();
  const store = useEditorStore();
  const name = useEditor((state) => state.deck.name);
  const saving = useEditor((state) => state.saveState === 'saving');
  return (
    <Modal
      open
      onClose={onCancel}
      title={t('editor.unsaved.title')}
      maxWidth={460}
      footer={
        <>
          <Button variant="ghost" onClick={onDiscard}>
            {t('editor.discard')}
          </Button>
          <Button variant="ghost" onClick={onCancel}>
            {t('editor.cancel')}
          </Button>
          <Button variant="primary" onClick={onSave} autoFocus>
            {t('editor.save')}
          </Button>
        </>
      }
    >
      <p>{t('editor.unsaved.body', { name: name || t('editor.presentationName') })}</p>
      {saving || store.saver.saving ? <p className="qv-editor-muted">{t('editor.unsaved.saving')}</p> : null}
    </Modal>
  );
}

function EditorBody({ onStage, onAddToPlan, onClose }: Omit<SlideEditorProps, 'deck'>) {
  const t = useT();
  const store = useEditorStore();
  const [asking, setAsking] = useState(false);
  const [bible, setBible] = useState(false);
  const [picker, setPicker] = useState<'image' | 'video' | null>(null);
  // Set while the inspector's picker is open: the chosen path goes to it, not onto the slide.
  const pickFor = useRef<((path: string) => void) | null>(null);
  const [rehearsing, setRehearsing] = useState(false);
  const media = useConsoleStore((state) => state.media);
  const [wide, setWide] = useState(() => window.innerWidth >= INSPECTOR_MIN_WIDTH);
  const [inspector, setInspector] = useState(wide);
  const previewOpen = useEditor((state) => state.previewOpen);
  const checkOpen = useEditor((state) => state.checkOpen);
  const message = useEditor((state) => state.message);
  const outlineOpen = useEditor((state) => state.outlineOpen);
  const galleryOpen = useEditor((state) => state.galleryOpen);

  // The editor opens over the button that opened it: the focus moves onto the canvas,
  // so a further Space or Enter acts in the editor rather than pressing that button
  // again, and goes back to it when the editor closes.
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const before = document.activeElement;
    root.current?.querySelector<HTMLElement>('[data-editor-canvas]')?.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  useKeyboardScope(
    'slide-editor',
    EDITOR_KEY_PRIORITY,
    () => !isAnyDialogOpen(),
    (event) => editorKeyHandler(store, event),
  );

  useEffect(() => {
    if (message) consoleStore.getState().setToast(t(message.key, message.values));
  }, [message, t]);

  useEffect(() => {
    const onResize = () => {
      const now = window.innerWidth >= INSPECTOR_MIN_WIDTH;
      setWide(now);
      setInspector(now);
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const saveClose = async () => {
    store.getState().setEditing(null);
    if (await store.saver.saveForClose()) onClose(true);
  };
  const requestClose = () => {
    store.getState().setEditing(null);
    if (store.getState().saveState === 'saved') onClose(store.saver.anySaved);
    else setAsking(true);
  };
  const discard = async () => {
    setAsking(false);
    await store.saver.discard();
    onClose(store.saver.anySaved);
  };
  const openPicker = (kind: 'image' | 'video' | null, deliver: ((path: string) => void) | null = null) => {
    pickFor.current = deliver;
    setPicker(kind);
  };
  const pickMedia = (kind: 'image' | 'video', picked: string) => {
    const deliver = pickFor.current;
    openPicker(null);
    const path = toLibraryRelativePath(picked, consoleStore.getState().appDataDir);
    if (deliver) {
      deliver(path);
      return;
    }
    const state = store.getState();
    const placed = placeMedia(shownSlide(state)?.elements ?? [], state.selection, kind, path);
    if (placed) state.editElements(() => placed.elements);
    else
      addElement(
        store,
        kind === 'image' ? createImageElement({ content: path }) : createVideoElement({ content: path }),
      );
  };
  const upload = async (kind: 'image' | 'video') => {
    // A file that cannot be added is left out; the picker shows the library as it is.
    try {
      const chosen = await invokeShell('plugin:dialog|open', {
        multiple: false,
        filters: [
          kind === 'image'
            ? { name: 'Images', extensions: IMAGE_EXTENSIONS }
            : { name: 'Videos', extensions: VIDEO_EXTENSIONS },
        ],
      });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (typeof path === 'string' && path) {
        const item = await invoke('add_media', { path });
        consoleStore.getState().upsertMediaItem(item);
      }
    } catch (error) {
      console.warn('[editor] adding a media file failed:', messageOf(error));
    }
  };
  const pickVerse = (verse: Verse) => {
    setBible(false);
    addElement(store, verseElement(verse, true));
  };

  return (
    <div
      ref={root}
      className={`qv-editor${inspector ? ' with-inspector' : ''}`}
      data-testid="slide-editor"
      role="dialog"
      aria-modal="true"
      aria-label={t('editor.title')}
    >
      <EditorHeader
        onStage={onStage}
        onAddToPlan={onAddToPlan}
        onRequestClose={requestClose}
        onSaveClose={() => void saveClose()}
      />
      <div className="qv-editor-body">
        {outlineOpen ? <Outline /> : <SlideStrip />}
        <main className="qv-editor-main">
          <CanvasTools onBible={() => setBible(true)} onPick={openPicker} onRehearse={() => setRehearsing(true)} />
          <EditorCanvas />
          <SlideNavigation />
          {previewOpen ? <LivePreview /> : null}
        </main>
        {inspector || checkOpen ? <EditorInspector onPickMedia={openPicker} /> : null}
        <button
          type="button"
          className="qv-editor-inspector-toggle"
          aria-expanded={inspector}
          title={inspector ? t('editor.inspectorCollapse') : t('editor.inspectorExpand')}
          aria-label={inspector ? t('editor.inspectorCollapse') : t('editor.inspectorExpand')}
          onClick={() => setInspector(!inspector)}
          data-wide={wide}
        >
          {inspector ? '›' : '‹'}
        </button>
      </div>
      {asking ? (
        <UnsavedDialog
          onCancel={() => setAsking(false)}
          onDiscard={() => void discard()}
          onSave={() => {
            setAsking(false);
            void saveClose();
          }}
        />
      ) : null}
      {picker ? (
        <MediaPickerModal
          media={media}
          mode={picker}
          onChoose={(path) => pickMedia(picker, path)}
          onClose={() => openPicker(null)}
          onUpload={() => upload(picker)}
        />
      ) : null}
      {galleryOpen ? <TemplateGallery /> : null}
      {rehearsing ? <Rehearsal onClose={() => setRehearsing(false)} /> : null}
      {bible ? <InsertScriptureDialog onSelect={pickVerse} onClose={() => setBible(false)} /> : null}
    </div>
  );
}

export const writeDeck = (deck: Parameters<typeof deckRecord>[0]) =>
  invoke('save_studio_presentation', { presentation: deckRecord(deck) }).then(() => undefined);

export default function SlideEditor({ deck, onStage, onAddToPlan, onClose }: SlideEditorProps) {
  const [store] = useState(() => createEditorStore(openDeck(deck), { write: writeDeck }));
  useEffect(() => {
    store.saver.resume();
    // The gallery lists the stored templates; it tries again itself if this load fails.
    loadSlideTemplates().catch(() => undefined);
    return () => store.saver.dispose();
  }, [store]);
  return (
    <EditorContext.Provider value={store}>
      <EditorBody onStage={onStage} onAddToPlan={onAddToPlan} onClose={onClose} />
    </EditorContext.Provider>
  );
}
