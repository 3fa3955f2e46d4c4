// The shared records of the core, as the front end receives them.
export type * from './records';
export { RECORDS, ENUMS, MEDIA_TYPES, SCENE_ZONE_SOURCE_KINDS } from './recordSchemas';
export type { EnumName, FieldKind, RecordName } from './recordSchemas';
