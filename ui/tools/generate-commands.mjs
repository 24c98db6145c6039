#!/usr/bin/env node
// Writes the page's typed command client, src/generated/commands.ts, from the command schema the
// back end prints (`tools/command-driver --schema`): the argument and reply types of every
// command, the payload type of every event the back end sends, the named types they use, the
// union of the edit operations, the reply and payload shapes the readers check at run time, the
// typed invoke and the typed listen.
//
//   node tools/generate-commands.mjs --driver build/checks/tools/command-driver   (runs it)
//   node tools/generate-commands.mjs --schema schema.json                          (reads a file)
//   … --check    compares with the committed file instead of writing it; exits 1 when stale
//   … --out F    writes (or checks) F in place of src/generated/commands.ts

import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const KINDS = new Set(['null', 'bool', 'integer', 'number', 'string', 'json', 'any', 'array', 'tuple', 'map', 'nullable', 'ref', 'record', 'enum', 'variant']);
const TAGGINGS = new Set(['external', 'internal', 'adjacent', 'untagged']);
const ALT_SHAPES = new Set(['unit', 'fields', 'newtype']);

/** Names the generated module itself exports, or that TypeScript's own library holds. */
const TAKEN = new Set([
  'Args', 'Reply', 'CommandName', 'ArgsOf', 'EditOperation', 'JsonValue', 'Send', 'Invoke', 'Shape', 'ReplyMismatch',
  'EventName', 'EventPayload', 'Subscribe', 'Listen', 'PayloadMismatch',
  'Array', 'Boolean', 'Date', 'Error', 'Function', 'Map', 'Number', 'Object', 'Promise', 'Record', 'Set',
  'String', 'Symbol', 'Partial', 'Required', 'Readonly', 'Pick', 'Omit', 'Exclude', 'Extract', 'Event', 'Node',
  'Element', 'Document', 'Window', 'Range', 'Selection', 'Location', 'Response', 'Request', 'Blob', 'File',
  'Text', 'Comment', 'Attr', 'Option', 'Audio', 'Image', 'Animation', 'Notification', 'Storage', 'Worker',
]);

class SchemaError extends Error {}

function fail(where, what) {
  throw new SchemaError(`The command schema is not valid: ${where} ${what}.`);
}

function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/** Checks one type description, recursively; refs must name an entry of types. */
function checkType(t, where, types) {
  if (!isObject(t) || !KINDS.has(t.kind)) fail(where, `has no known "kind" (${JSON.stringify(t?.kind)})`);
  switch (t.kind) {
    case 'array':
      return checkType(t.items, `${where}.items`, types);
    case 'tuple':
      if (!Array.isArray(t.items)) fail(where, 'is a tuple without "items"');
      return t.items.forEach((item, i) => checkType(item, `${where}.items[${i}]`, types));
    case 'map':
      return checkType(t.values, `${where}.values`, types);
    case 'nullable':
      return checkType(t.type, `${where}.type`, types);
    case 'ref':
      if (typeof t.name !== 'string' || !Object.prototype.hasOwnProperty.call(types, t.name)) fail(where, `refers to a type the schema lacks (${JSON.stringify(t.name)})`);
      return;
    case 'record':
      if (!Array.isArray(t.fields)) fail(where, 'is a record without "fields"');
      return t.fields.forEach((f, i) => {
        if (!isObject(f) || typeof f.key !== 'string' || typeof f.required !== 'boolean') fail(`${where}.fields[${i}]`, 'lacks "key" or "required"');
        checkType(f.type, `${where}.fields[${i}].type`, types);
      });
    case 'enum':
      if (!Array.isArray(t.values) || t.values.some((v) => typeof v !== 'string')) fail(where, 'is an enum whose "values" are not texts');
      return;
    case 'variant':
      if (!TAGGINGS.has(t.tagging)) fail(where, `has an unknown tagging (${JSON.stringify(t.tagging)})`);
      if ((t.tagging === 'internal' || t.tagging === 'adjacent') && typeof t.tag !== 'string') fail(where, 'is tagged without a "tag"');
      if (t.tagging === 'adjacent' && typeof t.content !== 'string') fail(where, 'is adjacently tagged without a "content"');
      if (!Array.isArray(t.alternatives)) fail(where, 'is a variant without "alternatives"');
      return t.alternatives.forEach((a, i) => {
        const at = `${where}.alternatives[${i}]`;
        if (!isObject(a) || typeof a.name !== 'string' || !ALT_SHAPES.has(a.shape)) fail(at, 'lacks a "name" or a known "shape"');
        if (a.shape === 'unit') return;
        checkType(a.type, `${at}.type`, types);
      });
    default:
      return;
  }
}

/** Checks the whole document; returns it. */
/** What a declared command writes, as the schema says it. */
const WRITES = ['nothing', 'document', 'project'];

export function checkSchema(schema) {
  if (!isObject(schema) || schema.version !== 1) fail('the document', 'is not version 1');
  if (!Array.isArray(schema.commands)) fail('the document', 'has no "commands"');
  if (!isObject(schema.types)) fail('the document', 'has no "types"');
  for (const [name, t] of Object.entries(schema.types)) checkType(t, `types.${name}`, schema.types);
  const seen = new Set();
  schema.commands.forEach((c, i) => {
    const at = `commands[${i}]`;
    if (!isObject(c) || typeof c.name !== 'string' || !/^[a-z][a-z0-9_]*$/.test(c.name)) fail(at, 'has no command name');
    if (seen.has(c.name)) fail(at, `names ${c.name} a second time`);
    seen.add(c.name);
    if (!Array.isArray(c.args)) fail(`${at} (${c.name})`, 'has no "args"');
    const keys = new Set();
    c.args.forEach((a, j) => {
      if (!isObject(a) || typeof a.key !== 'string' || typeof a.required !== 'boolean') fail(`${at}.args[${j}]`, 'lacks "key" or "required"');
      if (keys.has(a.key)) fail(`${at}.args[${j}]`, `repeats the key ${a.key}`);
      keys.add(a.key);
      checkType(a.type, `${at}.args[${j}].type`, schema.types);
    });
    checkType(c.reply, `${at}.reply`, schema.types);
    if (!WRITES.includes(c.writes)) fail(`${at} (${c.name})`, `has no "writes" (one of ${WRITES.join(', ')})`);
  });
  checkWrites(schema);
  // A schema without "events" declares none.
  if (schema.events !== undefined && !Array.isArray(schema.events)) fail('the document', 'has "events" that are not a list');
  let previous = null;
  (schema.events ?? []).forEach((e, i) => {
    const at = `events[${i}]`;
    if (!isObject(e) || typeof e.name !== 'string' || !/^[a-z][a-z0-9-]*$/.test(e.name)) fail(at, 'has no event name');
    if (previous !== null && e.name <= previous) fail(`${at} (${e.name})`, e.name === previous ? 'names the event a second time' : 'is out of name order');
    previous = e.name;
    checkType(e.payload, `${at}.payload`, schema.types);
  });
  return schema;
}

/** TypeScript names for the schema's type names: identifiers, none clashing with another or a taken name. */
function nameTable(types) {
  const table = new Map();
  const used = new Set(TAKEN);
  for (const name of Object.keys(types).sort()) {
    let base = name.replace(/[^A-Za-z0-9_$]+/g, '_').replace(/^_+|_+$/g, '') || 'Type';
    if (/^[0-9]/.test(base)) base = `T${base}`;
    let chosen = used.has(base) ? `${base}Type` : base;
    for (let n = 2; used.has(chosen); n++) chosen = `${base}Type${n}`;
    used.add(chosen);
    table.set(name, chosen);
  }
  return table;
}

const IDENT = /^[A-Za-z_$][A-Za-z0-9_$]*$/;
const key = (k) => (IDENT.test(k) ? k : JSON.stringify(k));
const text = (s) => `'${s.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;

/** The TypeScript form of a type description. */
function tsType(t, names) {
  switch (t.kind) {
    case 'null':
      return 'null';
    case 'bool':
      return 'boolean';
    case 'integer':
    case 'number':
      return 'number';
    case 'string':
      return 'string';
    case 'json':
      // A value left open on purpose (what another party sends, carried through).
      return 'JsonValue';
    case 'any':
      return 'unknown';
    case 'array': {
      const inner = tsType(t.items, names);
      return /^[A-Za-z0-9_$]+$/.test(inner) ? `${inner}[]` : `Array<${inner}>`;
    }
    case 'tuple':
      return `[${t.items.map((i) => tsType(i, names)).join(', ')}]`;
    case 'map':
      return `{ [key: string]: ${tsType(t.values, names)} }`;
    case 'nullable':
      return `${tsType(t.type, names)} | null`;
    case 'ref':
      return names.get(t.name);
    case 'record':
      return recordBody(t.fields, names, []);
    case 'enum':
      return t.values.length === 0 ? 'never' : t.values.map(text).join(' | ');
    case 'variant':
      return t.alternatives.length === 0 ? 'never' : t.alternatives.map((a) => alternative(t, a, names)).join(' | ');
  }
  throw new SchemaError(`no TypeScript form for ${t.kind}`);
}

/** An object type of fields, after any leading members (a variant's tag). */
function recordBody(fields, names, leading) {
  const members = [...leading, ...fields.map((f) => `${key(f.key)}${f.required ? '' : '?'}: ${tsType(f.type, names)}`)];
  return members.length === 0 ? '{}' : `{ ${members.join('; ')} }`;
}

function parenthesised(ts) {
  return /[|&]/.test(ts) ? `(${ts})` : ts;
}

function alternative(v, a, names) {
  const inner = a.shape === 'unit' ? null : a.type;
  switch (v.tagging) {
    case 'external':
      return inner ? `{ ${key(a.name)}: ${tsType(inner, names)} }` : text(a.name);
    case 'internal': {
      const tag = `${key(v.tag)}: ${text(a.name)}`;
      if (!inner) return `{ ${tag} }`;
      if (inner.kind === 'record') return recordBody(inner.fields, names, [tag]);
      return `({ ${tag} } & ${parenthesised(tsType(inner, names))})`;
    }
    case 'adjacent': {
      const tag = `${key(v.tag)}: ${text(a.name)}`;
      return inner ? `{ ${tag}; ${key(v.content)}: ${tsType(inner, names)} }` : `{ ${tag} }`;
    }
    case 'untagged':
      return inner ? parenthesised(tsType(inner, names)) : 'null';
  }
  throw new SchemaError(`no TypeScript form for the tagging ${v.tagging}`);
}

function namedDeclaration(name, t, names) {
  const ts = names.get(name);
  if (t.kind === 'record') {
    const lines = t.fields.map((f) => `  ${key(f.key)}${f.required ? '' : '?'}: ${tsType(f.type, names)};`);
    return lines.length === 0 ? `export type ${ts} = Record<string, never>;` : `export interface ${ts} {\n${lines.join('\n')}\n}`;
  }
  if (t.kind === 'variant' && t.alternatives.length > 1) {
    return `export type ${ts} =\n${t.alternatives.map((a) => `  | ${alternative(t, a, names)}`).join('\n')};`;
  }
  return `export type ${ts} = ${tsType(t, names)};`;
}

/** The argument record of a command as a TypeScript object type. */
function argsType(command, names) {
  return recordBody(command.args, names, []);
}

/** The type the edit command's edits are: the items of its "edits" array, or unknown. */
function editOperation(schema, names) {
  const edit = schema.commands.find((c) => c.name === 'edit');
  const edits = edit?.args.find((a) => a.key === 'edits');
  let t = edits?.type;
  while (t && t.kind === 'nullable') t = t.type;
  return t && t.kind === 'array' ? tsType(t.items, names) : 'unknown';
}

/**
 * The commands that write the document: those whose declared reply is the document view (the
 * named type the edit command replies with) or a record that carries it as its \`update\`. A
 * reply that may be null (the current document) is a read, not a write.
 */
/** The name of the document view's type: the reply of `edit`, or null without one. */
function documentView(schema) {
  const edit = schema.commands.find((c) => c.name === 'edit');
  return edit?.reply.kind === 'ref' ? edit.reply.name : null;
}

/** Whether a command's reply is the edit command's view or carries it as a required `update`. */
function repliesDocument(schema, c) {
  const view = documentView(schema);
  if (view === null) return false;
  const isView = (t) => t.kind === 'ref' && t.name === view;
  if (isView(c.reply)) return true;
  if (c.reply.kind !== 'ref') return false;
  const named = schema.types[c.reply.name];
  return named.kind === 'record' && named.fields.some((f) => f.key === 'update' && f.required && isView(f.type));
}

/**
 * A declaration's "writes" against its reply: a command writes the document exactly when its
 * reply is or carries the document (the page's document client reads the view in it), and a
 * project write replies nothing (the page reads the status after it).
 */
function checkWrites(schema) {
  schema.commands.forEach((c, i) => {
    const at = `commands[${i}] (${c.name})`;
    const document = repliesDocument(schema, c);
    if (document && c.writes !== 'document') fail(at, 'replies the document but does not write it');
    if (!document && c.writes === 'document') fail(at, 'writes the document but does not reply it');
    if (c.writes === 'project' && c.reply.kind !== 'null') fail(at, 'writes the project but replies more than nothing');
  });
}

const writesOf = (schema, writes) => schema.commands.filter((c) => c.writes === writes).map((c) => c.name);

/** The generated module's text for a checked schema. */
export function generate(input) {
  const schema = checkSchema(input);
  const names = nameTable(schema.types);
  const typeNames = Object.keys(schema.types).sort();
  const events = schema.events ?? [];
  const out = [];
  out.push(
    '// The typed command client, generated by tools/generate-commands.mjs from the schema',
    '// `tools/command-driver --schema` prints. Do not edit: run',
    '// `node tools/generate-commands.mjs --driver <build>/tools/command-driver` again.',
    '',
    "import { checkPayload, checkShape, type Shape } from '../wire/shapes';",
    '',
    '/** Any JSON value: what a reply carries through as another party wrote it (a Hub answer, an add-in\'s options). */',
    'export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };',
    '',
    '// The named types of the arguments, replies and event payloads ---------------------------',
    '',
  );
  for (const name of typeNames) out.push(namedDeclaration(name, schema.types[name], names), '');
  out.push('// Every command\'s arguments and reply ----------------------------------------------------', '');
  out.push('export interface Args {');
  for (const c of schema.commands) out.push(`  ${c.name}: ${argsType(c, names)};`);
  out.push('}', '');
  out.push('export interface Reply {');
  for (const c of schema.commands) out.push(`  ${c.name}: ${tsType(c.reply, names)};`);
  out.push('}', '');
  out.push(
    'export type CommandName = keyof Args & keyof Reply;',
    '',
    '/**',
    ' * The commands whose reply is the document view or carries it as `update`: they change the',
    ' * document, and the page sends them through its document client\'s queue.',
    ' */',
    'export const DOCUMENT_WRITES: ReadonlySet<CommandName> = new Set<CommandName>([',
    ...writesOf(schema, 'document').map((name) => `  ${text(name)},`),
    ']);',
    '',
    '/**',
    ' * The commands that change the project around the song and reply with nothing: the page runs',
    ' * them in its document client\'s queue followed by one status read (the stamp they moved).',
    ' */',
    'export const PROJECT_WRITES: ReadonlySet<CommandName> = new Set<CommandName>([',
    ...writesOf(schema, 'project').map((name) => `  ${text(name)},`),
    ']);',
    '',
    '/** The argument list of a command: the arguments may be left out when none is required. */',
    'export type ArgsOf<K extends CommandName> = {} extends Args[K] ? [args?: Args[K]] : [args: Args[K]];',
    '',
    '/** One operation of the edit command. */',
    `export type EditOperation = ${editOperation(schema, names)};`,
    '',
    '// The reply shapes the readers check --------------------------------------------------',
    '',
    'const TYPES: Readonly<Record<string, Shape>> = {',
  );
  for (const name of typeNames) out.push(`  ${JSON.stringify(name)}: ${JSON.stringify(schema.types[name])},`);
  out.push('};', '', 'const REPLIES: { readonly [K in CommandName]: Shape } = {');
  for (const c of schema.commands) out.push(`  ${c.name}: ${JSON.stringify(c.reply)},`);
  out.push(
    '};',
    '',
    '/** Whether a text names a command the schema declares. */',
    'export function isCommandName(name: string): name is CommandName {',
    '  return Object.prototype.hasOwnProperty.call(REPLIES, name);',
    '}',
    '',
    '/** Reads a reply of the command: the reply as its type, or a ReplyMismatch naming the first place that differs. */',
    'export function readReply<K extends CommandName>(name: K, reply: unknown): Reply[K] {',
    '  return checkShape<Reply[K]>(name, REPLIES[name], TYPES, reply);',
    '}',
    '',
    '/**',
    ' * The shapes with the document view taken as read: the document client\'s view reader reads',
    ' * the view (keeping unchanged tracks\' objects), and the rest of a reply is checked around it.',
    ' */',
    `const AROUND_VIEW: Readonly<Record<string, Shape>> = { ...TYPES, ${JSON.stringify(documentView(schema) ?? '')}: { kind: 'json' } };`,
    '',
    '/**',
    ' * Reads a reply the view reader read: the reply as its type, its document view (the reply, or',
    ' * the one it carries) not checked again; a ReplyMismatch names the first other place that differs.',
    ' */',
    'export function readAroundView<K extends CommandName>(name: K, reply: unknown): Reply[K] {',
    '  return checkShape<Reply[K]>(name, REPLIES[name], AROUND_VIEW, reply);',
    '}',
    '',
    '/** Sends a command with its arguments and resolves with the reply as it came. */',
    'export type Send = (name: string, args: Record<string, unknown>) => Promise<unknown>;',
    '',
    'export type Invoke = <K extends CommandName>(name: K, ...args: ArgsOf<K>) => Promise<Reply[K]>;',
    '',
    '/** The typed invoke over a sender: arguments of the command\'s type, the reply read against its declared type. */',
    'export function typedInvoke(send: Send): Invoke {',
    '  return <K extends CommandName>(name: K, ...args: ArgsOf<K>) =>',
    '    send(name, (args[0] ?? {}) as Record<string, unknown>).then((reply) => readReply(name, reply));',
    '}',
    '',
    '// Every event the back end sends and its payload ------------------------------------------',
    '',
  );
  out.push('export interface EventPayload {');
  for (const e of events) out.push(`  ${text(e.name)}: ${tsType(e.payload, names)};`);
  out.push('}', '', 'export type EventName = keyof EventPayload;', '', 'const EVENTS: { readonly [K in EventName]: Shape } = {');
  for (const e of events) out.push(`  ${text(e.name)}: ${JSON.stringify(e.payload)},`);
  out.push(
    '};',
    '',
    '/** Whether a text names an event the back end declares. */',
    'export function isEventName(name: string): name is EventName {',
    '  return Object.prototype.hasOwnProperty.call(EVENTS, name);',
    '}',
    '',
    '/** Reads a payload of the event: the payload as its type, or a PayloadMismatch naming the first place that differs. */',
    'export function readPayload<K extends EventName>(name: K, payload: unknown): EventPayload[K] {',
    '  return checkPayload<EventPayload[K]>(name, EVENTS[name], TYPES, payload);',
    '}',
    '',
    '/** Follows an event by its name, the handler given each payload as it came; resolves with the way to stop. */',
    'export type Subscribe = (name: string, handler: (payload: unknown) => void, target?: string) => Promise<() => void>;',
    '',
    'export type Listen = <K extends EventName>(name: K, handler: (payload: EventPayload[K]) => void, target?: string) => Promise<() => void>;',
    '',
    '/**',
    ' * The typed listen over a subscriber: the handler takes the payload of the event\'s declared type;',
    ' * a payload of another type does not reach it, and the PayloadMismatch is thrown to the subscriber.',
    ' */',
    'export function typedListen(subscribe: Subscribe): Listen {',
    '  return <K extends EventName>(name: K, handler: (payload: EventPayload[K]) => void, target?: string) =>',
    '    subscribe(name, (payload) => handler(readPayload(name, payload)), target);',
    '}',
    '',
  );
  return out.join('\n');
}

export const GENERATED_PATH = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'src', 'generated', 'commands.ts');

/** The schema a built command driver prints. */
export function driverSchema(driver) {
  const printed = execFileSync(driver, ['--schema'], { encoding: 'utf8', maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    return JSON.parse(printed);
  } catch {
    throw new SchemaError(`${driver} --schema printed something that is not JSON.`);
  }
}

function main(argv) {
  let schemaFile = null;
  let driver = null;
  let out = GENERATED_PATH;
  let check = false;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--schema') schemaFile = argv[++i];
    else if (a === '--driver') driver = argv[++i];
    else if (a === '--out') out = argv[++i];
    else if (a === '--check') check = true;
    else throw new SchemaError(`Unknown argument ${a}; use --schema FILE or --driver PROGRAM, and --check or --out FILE.`);
  }
  if ((schemaFile === null) === (driver === null)) throw new SchemaError('Give either --schema FILE or --driver PROGRAM.');
  let schema;
  if (driver !== null) schema = driverSchema(driver);
  else {
    try {
      schema = JSON.parse(readFileSync(schemaFile, 'utf8'));
    } catch (e) {
      throw new SchemaError(`Cannot read the schema ${schemaFile}: ${e.message}`);
    }
  }
  const generated = generate(schema);
  if (check) {
    let committed = '';
    try {
      committed = readFileSync(out, 'utf8');
    } catch {
      // A missing file is stale like any other.
    }
    if (committed !== generated) {
      process.stderr.write(`${out} is stale against the schema: run tools/generate-commands.mjs again.\n`);
      return 1;
    }
    return 0;
  }
  writeFileSync(out, generated);
  return 0;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    process.exitCode = main(process.argv.slice(2));
  } catch (e) {
    process.stderr.write(`${e instanceof SchemaError ? e.message : e.stack ?? e}\n`);
    process.exitCode = 1;
  }
}
