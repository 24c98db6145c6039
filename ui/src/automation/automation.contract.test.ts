// @vitest-environment node
// Automation against the real command bodies, through tools/command-driver: a touch pass of the
// recorder lands in the song as its range replacement (points only in the held span, then the
// restoring point), its holds are taken, and lane point edits of a tab track write, rewrite and
// remove the points they name.

import { describe, expect, it, type TestContext } from 'vitest';
import { DocumentClient } from '../document/client';
import { AutomationViewState } from '../mirror/automationView';
import { tabLaneId } from '../mirror/lanes';
import { ArrangementMirror } from '../mirror/mirror';
import { contractDrivers } from '../testing/driverContract';
import { transportReport } from '../transport/testing';
import { removePointCommand, setPointCommand, type PointCommand } from './lanes';
import { AutomationRecorder } from './recorder';
import { rowTargets } from './targets';
import { shellWriter } from '../testing/writer';

const startDriver = contractDrivers();

const NEEDS = ['new_document', 'current_document', 'project_settings', 'get_arrangement', 'set_view_state', 'set_automation_holds', 'replace_automation_ranges', 'set_automation_point', 'remove_automation_point'];

async function studio(ctx: TestContext) {
  const { shell } = await startDriver(ctx, NEEDS);
  const client = new DocumentClient(shell);
  await client.create(4, 16);
  const mirror = new ArrangementMirror(shell, null);
  await mirror.refresh();
  const view = new AutomationViewState(shellWriter(shell), {});
  let ms = 0;
  const recorder = new AutomationRecorder({ shell, mirror, view, storage: null, now: () => ms });
  const errors: string[] = [];
  const doc = () => client.document!;
  recorder.attach({ song: doc().song, path: doc().status.path, docId: doc().status.docId }, client, (t) => errors.push(t));
  const report = (seconds: number, playing = true) => {
    ms += 33;
    recorder.onTransport(transportReport({ playing, countingIn: false, seconds }));
  };
  return { shell, client, mirror, view, recorder, errors, doc, report };
}

const volumeOf = (song: { tracks: Array<{ automation?: Array<{ s: number; param: unknown; value: number; ramp: unknown }> }> }) =>
  (song.tracks[0]!.automation ?? []).filter((p) => p.param === 'volume').map((p) => ({ s: p.s, value: p.value, ramp: p.ramp }));

describe('automation through the real commands', () => {
  it('writes a touch pass only where the fader was held, then restores the old value', async (ctx) => {
    const t = await studio(ctx);
    const row = tabLaneId(t.doc().song.tracks[0]!, 0);
    const volume = rowTargets(t.doc().song, t.mirror.snapshot(), row)[0]!;
    t.recorder.setRowMode(row, 'touch');
    const tempo = t.doc().song.tempo;
    const space = 15 / tempo;
    let value = volume.current;
    let grabbedAt = NaN;
    let releasedAt = NaN;
    for (let s = 0; s <= 6; s += 0.033) {
      if (s >= 2 && s < 2.033) {
        grabbedAt = t.recorder.now();
        t.recorder.grab(volume);
      }
      if (s > 2 && s < 3.5) t.recorder.move(volume, (value = Math.max(0, value - 2)));
      if (s >= 3.5 && s < 3.533) {
        releasedAt = t.recorder.now();
        t.recorder.release(volume);
      }
      t.report(s);
    }
    t.report(6, false);
    await t.recorder.settled();
    expect(t.errors).toEqual([]);
    const written = volumeOf(t.doc().song);
    const spaces = written.map((p) => p.s);
    expect(Math.min(...spaces)).toBe(Math.floor(grabbedAt / space));
    const restore = written[written.length - 1]!;
    expect(restore).toEqual({ s: Math.floor(releasedAt / space) + 1, value: volume.current, ramp: false });
    expect(spaces.slice(0, -1).every((s) => s <= Math.floor(releasedAt / space))).toBe(true);
    expect(written.length).toBeGreaterThan(2);
    expect(written[0]!.ramp).toBe(false);
  });

  it('sets, moves and removes a tab lane point', async (ctx) => {
    const t = await studio(ctx);
    const lane = { kind: 'track', track: 0, effect: 'mix', param: 'volume' } as const;
    const run = (op: PointCommand) => t.client.command(op);
    await run(setPointCommand(lane, 4, 90, false));
    expect(volumeOf(t.doc().song)).toEqual([{ s: 4, value: 90, ramp: false }]);
    await run(setPointCommand(lane, 6, 70, true, 4));
    expect(volumeOf(t.doc().song)).toEqual([{ s: 6, value: 70, ramp: true }]);
    await run(removePointCommand(lane, 6));
    expect(volumeOf(t.doc().song)).toEqual([]);
  });
});
