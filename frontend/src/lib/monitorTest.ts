// The "monitor-test" payload: {active: boolean}. Anything else leaves the
// test pattern as it is.

export function readMonitorTestActive(payload: unknown): boolean | null {
  if (payload === null || typeof payload !== 'object') return null;
  const active = (payload as { active?: unknown }).active;
  return typeof active === 'boolean' ? active : null;
}
