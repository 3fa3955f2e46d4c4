// The layers list: the shown slide's elements from front to back, each selectable
// (Ctrl adds or removes it), moved one step in the stack, shown or hidden, locked
// or unlocked and renamed in place.
import { useState, type MouseEvent } from 'react';
import type { SlideElement } from '../../generated/contract';
import { IconButton } from '../../ui/components/Button';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import { GlyphButton } from '../GlyphButton';
import { useEditorStore } from '../editorContext';
import { reorderLayer, sortedByZ } from '../elementOps';
import { InspectorSection } from './InspectorSection';
import { editElement, removeElementField } from './inspectorEdits';
import { layerName, renamed } from './layerNames';

/** A padlock, shut or open. */
function LockGlyph({ shut }: { shut: boolean }) {
  return (
    <svg
      width="14"
      height="14"
      viewBox="0 0 16 16"
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.6"
    >
      <rect x="3" y="7" width="10" height="7" rx="1.5" />
      <path d={shut ? 'M5 7V5a3 3 0 0 1 6 0v2' : 'M5 7V5a3 3 0 0 1 5.6-1.5'} />
    </svg>
  );
}

const KNOWN_KINDS = new Set(['text', 'image', 'video', 'shape']);

/** The layer name in the operator's language (the kinds the editor knows are translated). */
export function useLayerName() {
  const t = useT();
  return (element: SlideElement, elements: readonly SlideElement[]) =>
    layerName(element, elements, (kind) =>
      KNOWN_KINDS.has(kind) ? t(`editor.kind.${kind}` as TranslationKey) : kind.charAt(0).toUpperCase() + kind.slice(1),
    );
}

function RenameField({ initial, onDone }: { initial: string; onDone(name: string | undefined): void }) {
  const t = useT();
  const [text, setText] = useState(initial);
  return (
    <span className="qv-insp-rename">
      <input
        autoFocus
        className="qv-editor-number qv-insp-rename-input"
        aria-label={t('editor.insp.layerName')}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onFocus={(event) => event.target.select()}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            onDone(text);
          } else if (event.key === 'Escape') {
            // The field's own cancel; the editor's Escape (clear the selection) stays out of it.
            event.preventDefault();
            event.stopPropagation();
            onDone(undefined);
          }
        }}
      />
      <GlyphButton label={t('editor.insp.renameSave')} onClick={() => onDone(text)}>
        ✓
      </GlyphButton>
      <GlyphButton label={t('editor.insp.renameCancel')} onClick={() => onDone(undefined)}>
        ✕
      </GlyphButton>
    </span>
  );
}

export function LayersSection({
  elements,
  selection,
  defaultOpen,
}: {
  elements: readonly SlideElement[];
  selection: readonly string[];
  defaultOpen: boolean;
}) {
  const t = useT();
  const store = useEditorStore();
  const nameOf = useLayerName();
  const [renaming, setRenaming] = useState<string | null>(null);
  const rows = sortedByZ(elements).reverse();

  const choose = (event: MouseEvent, id: string) => {
    const state = store.getState();
    state.setEditing(null);
    if (event.ctrlKey || event.metaKey)
      state.select(
        state.selection.includes(id) ? state.selection.filter((other) => other !== id) : [...state.selection, id],
      );
    else state.select([id]);
  };
  const move = (id: string, how: 'forward' | 'backward') =>
    store.getState().editElements((list) => reorderLayer(list, id, how));
  const toggle = (element: SlideElement, field: 'locked' | 'hidden') =>
    editElement(store, element.id, { [field]: !element[field] }, null);
  const finishRename = (element: SlideElement, text: string | undefined) => {
    setRenaming(null);
    if (text === undefined) return;
    const name = renamed(text);
    if (name === (element.name || null)) return;
    if (name === null) removeElementField(store, element.id, 'name');
    else editElement(store, element.id, { name }, null);
  };

  return (
    <InspectorSection title={t('editor.layers')} badge={elements.length} defaultOpen={defaultOpen}>
      {rows.length === 0 ? (
        <p className="qv-editor-muted">{t('editor.insp.noElements')}</p>
      ) : (
        <ul className="qv-insp-layers">
          {rows.map((element, index) => {
            const selected = selection.includes(element.id);
            const name = nameOf(element, elements);
            return (
              <li key={element.id} className={selected ? 'selected' : undefined} data-testid="inspector-layer">
                {renaming === element.id ? (
                  <RenameField initial={element.name ?? ''} onDone={(text) => finishRename(element, text)} />
                ) : (
                  <button
                    type="button"
                    className="qv-editor-layer-name"
                    aria-pressed={selected}
                    onClick={(event) => choose(event, element.id)}
                    onDoubleClick={() => setRenaming(element.id)}
                  >
                    {name}
                    {element.groupId ? <span className="qv-editor-tagchip">{t('editor.groupTag')}</span> : null}
                  </button>
                )}
                <span className="qv-insp-layer-tools">
                  <GlyphButton
                    label={t('editor.layer.forward')}
                    disabled={index === 0}
                    onClick={() => move(element.id, 'forward')}
                  >
                    ↑
                  </GlyphButton>
                  <GlyphButton
                    label={t('editor.layer.backward')}
                    disabled={index === rows.length - 1}
                    onClick={() => move(element.id, 'backward')}
                  >
                    ↓
                  </GlyphButton>
                  <IconButton
                    icon={element.hidden ? 'eyeOff' : 'eye'}
                    label={element.hidden ? t('editor.show') : t('editor.hide')}
                    title={element.hidden ? t('editor.show') : t('editor.hide')}
                    active={Boolean(element.hidden)}
                    onClick={() => toggle(element, 'hidden')}
                  />
                  <GlyphButton
                    label={element.locked ? t('editor.unlock') : t('editor.lock')}
                    pressed={Boolean(element.locked)}
                    onClick={() => toggle(element, 'locked')}
                  >
                    <LockGlyph shut={Boolean(element.locked)} />
                  </GlyphButton>
                  <GlyphButton label={t('editor.insp.rename')} onClick={() => setRenaming(element.id)}>
                    ✎
                  </GlyphButton>
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </InspectorSection>
  );
}
