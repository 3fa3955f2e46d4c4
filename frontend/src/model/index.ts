// The shared records of the core, as the front end receives them, generated from
// the core's key tables.
export type * from '../generated/contract';
export { RECORDS, ENUMS } from '../generated/contract';
