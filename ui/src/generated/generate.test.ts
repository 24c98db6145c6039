// The generator of the typed command client, over a small schema of every kind and tagging: the
// TypeScript it writes compiles, takes the right arguments (and event names and payload uses) and
// refuses wrong ones, and its readers accept the replies and payloads the back end writes and
// refuse others with the place named.

import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import fc from 'fast-check';
import ts from 'typescript';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { checkSchema, generate } from '../../tools/generate-commands.mjs';
import * as shapesModule from '../wire/shapes';

const SHAPES_SOURCE = path.join(__dirname, '..', 'wire', 'shapes.ts');

const mix = {
  kind: 'record',
  name: 'Mix',
  fields: [
    { key: 'volume', type: { kind: 'number' }, required: true },
    { key: 'pan', type: { kind: 'nullable', type: { kind: 'number' } }, required: false },
    { key: 'send-level', type: { kind: 'integer' }, required: false },
  ],
};

const SCHEMA = {
  version: 1,
  commands: [
    {
      name: 'edit',
      mode: 'async',
      family: 'Edit',
      answer: 'view',
      writes: 'document',
      args: [
        { key: 'edits', type: { kind: 'array', items: { kind: 'ref', name: 'EditJson' } }, required: true },
        { key: 'merge', type: { kind: 'bool' }, required: false },
      ],
      reply: { kind: 'ref', name: 'View' },
    },
    { name: 'get_mix', mode: 'sync', family: 'Mixer', answer: 'plain', writes: 'nothing', args: [], reply: { kind: 'ref', name: 'Mix' } },
    { name: 'current', mode: 'sync', family: 'Edit', answer: 'plain', writes: 'nothing', args: [], reply: { kind: 'nullable', type: { kind: 'ref', name: 'View' } } },
    { name: 'name_chords', mode: 'async', family: 'Edit', answer: 'plain', writes: 'nothing', args: [], reply: { kind: 'ref', name: 'ChordsNamed' } },
    { name: 'tag_song', mode: 'async', family: 'Edit', answer: 'plain', writes: 'document', args: [], reply: { kind: 'ref', name: 'Tagged' } },
    { name: 'undo', mode: 'async', family: 'Edit', answer: 'view', writes: 'document', args: [], reply: { kind: 'ref', name: 'View' } },
    {
      name: 'pick_source',
      mode: 'sync',
      family: 'Tracks',
      answer: 'plain',
      writes: 'project',
      args: [
        { key: 'track', type: { kind: 'integer' }, required: true },
        { key: 'source', type: { kind: 'ref', name: 'SoundSource' }, required: true },
        { key: 'guide', type: { kind: 'ref', name: 'Guide' }, required: false },
      ],
      reply: { kind: 'null' },
    },
    {
      name: 'stats',
      mode: 'sync',
      family: 'Audio',
      answer: 'plain',
      writes: 'nothing',
      args: [{ key: 'window', type: { kind: 'nullable', type: { kind: 'integer' } }, required: false }],
      reply: {
        kind: 'tuple',
        items: [{ kind: 'map', values: { kind: 'string' } }, { kind: 'ref', name: 'Level' }, { kind: 'ref', name: 'Marker' }, { kind: 'any' }],
      },
    },
  ],
  events: [
    { name: 'level-changed', payload: { kind: 'ref', name: 'Level' } },
    { name: 'mix-changed', payload: { kind: 'ref', name: 'Mix' } },
    { name: 'recorded', payload: { kind: 'ref', name: 'Marker' } },
    { name: 'shared', payload: { kind: 'json' } },
    { name: 'stopped', payload: { kind: 'null' } },
    { name: 'summary', payload: { kind: 'any' } },
  ],
  types: {
    EditJson: {
      kind: 'variant',
      name: 'EditJson',
      tagging: 'internal',
      tag: 'op',
      alternatives: [
        { name: 'setFret', shape: 'fields', type: { kind: 'record', name: 'SetFret', fields: [{ key: 'fret', type: { kind: 'integer' }, required: true }] } },
        { name: 'clear', shape: 'unit' },
        { name: 'mix', shape: 'newtype', type: { kind: 'ref', name: 'Mix' } },
      ],
    },
    Guide: { kind: 'enum', name: 'Guide', values: ['muteUnderClips', 'alwaysPlay'] },
    Level: {
      kind: 'variant',
      name: 'Level',
      tagging: 'adjacent',
      tag: 'type',
      content: 'value',
      alternatives: [
        { name: 'silent', shape: 'unit' },
        { name: 'db', shape: 'newtype', type: { kind: 'number' } },
      ],
    },
    Marker: {
      kind: 'variant',
      name: 'Marker',
      tagging: 'untagged',
      alternatives: [
        { name: 'none', shape: 'unit' },
        { name: 'at', shape: 'newtype', type: { kind: 'integer' } },
        { name: 'named', shape: 'fields', type: { kind: 'record', name: 'Named', fields: [{ key: 'name', type: { kind: 'string' }, required: true }] } },
      ],
    },
    Mix: mix,
    Record: { kind: 'record', name: 'Record', fields: [] },
    SoundSource: {
      kind: 'variant',
      name: 'SoundSource',
      tagging: 'external',
      alternatives: [
        { name: 'builtIn', shape: 'unit' },
        { name: 'file', shape: 'fields', type: { kind: 'record', name: 'FileSource', fields: [{ key: 'path', type: { kind: 'string' }, required: true }] } },
        { name: 'program', shape: 'newtype', type: { kind: 'integer' } },
      ],
    },
    // Carries the view, but not as a required update: not a write.
    ChordsNamed: {
      kind: 'record',
      name: 'ChordsNamed',
      fields: [
        { key: 'update', type: { kind: 'ref', name: 'View' }, required: false },
        { key: 'added', type: { kind: 'integer' }, required: true },
      ],
    },
    Tagged: {
      kind: 'record',
      name: 'Tagged',
      fields: [
        { key: 'update', type: { kind: 'ref', name: 'View' }, required: true },
        { key: 'tags', type: { kind: 'integer' }, required: true },
      ],
    },
    View: {
      kind: 'record',
      name: 'View',
      fields: [
        { key: 'song', type: { kind: 'any' }, required: true },
        { key: 'history', type: { kind: 'array', items: { kind: 'ref', name: 'View' } }, required: false },
        { key: 'odd', type: { kind: 'ref', name: 'Record' }, required: false },
      ],
    },
  },
};

let dir = '';
interface Generated {
  DOCUMENT_WRITES: ReadonlySet<string>;
  PROJECT_WRITES: ReadonlySet<string>;
  readReply(name: string, reply: unknown): unknown;
  isCommandName(name: string): boolean;
  typedInvoke(send: (name: string, args: Record<string, unknown>) => Promise<unknown>): (name: string, args?: unknown) => Promise<unknown>;
  readPayload(name: string, payload: unknown): unknown;
  isEventName(name: string): boolean;
  typedListen(
    subscribe: (name: string, handler: (payload: unknown) => void, target?: string) => Promise<() => void>,
  ): (name: string, handler: (payload: unknown) => void, target?: string) => Promise<() => void>;
}
let generated: Generated;

const OPTIONS: ts.CompilerOptions = {
  strict: true,
  noEmit: true,
  target: ts.ScriptTarget.ES2022,
  module: ts.ModuleKind.ESNext,
  moduleResolution: ts.ModuleResolutionKind.Bundler,
  noUnusedLocals: false,
  skipLibCheck: true,
  types: [],
};
// Every case compiles the same library declarations and generated module with a use file of its
// own: they are parsed once and handed to each program, so that a case parses only its use file
// (parsing the standard library's declarations again took most of each case's time).
const parsed = new Map<string, ts.SourceFile>();
let host: ts.CompilerHost | undefined;

function cachingHost(): ts.CompilerHost {
  const base = ts.createCompilerHost(OPTIONS);
  return {
    ...base,
    getSourceFile(fileName, languageVersion, onError, shouldCreate) {
      if (path.basename(fileName) === 'use.ts') return base.getSourceFile(fileName, languageVersion, onError, shouldCreate);
      let file = parsed.get(fileName);
      if (!file) {
        file = base.getSourceFile(fileName, languageVersion, onError, shouldCreate);
        if (file) parsed.set(fileName, file);
      }
      return file;
    },
  };
}

/** The diagnostics of compiling the generated module with one more file that uses it. */
function compile(use: string): string[] {
  writeFileSync(path.join(dir, 'use.ts'), use);
  host ??= cachingHost();
  const program = ts.createProgram([path.join(dir, 'use.ts')], OPTIONS, host);
  return ts.getPreEmitDiagnostics(program).map((d) => `${d.file ? path.basename(d.file.fileName) : ''}: ${ts.flattenDiagnosticMessageText(d.messageText, '\n')}`);
}

beforeAll(() => {
  dir = mkdtempSync(path.join(tmpdir(), 'generated-commands-'));
  mkdirSync(path.join(dir, 'generated'));
  mkdirSync(path.join(dir, 'wire'));
  const text = generate(SCHEMA);
  writeFileSync(path.join(dir, 'generated', 'commands.ts'), text);
  const shapes = readFileSync(SHAPES_SOURCE, 'utf8');
  writeFileSync(path.join(dir, 'wire', 'shapes.ts'), shapes);
  // The run-time half: the module as CommonJS, run over the page's own shapes module.
  const js = ts.transpileModule(text, { compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022 } }).outputText;
  const exports: Record<string, unknown> = {};
  const require = (name: string) => {
    if (name !== '../wire/shapes') throw new Error(`The generated module imports ${name}`);
    return shapesModule;
  };
  new Function('exports', 'require', js)(exports, require);
  generated = exports as unknown as Generated;
});

afterAll(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

describe('the generated types', () => {
  it('compile, and take the arguments and replies as declared', () => {
    const errors = compile(`
      import { typedInvoke, type EditOperation, type Reply, type SoundSource, type Level, type Marker, type RecordType } from './generated/commands';
      const invoke = typedInvoke(async () => null);
      const ops: EditOperation[] = [{ op: 'setFret', fret: 3 }, { op: 'clear' }, { op: 'mix', volume: 1, pan: null }];
      const sources: SoundSource[] = ['builtIn', { file: { path: '/a.sf2' } }, { program: 30 }];
      const levels: Level[] = [{ type: 'silent' }, { type: 'db', value: -6 }];
      const markers: Marker[] = [null, 3, { name: 'Verse' }];
      const empty: RecordType = {};
      void [ops, sources, levels, markers, empty];
      void invoke('edit', { edits: ops });
      void invoke('get_mix');
      void invoke('stats');
      void invoke('stats', { window: null });
      void invoke('pick_source', { track: 1, source: 'builtIn', guide: 'alwaysPlay' });
      async function replies(): Promise<number> {
        const m = await invoke('get_mix');
        const s: Reply['stats'] = await invoke('stats');
        return m.volume + (m.pan ?? 0) + (m['send-level'] ?? 0) + s[0]['x']!.length;
      }
      void replies;
    `);
    expect(errors).toEqual([]);
  });

  it('take each event\'s payload as its declared type', () => {
    const errors = compile(`
      import { typedListen, type EventName, type EventPayload, type JsonValue } from './generated/commands';
      const listen = typedListen(async () => () => {});
      void listen('mix-changed', (mix) => { const v: number = mix.volume + (mix.pan ?? 0); void v; });
      void listen('level-changed', (level) => { if (level.type === 'db') { const db: number = level.value; void db; } });
      void listen('stopped', (nothing) => { const n: null = nothing; void n; }, 'main');
      void listen('summary', (anything) => { const u: unknown = anything; void u; });
      void listen('shared', (value) => { const j: JsonValue = value; if (typeof value === 'object' && value !== null && !Array.isArray(value)) void value['any']; void j; });
      const names: EventName[] = ['level-changed', 'mix-changed', 'recorded', 'shared', 'stopped', 'summary'];
      const marker: EventPayload['recorded'] = { name: 'Verse' };
      void [names, marker];
    `);
    expect(errors).toEqual([]);
  });

  it.each([
    ['an event the schema lacks', `void listen('mix-change', () => {});`],
    ['a payload used as another type', `void listen('mix-changed', (mix) => { const s: string = mix.volume; void s; });`],
    ['a member the payload lacks', `void listen('mix-changed', (mix) => void mix.gain);`],
    ['a null payload used as a record', `void listen('stopped', (p) => void p.volume);`],
    ['an open JSON value used as a number unchecked', `void listen('shared', (p) => { const n: number = p; void n; });`],
    ['a function given as a JSON value', `const j: import('./generated/commands').JsonValue = () => 1; void j;`],
    ['a handler of another event\'s payload', `void listen('stopped', (p: import('./generated/commands').Mix) => void p);`],
  ])('refuse %s', (_what, line) => {
    const errors = compile(`import { typedListen } from './generated/commands';\nconst listen = typedListen(async () => () => {});\n${line}`);
    expect(errors.length).toBeGreaterThan(0);
    expect(errors.every((e) => e.startsWith('use.ts'))).toBe(true);
  });

  it.each([
    ['a command the schema lacks', `void invoke('get_mixes');`],
    ['a missing required argument', `void invoke('pick_source', { source: 'builtIn' });`],
    ['no arguments where some are required', `void invoke('pick_source');`],
    ['an argument of the wrong type', `void invoke('pick_source', { track: '1', source: 'builtIn' });`],
    ['a value outside an enum', `void invoke('pick_source', { track: 1, source: 'builtIn', guide: 'sometimes' });`],
    ['a unit alternative given as an object', `void invoke('pick_source', { track: 1, source: { builtIn: {} } });`],
    ['an edit operation with an unknown tag', `void invoke('edit', { edits: [{ op: 'setFrets', fret: 1 }] });`],
    ['an edit operation missing its field', `void invoke('edit', { edits: [{ op: 'setFret' }] });`],
    ['a reply used as another type', `async function f(): Promise<string> { return (await invoke('get_mix')).volume; } void f;`],
    ['an adjacent alternative without its content', `const l: import('./generated/commands').Level = { type: 'db' }; void l;`],
  ])('refuse %s', (_what, line) => {
    const errors = compile(`import { typedInvoke } from './generated/commands';\nconst invoke = typedInvoke(async () => null);\n${line}`);
    expect(errors.length).toBeGreaterThan(0);
    expect(errors.every((e) => e.startsWith('use.ts'))).toBe(true);
  });
});

describe('the generated readers', () => {
  it.each<[string, unknown]>([
    ['get_mix', { volume: 0.5 }],
    ['get_mix', { volume: 1, pan: null, 'send-level': 3, extra: 'kept' }],
    ['pick_source', null],
    ['stats', [{ a: 'b' }, { type: 'silent' }, null, [1, 2]]],
    ['stats', [{}, { type: 'db', value: -3.5 }, 7, null]],
    ['stats', [{}, { type: 'db', value: 0 }, { name: 'Chorus' }, 'anything']],
    ['edit', { song: {}, history: [{ song: null }, { song: 1, history: [] }], odd: {} }],
  ])('accept a reply of %s that matches: %j', (name, reply) => {
    expect(generated.readReply(name, reply)).toBe(reply);
  });

  it.each<[string, unknown, string]>([
    ['get_mix', null, 'reply should be a Mix object, not null'],
    ['get_mix', {}, 'reply.volume should be a number, not missing'],
    ['get_mix', { volume: '1' }, 'reply.volume should be a number, not "1"'],
    ['get_mix', { volume: 1, pan: 'left' }, 'reply.pan should be a number or null, not "left"'],
    ['get_mix', { volume: 1, 'send-level': 1.5 }, 'reply["send-level"] should be a whole number, not 1.5'],
    ['pick_source', false, 'reply should be null, not false'],
    ['stats', [{}, { type: 'silent' }, null], 'reply should be an array of 4, not an array of 3'],
    ['stats', [{ a: 1 }, { type: 'silent' }, null, 0], 'reply[0].a should be a text, not 1'],
    ['stats', [{}, { type: 'loud' }, null, 0], 'reply[1].type should be one of "silent", "db", not "loud"'],
    ['stats', [{}, { type: 'db' }, null, 0], 'reply[1].value should be a number, not missing'],
    ['stats', [{}, { type: 'silent' }, 'x', 0], 'reply[2] should be a Marker (any of "none", "at", "named"), not "x"'],
    ['stats', [{}, { type: 'silent' }, null], 'not an array of 3'],
    ['stats', [{}, { type: 'silent' }, null, undefined], 'reply[3] should be any value, not missing'],
    ['edit', { song: 1, history: [{ song: 1, history: [{}] }] }, 'reply.history[0].history[0].song should be any value, not missing'],
    ['edit', { song: 1, odd: [] }, 'reply.odd should be a Record object, not an array of 0'],
  ])('refuse a reply of %s that does not match: %j', (name, reply, message) => {
    expect(() => generated.readReply(name, reply)).toThrow(`The reply of ${name} does not match its declared type: `);
    expect(() => generated.readReply(name, reply)).toThrow(message);
  });

  it('send the arguments given (an empty record for none) and read what comes back', async () => {
    const sent: Array<[string, unknown]> = [];
    const replies: Record<string, unknown> = { get_mix: { volume: 2 }, pick_source: { volume: 2 } };
    const invoke = generated.typedInvoke(async (name, args) => {
      sent.push([name, args]);
      return replies[name];
    });
    await expect(invoke('get_mix')).resolves.toEqual({ volume: 2 });
    await expect(invoke('pick_source', { track: 1, source: 'builtIn' })).rejects.toThrow('The reply of pick_source does not match');
    expect(sent).toEqual([
      ['get_mix', {}],
      ['pick_source', { track: 1, source: 'builtIn' }],
    ]);
  });

  it('name the writes as the declarations say them', () => {
    expect([...generated.DOCUMENT_WRITES].sort()).toEqual(['edit', 'tag_song', 'undo']);
    expect([...generated.PROJECT_WRITES]).toEqual(['pick_source']);
  });

  it('know the commands the schema names', () => {
    expect(['edit', 'get_mix', 'stats', 'nope', 'toString'].map((n) => generated.isCommandName(n))).toEqual([true, true, true, false, false]);
  });
});

describe('the generated event readers', () => {
  it.each<[string, unknown]>([
    ['mix-changed', { volume: 0.5, extra: true }],
    ['level-changed', { type: 'db', value: -3 }],
    ['recorded', null],
    ['recorded', { name: 'Chorus' }],
    ['stopped', null],
    ['summary', { anything: [1] }],
    ['shared', { carried: [1, null, 'through'] }],
    ['shared', null],
  ])('accept a payload of %s that matches: %j', (name, payload) => {
    expect(generated.readPayload(name, payload)).toBe(payload);
  });

  it.each<[string, unknown, string]>([
    ['mix-changed', {}, 'payload.volume should be a number, not missing'],
    ['mix-changed', 'loud', 'payload should be a Mix object, not "loud"'],
    ['level-changed', { type: 'db' }, 'payload.value should be a number, not missing'],
    ['recorded', 'x', 'payload should be a Marker (any of "none", "at", "named"), not "x"'],
    ['stopped', {}, 'payload should be null, not an object'],
    ['summary', undefined, 'payload should be any value, not missing'],
    ['shared', undefined, 'payload should be any value, not missing'],
  ])('refuse a payload of %s that does not match: %j', (name, payload, message) => {
    expect(() => generated.readPayload(name, payload)).toThrow(`The payload of the event ${name} does not match its declared type: ${message}.`);
  });

  it('hand the handler only payloads of the declared type, and the mismatch to the subscriber', async () => {
    const subscribed: Array<[string, string | undefined]> = [];
    const deliver: Array<(payload: unknown) => void> = [];
    const listen = generated.typedListen(async (name, handler, target) => {
      subscribed.push([name, target]);
      deliver.push(handler);
      return () => {};
    });
    const got: unknown[] = [];
    await listen('mix-changed', (mix) => got.push(mix), 'mixer');
    await listen('stopped', (nothing) => got.push(nothing));
    expect(subscribed).toEqual([
      ['mix-changed', 'mixer'],
      ['stopped', undefined],
    ]);
    deliver[0]!({ volume: 1 });
    expect(() => deliver[0]!({ volume: 'high' })).toThrow('The payload of the event mix-changed does not match');
    deliver[1]!(null);
    expect(() => deliver[1]!(false)).toThrow('payload should be null, not false');
    expect(got).toEqual([{ volume: 1 }, null]);
  });

  it('read any value without failing otherwise than with a PayloadMismatch', () => {
    fc.assert(
      fc.property(fc.constantFrom(...SCHEMA.events.map((e) => e.name)), fc.anything(), (name, payload) => {
        try {
          expect(generated.readPayload(name, payload)).toBe(payload);
        } catch (e) {
          expect(e).toBeInstanceOf(shapesModule.PayloadMismatch);
        }
      }),
    );
  });

  it('know the events the schema names', () => {
    expect(['mix-changed', 'stopped', 'get_mix', 'mix', 'hasOwnProperty'].map((n) => generated.isEventName(n))).toEqual([true, true, false, false, false]);
  });
});

describe('the schema check', () => {
  const withCommand = (command: object) => ({ ...SCHEMA, commands: [...SCHEMA.commands, command] });
  const command = { name: 'x', mode: 'sync', family: 'Audio', answer: 'plain', writes: 'nothing', args: [], reply: { kind: 'null' } };
  it.each<[string, unknown, string]>([
    ['another version', { ...SCHEMA, version: 2 }, 'is not version 1'],
    ['a ref to a type it lacks', withCommand({ ...command, reply: { kind: 'ref', name: 'Nope' } }), 'refers to a type the schema lacks ("Nope")'],
    ['an unknown kind', withCommand({ ...command, reply: { kind: 'float' } }), 'has no known "kind" ("float")'],
    ['a command that does not say what it writes', withCommand({ ...command, writes: undefined }), 'commands[8] (x) has no "writes" (one of nothing, document, project)'],
    ['a command that replies the document and writes nothing', withCommand({ ...command, reply: { kind: 'ref', name: 'View' } }), 'commands[8] (x) replies the document but does not write it'],
    ['a command that carries the document and writes nothing', withCommand({ ...command, reply: { kind: 'ref', name: 'Tagged' } }), 'replies the document but does not write it'],
    ['a document write whose update may be missing', withCommand({ ...command, writes: 'document', reply: { kind: 'ref', name: 'ChordsNamed' } }), 'writes the document but does not reply it'],
    ['a project write that replies more than nothing', withCommand({ ...command, writes: 'project', reply: { kind: 'ref', name: 'Mix' } }), 'writes the project but replies more than nothing'],
    ['a command named twice', withCommand({ ...command, name: 'get_mix' }), 'names get_mix a second time'],
    ['an argument key twice', withCommand({ ...command, args: [{ key: 'a', type: { kind: 'null' }, required: true }, { key: 'a', type: { kind: 'null' }, required: false }] }), 'repeats the key a'],
    ['an adjacent variant without content', { ...SCHEMA, types: { ...SCHEMA.types, Level: { ...SCHEMA.types.Level, content: undefined } } }, 'adjacently tagged without a "content"'],
    ['a command name that is no identifier', withCommand({ ...command, name: "x'); alert(1); ('" }), 'has no command name'],
    ['events that are no list', { ...SCHEMA, events: {} }, 'has "events" that are not a list'],
    ['an event named twice', { ...SCHEMA, events: [...SCHEMA.events, SCHEMA.events[SCHEMA.events.length - 1]] }, 'names the event a second time'],
    ['events out of name order', { ...SCHEMA, events: [SCHEMA.events[1], SCHEMA.events[0]] }, 'events[1] (level-changed) is out of name order'],
    ['an event name that is no event name', { ...SCHEMA, events: [{ name: "x'; alert(1); '", payload: { kind: 'null' } }] }, 'events[0] has no event name'],
    ['an event without a payload type', { ...SCHEMA, events: [{ name: 'x' }] }, 'events[0].payload has no known "kind"'],
    ['an event payload of a type it lacks', { ...SCHEMA, events: [{ name: 'x', payload: { kind: 'ref', name: 'Nope' } }] }, 'events[0].payload refers to a type the schema lacks ("Nope")'],
  ])('refuses %s', (_what, schema, message) => {
    expect(() => checkSchema(schema)).toThrow(`The command schema is not valid: `);
    expect(() => checkSchema(schema)).toThrow(message);
  });

  it('takes a schema without events as one that declares none', () => {
    const { events: _events, ...withoutEvents } = SCHEMA;
    const text = generate(withoutEvents);
    expect(text).toContain('export interface EventPayload {\n}');
    expect(text).not.toContain("'mix-changed'");
  });

  it('writes the same text for the same schema', () => {
    expect(generate(JSON.parse(JSON.stringify(SCHEMA)))).toBe(generate(SCHEMA));
  });
});
