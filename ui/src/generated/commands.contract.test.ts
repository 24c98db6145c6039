// The committed typed command client against the schema the built command driver prints: the
// file must be what the generator writes from that schema, so that a command or an event declared
// anew, or declared otherwise, on the back end shows here until the page's client is generated
// again (its write lists, DOCUMENT_WRITES and PROJECT_WRITES, with it). And the schema's events
// are every event the back end's sources declare, and its writes what each declaration says.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { driverSchema, generate, GENERATED_PATH } from '../../tools/generate-commands.mjs';
import { findCommandDriver } from '../testing/commandDriver';

describe('the generated command client', () => {
  it('is what the generator writes from the command driver’s schema', (ctx) => {
    const driver = findCommandDriver();
    if (!driver) {
      ctx.skip(true, 'needs tools/command-driver');
      return;
    }
    const expected = generate(driverSchema(driver));
    const committed = readFileSync(GENERATED_PATH, 'utf8');
    // A plain comparison of two long texts says little; the first differing line says where.
    const a = committed.split('\n');
    const b = expected.split('\n');
    const at = a.findIndex((line, i) => line !== b[i]);
    const where = at < 0 && a.length === b.length ? null : { line: (at < 0 ? Math.min(a.length, b.length) : at) + 1, committed: a[at] ?? '(end)', schema: b[at] ?? '(end)' };
    expect(where, 'src/generated/commands.ts is stale: run node tools/generate-commands.mjs --driver <build>/tools/command-driver').toBeNull();
  });
});

/** The texts of the back end's sources (apps/desktop/src) without their line comments. */
function desktopSources(): string[] {
  const out: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const at = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(at);
      else if (/\.(cpp|hpp)$/.test(entry.name)) out.push(readFileSync(at, 'utf8').replace(/\/\/.*$/gm, ''));
    }
  };
  walk(path.join(__dirname, '..', '..', '..', 'apps', 'desktop', 'src'));
  return out;
}

describe('the schema\'s events', () => {
  it('are the events the back end\'s sources declare, each listed once', (ctx) => {
    const driver = findCommandDriver();
    if (!driver) {
      ctx.skip(true, 'needs tools/command-driver');
      return;
    }
    const declared: string[] = [];
    for (const text of desktopSources()) {
      for (const m of text.matchAll(/declare_event<[^;]*?>\("([^"]*)"\)/g)) declared.push(m[1]!);
    }
    const listed = (driverSchema(driver) as { events: Array<{ name: string }> }).events.map((e) => e.name);
    expect(listed).toEqual([...declared].sort());
  });
});

describe('the schema\'s writes', () => {
  it('are what each command\'s declaration says: the document for a view answer or WritesDocument, the project for WritesProject', (ctx) => {
    const driver = findCommandDriver();
    if (!driver) {
      ctx.skip(true, 'needs tools/command-driver');
      return;
    }
    const declared = new Map<string, string>();
    for (const text of desktopSources()) {
      // A declaration may name its writes by a short form or in full, and may end with whether it
      // pushes the song after its answer.
      for (const m of text.matchAll(/\{"([a-z_]+)", (?:Sync|Async), Family::\w+, (\w+)(?:, (\w+(?:::\w+)?))?(?:, (?:true|false))?\}/g)) {
        const named = m[3]?.replace('Writes::', 'Writes');
        const writes = m[2] === 'View' || named === 'WritesDocument' ? 'document' : named === 'WritesProject' ? 'project' : 'nothing';
        declared.set(m[1]!, writes);
      }
    }
    const commands = (driverSchema(driver) as { commands: Array<{ name: string; writes: string }> }).commands;
    const listed = Object.fromEntries(commands.map((c) => [c.name, c.writes]));
    const expected = Object.fromEntries(commands.map((c) => [c.name, declared.get(c.name) ?? '(no declaration found)']));
    expect(listed).toEqual(expected);
  });
});
