// @vitest-environment node
// The session, mixer, routing and master-preset readers against the real command bodies, through
// tools/command-driver: a song with two sections reads as two section scenes with section slots;
// a group of two read back from the arrangement's groups, and taking one member out removes it;
// the routing grid and the cue list as the views read them; and a master preset saved, renamed
// and exported under the offered file name, then imported again.

import { mkdtempSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it, type TestContext } from 'vitest';
import { DocumentClient, operation } from '../document/client';
import type { ArgsOf, CommandName } from '../generated/commands';
import { readSession } from '../session/session';
import { contractDrivers } from '../testing/driverContract';
import { groupOf, membersWithout, readGrid, toCues, trackGroups } from './mixer';
import { importedText, presetFileName } from './presets';

const startDriver = contractDrivers();
const NEEDS = ['new_document', 'edit', 'set_sections', 'get_session', 'get_arrangement', 'add_track_group', 'update_track_group', 'remove_track_group', 'get_routing_grid', 'get_cues', 'set_master_effects', 'save_user_preset', 'user_presets', 'rename_user_preset', 'export_user_preset', 'import_preset', 'effect_catalog'];

async function studio(ctx: TestContext) {
  const { shell } = await startDriver(ctx, NEEDS);
  const client = new DocumentClient(shell);
  await client.create(8, 16);
  await client.edit([{ op: 'addTrack', kind: { type: 'guitar', strings: 6 }, after: null }]);
  const run = <K extends CommandName>(name: K, ...args: ArgsOf<K>) => client.command(operation(name, ...args));
  return { shell, client, run };
}

describe('the mixer and session readers through the real commands', () => {
  it('reads section scenes, groups, the grid and the cues as the back end gives them', async (ctx) => {
    const t = await studio(ctx);
    await t.run('set_sections', { sections: [{ name: 'Intro', space: 0 }, { name: 'Verse', space: 64 }] });
    const session = readSession(await t.shell.command('get_session'))!;
    expect(session.launchQuantise).toBe('1 bar');
    expect(session.scenes.map((s) => [s.name, s.section])).toEqual([
      ['Intro', true],
      ['Verse', true],
    ]);
    expect(session.tracks.map((c) => [c.id, c.kind, c.slots.map((s) => s?.kind)])).toEqual([
      ['t-1', 'tab', ['section', 'section']],
      ['t-2', 'tab', ['section', 'section']],
    ]);

    await t.run('add_track_group', { name: 'Guitars', members: ['t-1', 't-2'] });
    let arrangement = (await t.shell.command('get_arrangement')) as Record<string, unknown>;
    expect(trackGroups(arrangement).map((g) => g.members)).toEqual([['t-1', 't-2']]);
    const group = groupOf(arrangement, 't-2')!;
    expect(membersWithout(group.members as string[], 't-1')).toBeNull();
    await t.run('remove_track_group', { id: group.id as string });
    arrangement = (await t.shell.command('get_arrangement')) as Record<string, unknown>;
    expect(trackGroups(arrangement)).toEqual([]);

    const grid = readGrid(await t.shell.command('get_routing_grid'));
    expect(grid.sources.map((s) => s.id)).toEqual(['t-1', 't-2']);
    expect(grid.destinations[0]).toEqual({ id: 'master', name: 'Master', kind: 'master' });
    expect(grid.cells.filter((c) => c.dest === 'master').every((c) => c.output)).toBe(true);
    expect(toCues(await t.shell.command('get_cues'))).toEqual([]);
  });

  it('saves, renames, exports and imports a master preset', async (ctx) => {
    const t = await studio(ctx);
    const catalog = (await t.shell.command('effect_catalog')) as Array<{ kind: string; params: Array<{ id: string; default: number }> }>;
    const limiter = catalog.find((e) => e.kind === 'master.limiter');
    if (!limiter) ctx.skip('the catalogue has no master limiter');
    const params = Object.fromEntries(limiter!.params.map((p) => [p.id, p.default]));
    await t.run('set_master_effects', { effects: [{ id: '', kind: 'master.limiter', bypass: false, params }] });
    const target = { master: 0 };
    await t.run('save_user_preset', { target, name: 'Con' });
    await t.run('rename_user_preset', { target, from: 'Con', to: 'Lead: crunch?', replace: false });
    const names = (await t.shell.command('user_presets', { target })).map((p) => p.name);
    expect(names).toContain('Lead: crunch?');
    const folder = mkdtempSync(join(tmpdir(), 'tunvale-preset-'));
    ctx.onTestFinished(() => rmSync(folder, { recursive: true, force: true }));
    const path = join(folder, presetFileName('Lead: crunch?'));
    expect(path.endsWith('Lead_ crunch_.tnvpreset')).toBe(true);
    await t.run('export_user_preset', { target, name: 'Lead: crunch?', path });
    expect(existsSync(path)).toBe(true);
    const imported = await t.shell.command('import_preset', { path });
    expect(imported.name.startsWith('Lead: crunch?')).toBe(true);
    // An effect's preset, not a chain's: the panel names the effect it is for.
    expect(imported.kind).not.toBe('chain');
    expect(importedText(imported)[0]).toMatch(/^Added “Lead: crunch\?.*” to presets for .+\. Saved to your preset library\.$/);
  });
});
