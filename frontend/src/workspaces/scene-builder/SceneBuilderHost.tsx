// The scene-builder workspace: edits the store's `sceneBuilderScene` (or a new scene),
// keeps every change there so switching workspaces resumes the edit, and saves and
// applies through the scene actions.
import { useCallback, useState } from 'react';
import { applyScene, saveScene } from '../../shell/sceneActions';
import type { Scene } from '../../store/backend';
import { consoleStore, useConsoleStore } from '../../store/consoleStore';
import { newBuilderScene } from './builderLogic';
import { SceneBuilder } from './SceneBuilder';

function closeBuilder(): void {
  consoleStore.getState().setSceneBuilderScene(null);
  consoleStore.getState().setActiveTab('scenes');
}

export default function SceneBuilderHost(_props: { id?: string }) {
  const stored = useConsoleStore((state) => state.sceneBuilderScene);
  const [fresh] = useState(() => newBuilderScene(consoleStore.getState().settings));
  const scene = stored ?? fresh;
  const onChange = useCallback((next: Scene) => consoleStore.getState().setSceneBuilderScene(next), []);
  const onSave = useCallback(async (next: Scene) => {
    const saved = await saveScene(next);
    if (saved) closeBuilder();
    return saved;
  }, []);
  const onApply = useCallback(
    async (id: string) => {
      // The builder stays open; the scene is applied only once it is stored.
      const current = consoleStore.getState().sceneBuilderScene ?? scene;
      if (current.id !== id || !(await saveScene(current))) return false;
      return applyScene(id);
    },
    [scene],
  );
  return (
    <SceneBuilder
      key={scene.id}
      scene={scene}
      onChange={onChange}
      onSave={onSave}
      onApply={onApply}
      onClose={closeBuilder}
    />
  );
}
