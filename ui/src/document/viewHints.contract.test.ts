// @vitest-environment node
// The hints beside the document view, against the real command bodies: tools/command-driver run
// with --hints prints each answer that carries the view as the window shell hands it to a page.
// Random edit sequences with undo, redo, track moves and set-up changes, each reply read through
// its hints equal to JSON.parse of the whole text; and the part revisions: a command after which
// the text of project_settings, get_arrangement or get_session changed moved that part's revision.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { decodeReply } from '../wire/bridge';
import { findCommandDriver } from '../testing/commandDriver';
import type { DocumentView } from './types';
import type { PartRevisions } from '../generated/commands';
import { ViewReader } from './viewReader';

/** The driver with --hints, answering one line per command (events are left out). */
class HintedDriver {
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly waiting: Array<(line: string) => void> = [];
  readonly home = mkdtempSync(path.join(tmpdir(), 'tunvale-hints-'));

  constructor(program: string) {
    const env = { ...process.env, HOME: this.home, XDG_DATA_HOME: path.join(this.home, 'data'), XDG_STATE_HOME: path.join(this.home, 'state'), XDG_CACHE_HOME: path.join(this.home, 'cache'), XDG_CONFIG_HOME: path.join(this.home, 'config'), XDG_RUNTIME_DIR: path.join(this.home, 'runtime') };
    this.child = spawn(program, ['--hints'], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      if (line.startsWith('{"event":')) return;
      this.waiting.shift()?.(line);
    });
  }

  /** The reply line to one command: {"hints": …, "ok": …}, {"ok": …} or {"error": …}. */
  call(cmd: string, args: unknown = {}, holds: readonly number[] = []): Promise<string> {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.child.stdin.write(`${JSON.stringify(holds.length > 0 ? { cmd, args, holds } : { cmd, args })}\n`);
    });
  }

  async close(): Promise<void> {
    const ended = new Promise((resolve) => this.child.on('close', resolve));
    this.child.stdin.end();
    await ended;
    rmSync(this.home, { recursive: true, force: true });
  }
}

type Command = [name: string, args: unknown];

const guitar = { op: 'addTrack', kind: { type: 'guitar', strings: 6 }, after: null };
// The commands of a document's life: tab edits, track moves, undo and redo, set-up changes
// (names with characters beyond ASCII and beyond U+FFFF), and changes of the project around the
// song (sections, the clip launcher, buses, audio tracks, the view state, the tempo).
const commandArb: fc.Arbitrary<Command> = fc.oneof(
  fc.record({ t: fc.nat(3), s: fc.nat(40), g: fc.nat(5), fret: fc.nat(24), merge: fc.boolean() }).map(({ t, s, g, fret, merge }): Command => ['edit', { edits: [{ op: 'setNote', track: t, space: s, string: g, value: { fret } }], merge }]),
  fc.constant<Command>(['edit', { edits: [guitar] }]),
  fc.record({ from: fc.nat(3), to: fc.nat(3) }).map(({ from, to }): Command => ['edit', { edits: [{ op: 'moveTrack', from, to }] }]),
  fc.nat(3).map((t): Command => ['edit', { edits: [{ op: 'deleteTrack', track: t }] }]),
  fc.record({ t: fc.nat(3), at: fc.nat(30), count: fc.integer({ min: 1, max: 16 }) }).map(({ t, at, count }): Command => ['edit', { edits: [{ op: 'insertSpaces', tracks: [t], at, count }] }]),
  fc.constant<Command>(['undo', {}]),
  fc.constant<Command>(['redo', {}]),
  fc.record({ t: fc.nat(3), name: fc.constantFrom('Lead', 'Gítar – 2', 'Bass 🎸', '"quoted"', '') }).map(({ t, name }): Command => ['set_track_setup', { track: t, setup: { name } }]),
  fc.record({ name: fc.constantFrom('Verse', 'Chorus é'), space: fc.nat(48) }).map(({ name, space }): Command => ['set_sections', { sections: [{ name, space }] }]),
  fc.constantFrom<Command>(['set_launch_quantise', { quantise: '1 bar' }], ['set_launch_quantise', { quantise: '1/4' }]),
  fc.constant<Command>(['add_bus', { name: 'Drums bus', kind: 'group' }]),
  fc.constant<Command>(['add_audio_track', { name: 'Vox' }]),
  fc.nat(9).map((n): Command => ['set_view_state', { view: { zoom: n } }]),
  fc.record({ space: fc.nat(40), bpm: fc.integer({ min: 60, max: 200 }) }).map(({ space, bpm }): Command => ['set_tempo_at', { space, bpm }]),
  // Changes kept outside the history: a tab track's mix (the practice mixer's), a drag of an
  // effect's control that joins the step before, and the mixer's transport-side mix.
  fc.record({ t: fc.constantFrom('t-1', 't-2'), mute: fc.boolean() }).map(({ t, mute }): Command => ['set_track_mix', { track: t, change: { mute } }]),
  fc.constant<Command>(['set_track_effects', { track: 0, effects: [{ kind: 'drive.boost', params: { gain: 0.5 } }] }]),
  fc.integer({ min: 0, max: 10 }).map((n): Command => ['set_effect_param', { track: 0, slot: 0, param: 'gain', value: n / 10 }]),
  fc.record({ t: fc.nat(1), volume: fc.nat(127) }).map(({ t, volume }): Command => ['transport_track_mix', { track: t, mute: false, solo: false, volume }]),
);

/** A fret anywhere in a song of 40 bars, in any of its runs of notes. */
const farNoteArb: fc.Arbitrary<Command> = fc
  .record({ t: fc.nat(2), s: fc.nat(639), g: fc.nat(5), fret: fc.nat(24) })
  .map(({ t, s, g, fret }): Command => ['edit', { edits: [{ op: 'setNote', track: t, space: s, string: g, value: { fret } }] }]);

/** The value a reply line carries, as the page's bridge reads it. */
const whole = (line: string) => decodeReply(line.startsWith('{"error":') ? JSON.stringify({ err: JSON.parse(line).error }) : line);

/** Whether the reply's value is the document view, or a record carrying it as `update`. */
function carriesView(line: string): boolean {
  const read = whole(line);
  if (!read.ok || read.value === null || typeof read.value !== 'object') return false;
  const v = read.value as Record<string, unknown>;
  const view = (v.update ?? v) as Record<string, unknown> | null;
  return !!view && typeof view === 'object' && 'song' in view && 'status' in view;
}

const PARTS: Array<[keyof PartRevisions, string]> = [
  ['project', 'project_settings'],
  ['arrangement', 'get_arrangement'],
  ['session', 'get_session'],
];

let driver: HintedDriver | null = null;
beforeAll(() => {
  const program = findCommandDriver();
  if (program) driver = new HintedDriver(program);
});
afterAll(async () => {
  await driver?.close();
});

describe('the hints beside the document view', () => {
  it('a reply read through its hints is JSON.parse of the whole text, over random edit sequences', async (ctx) => {
    if (!driver) return ctx.skip('waits for tools/command-driver');
    const d = driver;
    let hinted = 0;
    let fellBack = 0;
    await fc.assert(
      fc.asyncProperty(fc.array(commandArb, { minLength: 1, maxLength: 24 }), async (commands) => {
        const reader = new ViewReader();
        const steps: Command[] = [['new_document', { bars: 4, spaces: 16 }], ['edit', { edits: [guitar] }], ...commands];
        for (const [name, args] of steps) {
          const line = await d.call(name, args);
          if (carriesView(line)) expect(line.startsWith('{"hints":'), `${name} answers the view without hints`).toBe(true);
          if (line.startsWith('{"error":')) continue;
          const read = reader.read(line);
          expect(read, name).toStrictEqual(whole(line));
          expect(JSON.stringify(read)).toBe(JSON.stringify(whole(line)));
        }
        hinted += reader.counts.hinted;
        fellBack += reader.counts.fellBack;
      }),
      { numRuns: 12 },
    );
    // The shell's hints are right: no reply had to be scanned.
    expect(hinted).toBeGreaterThan(0);
    expect(fellBack).toBe(0);
  }, 300_000);

  it('a reply that leaves out the texts the call listed as held reads as the whole view, over random edit sequences', async (ctx) => {
    if (!driver) return ctx.skip('waits for tools/command-driver');
    const d = driver;
    let putBack = 0;
    let partsPutBack = 0;
    let parsed = 0;
    let tracksSeen = 0;
    await fc.assert(
      fc.asyncProperty(fc.array(fc.oneof(commandArb, farNoteArb), { minLength: 1, maxLength: 24 }), fc.nat(24), async (commands, reloadAt) => {
        let reader = new ViewReader();
        // Long enough for three runs of notes a track, each filled a little.
        const fill = [0, 300, 600].map((space) => ({ op: 'setNote', track: 0, space, string: 1, value: { fret: 2 } }));
        const steps: Command[] = [['new_document', { bars: 40, spaces: 16 }], ['edit', { edits: [guitar] }], ['edit', { edits: [guitar] }], ['edit', { edits: fill }], ...commands];
        for (const [n, [name, args]] of steps.entries()) {
          // A page reloaded part way through starts again holding nothing.
          if (n === reloadAt) reader = new ViewReader();
          const pin = reader.pin();
          const line = await d.call(name, args, pin.holds);
          if (line.startsWith('{"error":')) continue;
          const read = pin.read(line);
          if (!carriesView(line)) {
            expect(read, name).toStrictEqual(whole(line));
            continue;
          }
          // The view the whole reply would carry is the document's now, which current_document tells whole.
          const now = whole(await d.call('current_document'));
          const value = (read as { value: Record<string, unknown> }).value;
          const view = 'update' in value ? value.update : value;
          expect(view, `${name} ${JSON.stringify(args)}`).toStrictEqual((now as { value: unknown }).value);
          expect(JSON.stringify(view)).toBe(JSON.stringify((now as { value: unknown }).value));
          tracksSeen += (view as DocumentView).song.tracks.length;
        }
        putBack += reader.counts.putBack;
        partsPutBack += reader.counts.partsPutBack;
        parsed += reader.counts.tracksParsed;
      }),
      { numRuns: 12 },
    );
    // Texts were left out and put back, whole tracks and parts of tracks sent, and most tracks
    // were not parsed again.
    expect(putBack).toBeGreaterThan(partsPutBack);
    expect(partsPutBack).toBeGreaterThan(0);
    expect(parsed).toBeLessThan(tracksSeen / 2);
  }, 300_000);

  it('a command after which a part reads otherwise moved that part\u2019s revision', async (ctx) => {
    if (!driver) return ctx.skip('waits for tools/command-driver');
    const d = driver;
    const texts = async () => Promise.all(PARTS.map(([, read]) => d.call(read)));
    const parts = async () => (JSON.parse(await d.call('document_parts')) as { ok: PartRevisions }).ok;
    // How often each part read otherwise after a command, so that the test is seen to test something.
    const changed = { project: 0, arrangement: 0, session: 0 };
    await fc.assert(
      fc.asyncProperty(fc.array(commandArb, { minLength: 1, maxLength: 16 }), async (commands) => {
        await d.call('new_document', { bars: 4, spaces: 16 });
        await d.call('edit', { edits: [guitar] });
        let before = await texts();
        let revisions = await parts();
        for (const [name, args] of commands) {
          const line = await d.call(name, args);
          const after = await texts();
          const now = await parts();
          // The parts the hints carry are the document's.
          if (line.startsWith('{"hints":')) expect((JSON.parse(line) as { hints: { parts: PartRevisions } }).hints.parts).toEqual(now);
          PARTS.forEach(([part, read], i) => {
            if (after[i] !== before[i]) changed[part]++;
            if (after[i] !== before[i]) expect(now[part], `${name} ${JSON.stringify(args)} changed ${read} but not the ${part} revision`).not.toBe(revisions[part]);
          });
          before = after;
          revisions = now;
        }
      }),
      { numRuns: 12 },
    );
    expect(Object.values(changed).every((n) => n > 0), JSON.stringify(changed)).toBe(true);
  }, 300_000);
});
