// Property tests of the two readers of outside bytes the typed client adds: the reply check
// (any JSON value against any shape only ever matches or gives a ReplyMismatch) and the schema
// check of the generator (any JSON document is a schema or a sentence saying why not).

import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { checkSchema } from '../../tools/generate-commands.mjs';
import { checkShape, ReplyMismatch, type Shape } from './shapes';

const leaf = fc.constantFrom<Shape>({ kind: 'null' }, { kind: 'bool' }, { kind: 'integer' }, { kind: 'number' }, { kind: 'string' }, { kind: 'any' }, { kind: 'ref', name: 'Node' });
const shape: fc.Arbitrary<Shape> = fc.letrec<{ shape: Shape }>((tie) => ({
  shape: fc.oneof(
    { depthSize: 'small', withCrossShrink: true },
    leaf,
    fc.record({ kind: fc.constant('array' as const), items: tie('shape') }),
    fc.record({ kind: fc.constant('tuple' as const), items: fc.array(tie('shape'), { maxLength: 3 }) }),
    fc.record({ kind: fc.constant('map' as const), values: tie('shape') }),
    fc.record({ kind: fc.constant('nullable' as const), type: tie('shape') }),
    fc.record({ kind: fc.constant('enum' as const), name: fc.constant('E'), values: fc.array(fc.string({ maxLength: 3 }), { maxLength: 3 }) }),
    fc.record({
      kind: fc.constant('record' as const),
      name: fc.constant('R'),
      fields: fc.array(fc.record({ key: fc.string({ maxLength: 3 }), type: tie('shape'), required: fc.boolean() }), { maxLength: 3 }),
    }),
    fc.record({
      kind: fc.constant('variant' as const),
      name: fc.constant('V'),
      tagging: fc.constantFrom('external' as const, 'internal' as const, 'adjacent' as const, 'untagged' as const),
      tag: fc.constant('type'),
      content: fc.constant('value'),
      alternatives: fc.array(
        fc.oneof(
          fc.record({ name: fc.string({ maxLength: 3 }), shape: fc.constant('unit' as const) }),
          fc.record({ name: fc.string({ maxLength: 3 }), shape: fc.constantFrom('fields' as const, 'newtype' as const), type: tie('shape') }),
        ),
        { maxLength: 3 },
      ),
    }),
  ),
})).shape;

// A type that refers to itself, so that the check's recursion through refs is exercised too.
const TYPES: Record<string, Shape> = {
  Node: { kind: 'record', name: 'Node', fields: [{ key: 'next', type: { kind: 'nullable', type: { kind: 'ref', name: 'Node' } }, required: false }] },
};

describe('the reply check', () => {
  it('matches or names a mismatch, whatever the value and the shape', () => {
    fc.assert(
      fc.property(shape, fc.jsonValue(), (s, value) => {
        try {
          expect(checkShape('probe', s, TYPES, value)).toBe(value);
        } catch (e) {
          expect(e).toBeInstanceOf(ReplyMismatch);
          expect((e as Error).message).toMatch(/^The reply of probe does not match its declared type: reply.* should be .+, not .+\.$/);
        }
      }),
      { numRuns: 2000 },
    );
  });

  it.each<[string, Shape, unknown, boolean]>([
    ['a finite number', { kind: 'number' }, -96.5, true],
    ['a number that was not finite, written as null', { kind: 'number' }, null, true],
    ['a number inside a record, written as null', { kind: 'record', name: 'Level', fields: [{ key: 'db', type: { kind: 'number' }, required: true }] }, { db: null }, true],
    ['text for a number', { kind: 'number' }, '-inf', false],
    ['null for an integer', { kind: 'integer' }, null, false],
    ['a fraction for an integer', { kind: 'integer' }, 0.5, false],
  ])('%s: taken %s', (_what, s, value, taken) => {
    if (taken) expect(checkShape('probe', s, TYPES, value)).toBe(value);
    else expect(() => checkShape('probe', s, TYPES, value)).toThrow(ReplyMismatch);
  });

  it('stops at a depth that would exhaust the stack, with a mismatch', () => {
    let deep: unknown = null;
    for (let i = 0; i < 100_000; i++) deep = { next: deep };
    expect(() => checkShape('probe', { kind: 'ref', name: 'Node' }, TYPES, deep)).toThrow('reply should be nested at most 1000 steps deep, not nested deeper.');
  });
});

describe('the schema check', () => {
  it('takes a schema or refuses it with a sentence, whatever the document', () => {
    const kinds = fc.constantFrom('null', 'any', 'array', 'tuple', 'map', 'nullable', 'ref', 'record', 'enum', 'variant', 'float');
    const loose = fc.letrec<{ t: unknown }>((tie) => ({
      t: fc.oneof(
        { depthSize: 'small' },
        fc.jsonValue({ maxDepth: 2 }),
        fc.record(
          {
            kind: kinds,
            items: fc.oneof(tie('t'), fc.array(tie('t'), { maxLength: 2 })),
            // A map's values, or an enum's.
            values: fc.oneof(tie('t'), fc.array(fc.constantFrom('a', 'b', 3))),
            type: tie('t'),
            name: fc.constantFrom('A', 'B', 7),
            fields: fc.array(fc.record({ key: fc.constantFrom('a', 'b', 1), type: tie('t'), required: fc.constantFrom(true, false, 'yes') }), { maxLength: 2 }),
            tagging: fc.constantFrom('external', 'internal', 'adjacent', 'untagged', 'other'),
            tag: fc.constantFrom('type', 3),
            content: fc.constantFrom('value', null),
            alternatives: fc.array(fc.record({ name: fc.constantFrom('x', 'y', 2), shape: fc.constantFrom('unit', 'fields', 'newtype', 'odd'), type: tie('t') }), { maxLength: 2 }),
          },
          { requiredKeys: ['kind'] },
        ),
      ),
    })).t;
    const document = fc.record(
      {
        version: fc.constantFrom(1, 2, '1'),
        commands: fc.oneof(
          fc.array(fc.record({ name: fc.constantFrom('a', 'b', 'B', 1), args: fc.array(fc.record({ key: fc.constantFrom('k', 'l'), type: loose, required: fc.boolean() }), { maxLength: 2 }), reply: loose }), { maxLength: 3 }),
          fc.jsonValue({ maxDepth: 1 }),
        ),
        types: fc.oneof(fc.dictionary(fc.constantFrom('A', 'B'), loose), fc.jsonValue({ maxDepth: 1 })),
      },
      { requiredKeys: [] },
    );
    fc.assert(
      fc.property(fc.oneof(document, fc.jsonValue()), (doc) => {
        try {
          checkSchema(doc);
        } catch (e) {
          expect((e as Error).message).toMatch(/^The command schema is not valid: .+\.$/);
        }
      }),
      { numRuns: 3000 },
    );
  });
});
