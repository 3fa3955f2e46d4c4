// The inspector as the editor mounts it: the deck tools as its last section, and master
// editing (the banner, "Done", and backgrounds stored on the master) from the editor's state.
import { AdvancedSection } from './decktools/AdvancedSection';
import { masterById } from './decktools/masters';
import { useEditor, useEditorStore } from './editorContext';
import { Inspector, type InspectorProps } from './inspector/Inspector';

export function EditorInspector({ onPickMedia }: Pick<InspectorProps, 'onPickMedia'>) {
  const store = useEditorStore();
  const masterName = useEditor((state) => masterById(state.deck, state.masterId)?.name ?? null);
  return (
    <Inspector
      onPickMedia={onPickMedia}
      advanced={<AdvancedSection />}
      editingMaster={masterName === null ? null : { name: masterName }}
      onEndMasterEditing={() => store.getState().editMaster(null)}
      onMasterBackground={(background) =>
        store.getState().editShownSlide((slide) => ({ ...slide, background }) as typeof slide)
      }
    />
  );
}
