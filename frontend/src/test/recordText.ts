// Writes a parsed record back as the core's text forms, driven by the key tables
// generated from the core (generated/contract.ts): pretty and compact keep
// declaration order, the value form sorts keys and widens 32-bit floats. Used by
// the golden-file checks; a parsed JSON value cannot tell 48 from 48.0, so the kind
// of each field decides how a number is written.
import { ENUMS, RECORDS, type EnumName, type FieldKind, type RecordName } from '../generated/contract';

export type TextForm = 'pretty' | 'compact' | 'value';

type Member = readonly [string, string];

export function writeRecordText(value: unknown, kind: FieldKind, form: TextForm): string {
  return write(value, kind, form, 0);
}

function write(value: unknown, kind: FieldKind, form: TextForm, depth: number): string {
  if (typeof kind === 'string') {
    return writeScalar(value, kind, form, depth);
  }
  if ('optional' in kind) {
    return value === null || value === undefined ? 'null' : write(value, kind.optional, form, depth);
  }
  if ('list' in kind) {
    const elements = asArray(value).map((element) => write(element, kind.list, form, depth + 1));
    return layoutArray(elements, form, depth);
  }
  if ('map' in kind) {
    const object = asObject(value);
    const members: Member[] = Object.keys(object).map((key) => [key, write(object[key], kind.map, form, depth + 1)]);
    return layoutObject(members, form, depth);
  }
  if ('record' in kind) {
    return writeRecord(asObject(value), kind.record, form, depth);
  }
  return writeEnum(value, kind.enumOf, form, depth);
}

function writeRecord(object: Record<string, unknown>, name: RecordName, form: TextForm, depth: number): string {
  return layoutObject(recordMembers(object, name, form, depth), form, depth);
}

function recordMembers(object: Record<string, unknown>, name: RecordName, form: TextForm, depth: number): Member[] {
  const members: Member[] = [];
  for (const [key, kind] of RECORDS[name]) {
    const field = object[key];
    const omitted =
      typeof kind === 'object' &&
      (('omitWhenNone' in kind && (field === undefined || field === null)) ||
        ('omitWhenEmpty' in kind && (field === undefined || (Array.isArray(field) && field.length === 0))));
    if (omitted) {
      continue;
    }
    members.push([key, write(field, kind, form, depth + 1)]);
  }
  return members;
}

function writeEnum(value: unknown, name: EnumName, form: TextForm, depth: number): string {
  const schema = ENUMS[name];
  if (schema.form === 'unit') {
    const tag = asString(value);
    if (!(tag in schema.variants)) throw new Error(`unknown ${name} variant ${tag}`);
    return JSON.stringify(tag);
  }
  const object = asObject(value);
  const tag = object[schema.tagKey];
  if (typeof tag !== 'string' || !(tag in schema.variants)) {
    throw new Error(`unknown ${name} variant ${String(tag)}`);
  }
  const members: Member[] = [[schema.tagKey, JSON.stringify(tag)]];
  const content = schema.variants[tag];
  if (content === null || content === undefined) {
    return layoutObject(members, form, depth);
  }
  if (schema.form === 'adjacent') {
    members.push([schema.contentKey, write(object[schema.contentKey], content, form, depth + 1)]);
  } else if (typeof content === 'object' && 'record' in content) {
    // Internally tagged: the variant's fields stand beside the tag.
    members.push(...recordMembers(object, content.record, form, depth));
  }
  return layoutObject(members, form, depth);
}

function writeScalar(value: unknown, kind: FieldKind & string, form: TextForm, depth: number): string {
  switch (kind) {
    case 'string':
      return JSON.stringify(asString(value));
    case 'bool':
      if (typeof value !== 'boolean') throw new Error(`expected a boolean, found ${JSON.stringify(value)}`);
      return String(value);
    case 'int':
      if (typeof value !== 'number' || !Number.isInteger(value))
        throw new Error(`expected an integer, found ${JSON.stringify(value)}`);
      return String(value);
    case 'f64':
      return value === null ? 'null' : formatFloat(asNumber(value), 64);
    case 'f32':
      if (value === null) return 'null';
      // The value form holds the exact 64-bit widening of the 32-bit value.
      return form === 'value' ? formatFloat(Math.fround(asNumber(value)), 64) : formatFloat(asNumber(value), 32);
    case 'free':
      return writeFree(value, form, depth);
  }
  throw new Error(`unknown field kind ${String(kind)}`);
}

// A free value keeps every object's keys in byte order; whole numbers are written as
// integers because the golden files hold no whole-valued float inside a free value.
function writeFree(value: unknown, form: TextForm, depth: number): string {
  if (value === null || typeof value === 'boolean' || typeof value === 'string') {
    return JSON.stringify(value);
  }
  if (typeof value === 'number') {
    return Number.isInteger(value) ? String(value) : formatFloat(value, 64);
  }
  if (Array.isArray(value)) {
    return layoutArray(
      value.map((element) => writeFree(element, form, depth + 1)),
      form,
      depth,
    );
  }
  const object = asObject(value);
  const members: Member[] = Object.keys(object)
    .sort(compareBytes)
    .map((key) => [key, writeFree(object[key], form, depth + 1)] as const);
  return layoutObject(members, form, depth, true);
}

function layoutObject(members: Member[], form: TextForm, depth: number, alreadySorted = false): string {
  const ordered = form === 'value' && !alreadySorted ? [...members].sort((a, b) => compareBytes(a[0], b[0])) : members;
  if (ordered.length === 0) return '{}';
  if (form !== 'pretty') {
    return `{${ordered.map(([key, text]) => `${JSON.stringify(key)}:${text}`).join(',')}}`;
  }
  const inner = '  '.repeat(depth + 1);
  const lines = ordered.map(([key, text]) => `${inner}${JSON.stringify(key)}: ${text}`);
  return `{\n${lines.join(',\n')}\n${'  '.repeat(depth)}}`;
}

function layoutArray(elements: string[], form: TextForm, depth: number): string {
  if (elements.length === 0) return '[]';
  if (form !== 'pretty') return `[${elements.join(',')}]`;
  const inner = '  '.repeat(depth + 1);
  return `[\n${elements.map((text) => inner + text).join(',\n')}\n${'  '.repeat(depth)}]`;
}

/**
 * The core's float layout: the shortest digits that read back as the same value of the
 * field's width, plain while the exponent lies in -5..15 (64-bit) or -6..12 (32-bit),
 * otherwise d.ddde±x; whole values keep a ".0".
 */
export function formatFloat(value: number, bits: 32 | 64): string {
  if (!Number.isFinite(value)) return 'null';
  if (value === 0) return Object.is(value, -0) ? '-0.0' : '0.0';
  if (value < 0) return `-${formatFloat(-value, bits)}`;
  const [digits, exponent] = shortestDigits(value, bits);
  const [low, high] = bits === 64 ? [-5, 15] : [-6, 12];
  if (exponent < low || exponent > high) {
    const fraction = digits.length > 1 ? `.${digits.slice(1)}` : '';
    return `${digits[0]}${fraction}e${exponent < 0 ? '-' : '+'}${Math.abs(exponent)}`;
  }
  if (exponent < 0) return `0.${'0'.repeat(-exponent - 1)}${digits}`;
  if (digits.length <= exponent + 1) return `${digits}${'0'.repeat(exponent + 1 - digits.length)}.0`;
  return `${digits.slice(0, exponent + 1)}.${digits.slice(exponent + 1)}`;
}

function shortestDigits(value: number, bits: 32 | 64): [string, number] {
  let text = value.toExponential();
  if (bits === 32) {
    const target = Math.fround(value);
    for (let precision = 0; precision < 9; precision += 1) {
      const candidate = value.toExponential(precision);
      if (Math.fround(Number(candidate)) === target) {
        text = candidate;
        break;
      }
    }
  }
  const [mantissa, exponentText] = text.split('e');
  const digits = mantissa.replace('.', '').replace(/0+$/, '') || '0';
  return [digits, Number(exponentText)];
}

function compareBytes(a: string, b: string): number {
  const left = new TextEncoder().encode(a);
  const right = new TextEncoder().encode(b);
  for (let index = 0; index < Math.min(left.length, right.length); index += 1) {
    if (left[index] !== right[index]) return left[index] - right[index];
  }
  return left.length - right.length;
}

function asObject(value: unknown): Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error(`expected an object, found ${JSON.stringify(value)}`);
  }
  return value as Record<string, unknown>;
}

function asArray(value: unknown): unknown[] {
  if (!Array.isArray(value)) throw new Error(`expected an array, found ${JSON.stringify(value)}`);
  return value;
}

function asString(value: unknown): string {
  if (typeof value !== 'string') throw new Error(`expected a string, found ${JSON.stringify(value)}`);
  return value;
}

function asNumber(value: unknown): number {
  if (typeof value !== 'number') throw new Error(`expected a number, found ${JSON.stringify(value)}`);
  return value;
}
