// Reading values whose shape is not known yet (stored text, another window's
// message, a settings member the contract leaves open).

/** A plain object with named members (not null, not an array). */
export const isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);
