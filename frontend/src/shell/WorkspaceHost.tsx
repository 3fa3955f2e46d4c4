// Shows the active workspace; each workspace module loads the first time it opens, or
// ahead of that, once the console is idle, for the workspaces marked `prefetch`.
import { lazy, Suspense, useEffect, useMemo, type ComponentType, type LazyExoticComponent } from 'react';
import { useConsoleStore } from '../store/consoleStore';
import { ErrorBoundary } from '../ui/components/ErrorBoundary';
import { workspaceById, workspaceTable } from './workspaceTable';

type View = ComponentType<{ id: string }>;

const loaded = new Map<string, View | LazyExoticComponent<View>>();
/** Modules read ahead: drawn at once on opening, with no wait behind the Suspense boundary. */
const ready = new Map<string, View>();

/** Forgets the modules read (tests: each case starts as a console just opened). */
export function forgetWorkspaceModules(): void {
  loaded.clear();
  ready.clear();
}

function viewOf(id: string) {
  let view = loaded.get(id);
  if (!view) {
    view = ready.get(id) ?? lazy(workspaceById(id).load);
    loaded.set(id, view);
  }
  return view;
}

/** After start-up has drawn the console and read its state, so the reading takes nothing from either. */
const PREFETCH_AFTER_MS = 500;
/** The longest an idle moment is waited for on a busy machine. */
const PREFETCH_IDLE_WAIT_MS = 1000;

function prefetch(id: string): void {
  if (loaded.has(id) || ready.has(id)) return;
  // A module that fails to load here fails again, and is reported, when its workspace opens.
  workspaceById(id)
    .load()
    .then(
      (module) => ready.set(id, module.default),
      () => {},
    );
}

/** Reads the `prefetch` workspaces' modules once the console is idle; returns the cancel. */
export function prefetchWorkspaces(): () => void {
  const ids = workspaceTable()
    .filter((workspace) => workspace.prefetch)
    .map((workspace) => workspace.id);
  if (ids.length === 0) return () => {};
  let idle: number | null = null;
  const read = () => ids.forEach(prefetch);
  const timer = window.setTimeout(() => {
    if (typeof window.requestIdleCallback === 'function')
      idle = window.requestIdleCallback(read, { timeout: PREFETCH_IDLE_WAIT_MS });
    else read();
  }, PREFETCH_AFTER_MS);
  return () => {
    window.clearTimeout(timer);
    if (idle !== null) window.cancelIdleCallback(idle);
  };
}

export function WorkspaceHost() {
  const activeTab = useConsoleStore((state) => state.activeTab);
  const workspace = workspaceById(activeTab);
  const View = useMemo(() => viewOf(workspace.id), [workspace.id]);
  useEffect(() => prefetchWorkspaces(), []);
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
