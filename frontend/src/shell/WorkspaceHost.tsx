// Shows the active workspace; each workspace module loads the first time it opens.
import { lazy, Suspense, useMemo, type ComponentType, type LazyExoticComponent } from 'react';
import { useConsoleStore } from '../store/consoleStore';
import { ErrorBoundary } from '../ui/components/ErrorBoundary';
import { workspaceById } from '../workspaces/registry';

const loaded = new Map<string, LazyExoticComponent<ComponentType<{ id: string }>>>();

function viewOf(id: string) {
  let view = loaded.get(id);
  if (!view) {
    view = lazy(workspaceById(id).load);
    loaded.set(id, view);
  }
  return view;
}

export function WorkspaceHost() {
  const activeTab = useConsoleStore((state) => state.activeTab);
  const workspace = workspaceById(activeTab);
  const View = useMemo(() => viewOf(workspace.id), [workspace.id]);
  return (
    <main
      className={`qv-workspace layout-${workspace.layout}${workspace.layout === 'scroll' ? ' slim-scroll' : ''}`}
      data-active-workspace={workspace.id}
    >
      <ErrorBoundary label="main">
        <Suspense fallback={null}>
          <View id={workspace.id} />
        </Suspense>
      </ErrorBoundary>
    </main>
  );
}
