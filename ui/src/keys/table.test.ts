import { describe, expect, it } from 'vitest';
import { normaliseChord } from './chords';
import { clashes } from './clashes';
import { KEY_SETS } from './sets';
import { computeEffective } from './store';
import { COMMANDS, commandById, GROUPS, MOVEMENTS, typedKeyOf } from './table';

describe('the command table', () => {
  it('holds 173 commands with distinct ids, grouped in table order', () => {
    expect(COMMANDS).toHaveLength(173);
    expect(new Set(COMMANDS.map((c) => c.id)).size).toBe(173);
    const groupOrder = COMMANDS.map((c) => GROUPS.findIndex((g) => g.name === c.group));
    expect([...groupOrder].sort((a, b) => a - b)).toEqual(groupOrder);
  });

  it.each<[string, string, string, string[], string[]]>([
    ['file.saveAs', 'Save As', 'File', ['Ctrl+Shift+S'], []],
    ['edit.redo', 'Redo', 'Edit', ['Ctrl+Y', 'Ctrl+Shift+Z'], []],
    ['play.playStop', 'Play or stop', 'Play and practise', ['Ctrl+Shift+Space'], ['Space']],
    ['practice.faster', 'Faster: speed up 5%', 'Play and practise', ['Ctrl+Shift+=', 'Ctrl+Shift+Num+'], ['=', '+', 'Num+']],
    ['view.practiceMode', 'Practice mode', 'Play and practise', ['Ctrl+Shift+P'], ['P']],
    ['view.info', 'Info view', 'View', ['?'], []],
    ['view.switchMain', 'Arrangement or Session', 'View', ['Ctrl+Tab'], ['Tab']],
    ['view.zoomIn', 'Zoom in', 'View', ['Ctrl+=', 'Ctrl++', 'Ctrl+Num+'], []],
    ['workspace.7', 'Workspace 7 (in the order of View > Workspaces)', 'View', ['Ctrl+Alt+7'], []],
    ['grid.snap', 'Snap to grid on or off', 'Arrangement grid', ['Ctrl+4'], []],
    ['insert.clearTrackEffects', 'Clear Track Effects', "Song and Insert (Kelvane's keys)", ['Ctrl+Backspace'], []],
    ['tools.timeAtCursor', 'Time at Cursor', 'Tools and Help', ["Ctrl+'"], []],
    ['tab.nextTrack', 'Next track', 'Tab editor', ['PgDn', 'Tab'], []],
    ['tab.bothLeft', 'Shift notes and bar lines left', 'Tab editor', ['Ctrl+Shift+Delete'], []],
    ['type.fret.0', 'Fret digit 0', "Typing tab (Kelvane's keys)", ['0'], []],
    ['type.fx.h', 'Hammer on', "Typing tab (Kelvane's keys)", ['H', 'Shift+H'], []],
    ['type.fx.\\', 'Slide down', "Typing tab (Kelvane's keys)", ['\\'], []],
    ['type.fx.v', 'Vibrato (written v)', "Typing tab (Kelvane's keys)", ['V', 'Shift+V'], []],
    ['type.clear', 'Clear: the effect first, then the number; or the selection', "Typing tab (Kelvane's keys)", ['Space', '-'], []],
    ['lanes.deleteTime', 'Delete time', 'Clip lanes', ['Ctrl+Shift+Delete', 'Ctrl+Shift+Backspace'], []],
    ['session.scene.9', 'Launch scene 9', 'Session', ['9'], []],
    ['session.launch', 'Launch the chosen slot', 'Session', ['Enter'], []],
  ])('%s', (id, label, group, keys, free) => {
    const command = commandById(id)!;
    expect([command.label, command.group, [...command.keys], [...command.free]]).toEqual([label, group, keys, free]);
  });

  it('has the scopes, typing marks and fixed reasons of its groups', () => {
    const scopes = Object.fromEntries(GROUPS.map((g) => [g.name, COMMANDS.filter((c) => c.group === g.name).every((c) => c.scope === g.scope && c.typing === g.typing)]));
    expect(Object.values(scopes).every(Boolean)).toBe(true);
    expect(COMMANDS.filter((c) => c.fixed !== null).map((c) => [c.id, c.fixed])).toEqual([
      ...Array.from({ length: 10 }, (_, n) => [`type.fret.${n}`, 'Fret numbers are the digit keys.']),
      ['lanes.deselect', 'Esc lets go everywhere in Tunvale.'],
    ]);
    expect(COMMANDS.filter((c) => c.free.length > 0).every((c) => c.scope === 'global')).toBe(true);
  });

  it('writes every key in its normal spelling', () => {
    const keys = COMMANDS.flatMap((c) => [...c.keys, ...c.free]);
    const setKeys = KEY_SETS.flatMap((s) => Object.values(s.changes).flatMap((l) => [...(l.keys ?? []), ...(l.free ?? [])]));
    expect([...keys, ...setKeys].filter((k) => normaliseChord(k) !== k)).toEqual([]);
  });

  it('types what each typing command stands for, and moves with the ten movement commands', () => {
    expect(COMMANDS.filter((c) => c.typing).map((c) => typedKeyOf(c.id)).join(' ')).toBe(
      '0 1 2 3 4 5 6 7 8 9 x * h p / \\ ^ b r ~ t s ( < { w v clear',
    );
    expect(Object.keys(MOVEMENTS).every((id) => commandById(id)?.scope === 'tab')).toBe(true);
    expect(typedKeyOf('tab.left')).toBeNull();
  });
});

describe('the key sets', () => {
  it('are the seven, each changing only commands of the table, free keys only of global ones', () => {
    expect(KEY_SETS.map((s) => [s.id, s.name])).toEqual([
      ['tunvale', 'Tunvale'],
      ['logic', 'Like Logic or GarageBand'],
      ['protools', 'Like Pro Tools'],
      ['fl', 'Like FL Studio'],
      ['reaper', 'Like Reaper'],
      ['cubase', 'Like Cubase or Studio One'],
      ['guitarpro', 'Like Guitar Pro'],
    ]);
    for (const set of KEY_SETS) {
      for (const [id, lists] of Object.entries(set.changes)) {
        const command = commandById(id);
        expect(command, `${set.id}: ${id}`).toBeDefined();
        if (lists.free) expect(command!.scope, `${set.id}: ${id}`).toBe('global');
      }
    }
  });

  it.each<[string, string, string[], string[]]>([
    ['logic', 'play.returnToStart', [], ['Enter']],
    ['logic', 'view.clip', [], ['P', 'E']],
    ['logic', 'practice.restartSection', ['Ctrl+Shift+R'], []],
    ['protools', 'view.zoomOut', ['Ctrl+[', 'Ctrl+Num-'], ['R']],
    ['protools', 'play.record', ['Ctrl+Space'], ['Num3', 'F12']],
    ['protools', 'play.playStop', ['Ctrl+Shift+Space'], ['Space', 'Num0']],
    ['fl', 'play.all', ['Shift+F6'], []],
    ['fl', 'lanes.duplicate', ['Ctrl+D', 'Ctrl+B'], []],
    ['reaper', 'lanes.split', ['Ctrl+E', 'S'], []],
    ['reaper', 'insert.section', [], ['M']],
    ['cubase', 'play.stop', ['F8'], ['Num0']],
    ['cubase', 'practice.slower', ['Ctrl+Shift+-', 'Ctrl+Shift+Num-'], ['-']],
    ['guitarpro', 'song.addTrack', ['Ctrl+Alt+Insert'], []],
    ['guitarpro', 'play.playStop', ['Ctrl+Shift+Space'], ['Space']],
  ])('%s gives %s', (set, id, keys, free) => {
    const effective = computeEffective(set).get(id)!;
    expect([[...effective.keys], [...effective.free]]).toEqual([keys, free]);
  });

  it.each(KEY_SETS.map((s) => s.id))('%s leaves no two commands sharing a key in the same place', (set) => {
    expect(clashes(computeEffective(set)).filter((c) => c.kind === 'same')).toEqual([]);
  });
});
