// The shapes of the back end's command replies and event payloads as `command-driver --schema`
// declares them, and the check of a reply (or a payload) against its shape. The generated command
// client (src/generated/commands.ts) carries every command's reply shape and every event's payload
// shape and reads each reply through checkShape (each payload through checkPayload), so that a reply
// that does not match its declared type fails with the place and what was there, instead of
// travelling on into a view. Keys a record does not declare are left alone, as the page's
// hand-written readers always did.

export type Shape =
  | { kind: 'null' | 'bool' | 'integer' | 'number' | 'string' | 'json' | 'any' }
  | { kind: 'array'; items: Shape }
  | { kind: 'tuple'; items: Shape[] }
  | { kind: 'map'; values: Shape }
  | { kind: 'nullable'; type: Shape }
  | { kind: 'ref'; name: string }
  | { kind: 'record'; name: string; fields: FieldShape[] }
  | { kind: 'enum'; name: string; values: string[] }
  | {
      kind: 'variant';
      name: string;
      tagging: 'external' | 'internal' | 'adjacent' | 'untagged';
      tag?: string;
      content?: string;
      alternatives: AlternativeShape[];
    };

export interface FieldShape {
  key: string;
  type: Shape;
  required: boolean;
}

export interface AlternativeShape {
  name: string;
  shape: 'unit' | 'fields' | 'newtype';
  type?: Shape;
}

/** A reply that is not what its command declares; the message names the command and the place. */
export class ReplyMismatch extends Error {
  constructor(
    readonly command: string,
    readonly path: string,
    readonly expected: string,
    readonly found: string,
  ) {
    super(`The reply of ${command} does not match its declared type: ${path} should be ${expected}, not ${found}.`);
    this.name = 'ReplyMismatch';
  }
}

/** An event payload that is not what the back end declares for the event; the message names the event and the place. */
export class PayloadMismatch extends Error {
  constructor(
    readonly event: string,
    readonly path: string,
    readonly expected: string,
    readonly found: string,
  ) {
    super(`The payload of the event ${event} does not match its declared type: ${path} should be ${expected}, not ${found}.`);
    this.name = 'PayloadMismatch';
  }
}

/** What a value is, briefly, for a mismatch message. */
export function describeValue(value: unknown): string {
  if (value === undefined) return 'missing';
  if (value === null) return 'null';
  if (Array.isArray(value)) return `an array of ${value.length}`;
  switch (typeof value) {
    case 'boolean':
      return String(value);
    case 'number':
      return String(value);
    case 'string':
      return JSON.stringify(value.length > 40 ? `${value.slice(0, 40)}…` : value);
    case 'object':
      return 'an object';
    default:
      return typeof value;
  }
}

/** What a shape is, briefly, for a mismatch message. */
export function describeShape(shape: Shape): string {
  switch (shape.kind) {
    case 'null':
      return 'null';
    case 'bool':
      return 'true or false';
    case 'integer':
      return 'a whole number';
    case 'number':
      return 'a number';
    case 'string':
      return 'a text';
    case 'json':
    case 'any':
      return 'any value';
    case 'array':
      return 'an array';
    case 'tuple':
      return `an array of ${shape.items.length}`;
    case 'map':
      return 'an object';
    case 'nullable':
      return `${describeShape(shape.type)} or null`;
    case 'ref':
      return `a ${shape.name}`;
    case 'record':
      return `a ${shape.name} object`;
    case 'enum':
      return `one of ${shape.values.map((v) => JSON.stringify(v)).join(', ')}`;
    case 'variant':
      return `a ${shape.name}`;
  }
}

class Mismatch {
  constructor(
    readonly path: string,
    readonly expected: string,
    readonly found: string,
    /** Said of the place itself, not of its shape: no wider description replaces it. */
    readonly final = false,
  ) {}
}

/** How many steps into a reply (through values and named types alike) the check follows. */
const MOST_STEPS = 1000;

type Types = Readonly<Record<string, Shape>>;

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function has(record: Record<string, unknown>, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

function fieldPath(path: string, key: string): string {
  return /^[A-Za-z_$][\w$]*$/.test(key) ? `${path}.${key}` : `${path}[${JSON.stringify(key)}]`;
}

/**
 * The first place where value differs from shape, or null when it matches. Refs are looked up
 * in types; a ref the types lack is a mismatch of the schema itself, reported as such.
 */
function find(shape: Shape, value: unknown, types: Types, path: string, depth: number): Mismatch | null {
  // Replies are shallow trees; a depth this great is a value nested without end, or named types
  // that refer to each other without ever reaching a value: stop rather than run out of stack.
  if (depth > MOST_STEPS) return new Mismatch('reply', `nested at most ${MOST_STEPS} steps deep`, 'nested deeper', true);
  const fail = (): Mismatch => new Mismatch(path, describeShape(shape), describeValue(value));
  switch (shape.kind) {
    case 'json':
    case 'any':
      return value === undefined ? fail() : null;
    case 'null':
      return value === null ? null : fail();
    case 'bool':
      return typeof value === 'boolean' ? null : fail();
    case 'integer':
      return typeof value === 'number' && Number.isInteger(value) ? null : fail();
    case 'number':
      // The back end's writer writes a number that is not finite (a level of minus infinity, a
      // ratio with nothing under it) as null: that null is the number's own form, not a mismatch.
      return (typeof value === 'number' && Number.isFinite(value)) || value === null ? null : fail();
    case 'string':
      return typeof value === 'string' ? null : fail();
    case 'nullable': {
      if (value === null) return null;
      const m = find(shape.type, value, types, path, depth + 1);
      // A value wrong at this very place is neither of the two; deeper, the inner place says more.
      return m && m.path === path && !m.final ? fail() : m;
    }
    case 'ref': {
      const named = types[shape.name];
      if (!named) return new Mismatch(path, `a type the schema names (${shape.name})`, 'no such type');
      return find(named, value, types, path, depth + 1);
    }
    case 'array': {
      if (!Array.isArray(value)) return fail();
      for (let i = 0; i < value.length; i++) {
        const m = find(shape.items, value[i], types, `${path}[${i}]`, depth + 1);
        if (m) return m;
      }
      return null;
    }
    case 'tuple': {
      if (!Array.isArray(value) || value.length !== shape.items.length) return fail();
      for (let i = 0; i < value.length; i++) {
        const m = find(shape.items[i]!, value[i], types, `${path}[${i}]`, depth + 1);
        if (m) return m;
      }
      return null;
    }
    case 'map': {
      if (!isObject(value)) return fail();
      for (const key of Object.keys(value)) {
        const m = find(shape.values, value[key], types, fieldPath(path, key), depth + 1);
        if (m) return m;
      }
      return null;
    }
    case 'record': {
      if (!isObject(value)) return fail();
      return fields(shape.fields, value, types, path, depth);
    }
    case 'enum':
      return typeof value === 'string' && shape.values.includes(value) ? null : fail();
    case 'variant':
      return variant(shape, value, types, path, depth);
  }
}

function fields(list: readonly FieldShape[], value: Record<string, unknown>, types: Types, path: string, depth: number): Mismatch | null {
  for (const field of list) {
    const at = fieldPath(path, field.key);
    if (!has(value, field.key)) {
      if (field.required) return new Mismatch(at, describeShape(field.type), 'missing');
      continue;
    }
    const m = find(field.type, value[field.key], types, at, depth + 1);
    if (m) return m;
  }
  return null;
}

/** The content of one alternative: nothing for a unit, its fields or its one value otherwise. */
function content(alt: AlternativeShape, value: unknown, types: Types, path: string, depth: number): Mismatch | null {
  if (alt.shape === 'unit' || !alt.type) return null;
  return find(alt.type, value, types, path, depth + 1);
}

function variant(shape: Extract<Shape, { kind: 'variant' }>, value: unknown, types: Types, path: string, depth: number): Mismatch | null {
  const names = shape.alternatives.length === 0 ? 'none' : shape.alternatives.map((a) => JSON.stringify(a.name)).join(', ');
  const byName = (name: unknown) => shape.alternatives.find((a) => a.name === name);
  switch (shape.tagging) {
    case 'external': {
      if (typeof value === 'string') {
        const alt = byName(value);
        return alt && alt.shape === 'unit' ? null : new Mismatch(path, `a ${shape.name} (${names})`, describeValue(value));
      }
      if (!isObject(value)) return new Mismatch(path, `a ${shape.name}`, describeValue(value));
      const keys = Object.keys(value);
      const alt = keys.length === 1 ? byName(keys[0]) : undefined;
      if (!alt || alt.shape === 'unit') {
        return new Mismatch(path, `a ${shape.name} (one key of ${names})`, keys.length === 1 ? `the key ${JSON.stringify(keys[0])}` : `${keys.length} keys`);
      }
      return content(alt, value[alt.name], types, fieldPath(path, alt.name), depth);
    }
    case 'internal':
    case 'adjacent': {
      const tag = shape.tag ?? 'type';
      if (!isObject(value)) return new Mismatch(path, `a ${shape.name}`, describeValue(value));
      const alt = byName(value[tag]);
      if (!alt) return new Mismatch(fieldPath(path, tag), `one of ${names}`, describeValue(value[tag]));
      if (shape.tagging === 'internal') return content(alt, value, types, path, depth);
      if (alt.shape === 'unit') return null;
      const key = shape.content ?? 'value';
      const at = fieldPath(path, key);
      if (!has(value, key)) return new Mismatch(at, describeShape(alt.type ?? { kind: 'any' }), 'missing');
      return content(alt, value[key], types, at, depth);
    }
    case 'untagged': {
      for (const alt of shape.alternatives) {
        if (alt.shape === 'unit' ? value === null : content(alt, value, types, path, depth) === null) return null;
      }
      return new Mismatch(path, `a ${shape.name} (any of ${names})`, describeValue(value));
    }
  }
}

/** Checks a reply of command against its shape; throws a ReplyMismatch naming the first difference. */
export function checkShape<T>(command: string, shape: Shape, types: Types, value: unknown): T {
  const m = find(shape, value, types, 'reply', 0);
  if (m) throw new ReplyMismatch(command, m.path, m.expected, m.found);
  return value as T;
}

/** Checks a payload of the event against its shape, as checkShape a reply; throws a PayloadMismatch naming the first difference. */
export function checkPayload<T>(event: string, shape: Shape, types: Types, value: unknown): T {
  const m = find(shape, value, types, 'payload', 0);
  if (m) throw new PayloadMismatch(event, m.path, m.expected, m.found);
  return value as T;
}
