// The settings the console uses until the back end has answered: the core's own defaults,
// generated from its settings record so the two never drift apart.
export { DEFAULT_SETTINGS } from '../generated/contract';
