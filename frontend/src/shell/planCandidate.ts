// What the add-to-plan key adds: the selection of the workspace in front, which the
// workspace names through its registry entry (Scripture its verse, Presentations its
// deck). Other workspaces add through their own buttons.
import type { DisplayItem } from '../store/backend';
import type { ConsoleState } from '../store/consoleStore';
import { workspaceTable, type PlanCandidate } from './workspaceTable';

// Looked up by id, never by workspaceById: a tab without an entry has no candidate.
const candidateOf = (state: ConsoleState): PlanCandidate | null =>
  workspaceTable().find((workspace) => workspace.id === state.activeTab)?.planCandidate ?? null;

/** Whether the workspace in front has a selection the key can add. */
export function hasPlanCandidate(state: ConsoleState): boolean {
  return candidateOf(state)?.available(state) ?? false;
}

/** The item the key adds now, or null when the workspace in front has none. */
export async function planCandidate(state: ConsoleState): Promise<DisplayItem | null> {
  const candidate = candidateOf(state);
  return candidate?.available(state) ? candidate.choose(state) : null;
}
