// Reading values whose shape is not known yet (stored text, another window's
// message, a settings member the contract leaves open).

/** A plain object with named members (not null, not an array). */
export const isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

/** One lower-third template of the designer (the core stores the list as it comes). */
export interface LtTemplate {
  id: string;
  name: string;
  [member: string]: unknown;
}
