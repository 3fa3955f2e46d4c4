// The open editor's store, handed to its parts through React context.
import { createContext, useContext } from 'react';
import { useLocalShallow, useLocalStore } from '../store/localStore';
import type { EditorState, EditorStore } from './editorStore';

export const EditorContext = createContext<EditorStore | null>(null);

export function useEditorStore(): EditorStore {
  const store = useContext(EditorContext);
  if (!store) throw new Error('An editor part was drawn outside the slide editor.');
  return store;
}

export function useEditor<T>(select: (state: EditorState) => T): T {
  return useLocalStore(useEditorStore(), select);
}

export function useEditorShallow<T extends object>(select: (state: EditorState) => T): T {
  return useLocalShallow(useEditorStore(), select);
}
