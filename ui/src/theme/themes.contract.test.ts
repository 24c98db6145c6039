// @vitest-environment node
// The front end's theme and workspace readers against the real commands, through
// tools/command-driver: every built-in theme and a saved one as theme_get answers them, and a
// workspace file made by the front end's own code out through workspace_export and back through
// workspace_import.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { contractDrivers } from '../testing/driverContract';
import { builtInSetup, BUILT_INS, type Workspace } from '../workspaces/workspaces';
import { parseFile, workspaceFileText } from '../workspaces/workspaceFile';
import { COLOUR_SLOTS, readTheme } from './applyTheme';

const start = contractDrivers();

describe('the theme replies', () => {
  it('every built-in theme and a saved one read whole in the front end', async (ctx) => {
    const { shell } = await start(ctx, ['themes_list', 'theme_get', 'theme_save', 'theme_current']);
    const list = await shell.command('themes_list');
    expect(list.map((e) => e.id)).toEqual([
      'blackface-65', 'tweed-57', 'custom-color', 'fernhollow', 'sunburst-studio',
      'studio-dark', 'studio-light', 'classic-kelvane', 'high-contrast', 'midnight',
    ]);
    for (const entry of list) {
      const theme = await shell.command('theme_get', { id: entry.id });
      const writes = readTheme(theme);
      expect(writes.id).toBe(entry.id);
      expect(writes.name).toBe(entry.name);
      expect(writes.dark).toBe(entry.dark);
      expect(writes.density).toBe('comfortable');
      expect(writes.texture === 'none').toBe(!entry.vibe);
      // Every colour slot of the front end is given, in a form it takes.
      expect([...writes.colours.keys()]).toEqual([...COLOUR_SLOTS]);
      expect(writes.fonts.ui).not.toBeNull();
      expect(writes.fonts.tab).not.toBeNull();
    }
    expect(readTheme(await shell.command('theme_current')).id).toBe('studio-dark');

    const mine = await shell.command('theme_get', { id: 'midnight' });
    const gradients = { header: { angle: 105, stops: [{ color: '#0f1420', at: 0 }, { color: '#7aa2f7', at: 0.3 }] } };
    const saved = await shell.command('theme_save', { theme: { ...mine, id: '', name: 'After Hours', gradients } });
    expect(saved.warnings).toEqual([]);
    expect(saved.theme.id).toBe('after-hours');
    const writes = readTheme(await shell.command('theme_get', { id: 'after-hours' }));
    expect(writes.id).toBe('after-hours');
    expect(writes.name).toBe('After Hours');
    expect(writes.colours.get('editor')).toBe('#0f1420');
    expect(writes.gradients.get('header')).toBe('linear-gradient(105deg, #0f1420 0.0%, #7aa2f7 30.0%)');
  });
});

describe('the workspace file', () => {
  it('made by the front end, goes out and comes back unchanged', async (ctx) => {
    const { shell, transport } = await start(ctx, ['workspace_export', 'workspace_import']);
    const produce = BUILT_INS.find((b) => b.id === 'produce')!;
    const setup = builtInSetup(produce);
    const workspace: Workspace = { ...setup, id: 'w-1', name: 'Mixing — late', builtIn: null, base: setup, theme: 'midnight' };
    const text = workspaceFileText(workspace, { 'transport.play': { keys: ['Space'] } });
    const file = path.join(transport.home, 'Mixing.tunvale-workspace');
    expect(await shell.command('workspace_export', { path: file, text })).toBeNull();
    expect(readFileSync(file, 'utf8')).toBe(text);
    const back = await shell.command('workspace_import', { path: file });
    expect(back).toBe(text);
    const parsed = parseFile(back);
    expect(typeof parsed).not.toBe('string');
    if (typeof parsed !== 'string') {
      expect(parsed.name).toBe('Mixing — late');
      expect(parsed.setup.layout).toEqual(setup.layout);
      expect(parsed.keys).toEqual({ 'transport.play': { keys: ['Space'] } });
    }
    await expect(shell.command('workspace_export', { path: file, text: '{"version":1}' })).rejects.toThrow(
      "That file isn't a Tunvale workspace.",
    );
  });
});
