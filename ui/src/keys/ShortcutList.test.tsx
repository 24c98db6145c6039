import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { askEntries, paletteEntries, type PaletteState } from './palette';
import { KeySetLine, keySetLine, ShortcutList, shortcutEyebrow, shortcutSections } from './ShortcutList';
import { KeyStore, KEYS_KEY } from './store';

afterEach(() => document.body.replaceChildren());

function keys(set = 'tunvale', custom: object = {}): KeyStore {
  const storage = new MemoryStorage();
  storage.setItem(KEYS_KEY, JSON.stringify({ set, custom }));
  return new KeyStore(storage);
}

describe('the shortcut list', () => {
  it('has a section per group with a key, fret digits as one row, and the keys that never change last', () => {
    const sections = shortcutSections(keys());
    expect(sections.map((s) => s.title)).toEqual([
      'File',
      'Edit',
      'Play and practise',
      'View',
      'Arrangement grid',
      "Song and Insert (Kelvane's keys)",
      'Tools and Help',
      'Tab editor',
      "Typing tab (Kelvane's keys)",
      'Clip lanes',
      'Session',
      'Always',
    ]);
    const typing = sections.find((s) => s.title.startsWith('Typing'))!;
    expect(typing.rows.slice(0, 3)).toEqual([
      { keys: '0–9', label: 'Enter fret · a digit on 0–9 makes two digits if it fits' },
      { keys: 'X · Shift+X', label: 'Muted string' },
      { keys: '*', label: 'Stop string' },
    ]);
    const play = sections.find((s) => s.title === 'Play and practise')!;
    expect(play.rows.map((r) => r.label)).not.toContain('Record (press again to stop and keep the take)');
    expect(play.rows).toContainEqual({ keys: 'Space · Ctrl+Shift+Space in the tab', label: 'Play or stop' });
    const always = sections.at(-1)!;
    expect(always.label).toBe("Keys that can't be changed");
    expect(always.rows[1]).toEqual({ keys: "Alt + a menu's underlined letter", label: 'Open that menu; the arrows move through it, Enter chooses' });
    expect(always.rows.at(-1)).toEqual({ keys: 'Drag the bar numbers', label: 'Loop those bars' });
  });

  it('lists a command once a set gives it a key', () => {
    const play = shortcutSections(keys('logic')).find((s) => s.title === 'Play and practise')!;
    expect(play.rows).toContainEqual({ keys: 'R', label: 'Record (press again to stop and keep the take)' });
  });

  it.each([
    ['tunvale', 'CLASSIC KEYS', 'Keys: Classic', "Keys: the Tunvale key set (Tools > Options > Keys). Kelvane's typing keys always type in the tab editor."],
    ['cubase', 'KEYS · LIKE CUBASE OR STUDIO ONE', 'Keys: Like Cubase or Studio One', "Keys: the Like Cubase or Studio One key set (Tools > Options > Keys). Kelvane's typing keys always type in the tab editor."],
  ])('names the %s set', (set, eyebrow, text, title) => {
    const store = keys(set);
    expect(shortcutEyebrow(store)).toBe(eyebrow);
    expect(keySetLine(store)).toEqual({ text, title });
  });

  it('shows as a dialog that closes with its button and follows the key store', async () => {
    const store = keys();
    const onClose = vi.fn();
    const shown = await render(
      <>
        <KeySetLine keys={store} />
        <ShortcutList keys={store} onClose={onClose} />
      </>,
    );
    const dialog = shown.container.querySelector('.scrim > section.dialog')!;
    expect(dialog.querySelector('.eyebrow')!.textContent).toBe('CLASSIC KEYS');
    expect(dialog.querySelector('h2')!.textContent).toBe('Keep your hands on the music.');
    expect(dialog.querySelector('section[aria-label="Keys that can\'t be changed"] h3')!.textContent).toBe('Always');
    await act(async () => {
      store.chooseSet('fl');
    });
    expect(dialog.querySelector('.eyebrow')!.textContent).toBe('KEYS · LIKE FL STUDIO');
    expect(shown.container.querySelector('.key-set-line')!.textContent).toBe('Keys: Like FL Studio');
    const back = Array.from(dialog.querySelectorAll('button')).find((b) => b.textContent === 'Back to score')!;
    await act(async () => back.click());
    expect(onClose).toHaveBeenCalledTimes(1);
    await shown.unmount();
  });
});

describe('the palette entries', () => {
  const state = (fields: Partial<PaletteState> = {}): PaletteState => ({
    hasSong: true,
    busy: false,
    playing: false,
    recording: false,
    loopSet: false,
    transport: { metronome: false, countInBars: 0 },
    browserShown: false,
    infoShown: true,
    fitLanes: true,
    workspaces: Array.from({ length: 10 }, (_, i) => ({ id: `w${i}`, name: `W${i}` })),
    sections: [{ name: 'Verse' }, { name: 'Chorus' }],
    ...fields,
  });

  const byId = (entries: ReturnType<typeof paletteEntries>) => new Map(entries.map((e) => [e.id, e]));

  it('lists the entries in order with their labels and keys', () => {
    const entries = paletteEntries(state(), () => {}, keys());
    expect(entries.slice(0, 4).map((e) => [e.id, e.label, e.keys])).toEqual([
      ['open', 'Open a song…', 'Ctrl+O'],
      ['new', 'New song…', 'Ctrl+N'],
      ['save', 'Save', 'Ctrl+S'],
      ['play', 'Play', 'Space · F6 · F8'],
    ]);
    const e = byId(entries);
    expect(e.get('loop')!.keys).toBe('L');
    expect(e.get('arrangement')!.keys).toBe('Tab');
    expect(e.get('devices')!.keys).toBe('Shift+Tab');
    expect(e.get('info')!.label).toBe('Hide the Info view');
    expect(e.get('fit')!.label).toBe('Spread Tab to Fit: off');
    expect(e.get('density-large')!.label).toBe('Density: Large');
    expect(e.get('workspace-w0')!.keys).toBe('Ctrl+Alt+1');
    expect(e.get('workspace-w8')!.keys).toBe('Ctrl+Alt+9');
    expect(e.get('workspace-w9')!.keys).toBe('');
    expect(entries.slice(-4).map((x) => x.label)).toEqual(['Loop Verse', 'Loop Chorus', 'Go to Verse', 'Go to Chorus']);
  });

  it('follows the key set', () => {
    const e = byId(paletteEntries(state(), () => {}, keys('fl')));
    expect(e.get('arrangement')!.keys).toBe('F5');
    expect(e.get('play')!.keys).toBe('Space · Shift+F6 · F8');
    expect(byId(paletteEntries(state(), () => {}, keys('logic'))).get('devices')!.keys).toBe('B');
  });

  it.each<[string, Partial<PaletteState>, string[], string[]]>([
    ['without a song', { hasSong: false }, ['save', 'play', 'practiceMode', 'session', 'mixer', 'metronome', 'go-section-0'], ['open', 'setup', 'arrangement', 'browser']],
    ['while busy', { busy: true }, ['save', 'play', 'goto', 'countin'], ['practiceMode', 'session', 'mixer', 'devices']],
    ['without transport settings', { transport: null }, ['metronome', 'countin'], ['play', 'loop']],
  ])('disables entries %s', (_name, fields, disabled, enabled) => {
    const e = byId(paletteEntries(state(fields), () => {}, keys()));
    expect(disabled.filter((id) => !e.get(id)!.disabled)).toEqual([]);
    expect(enabled.filter((id) => e.get(id)!.disabled)).toEqual([]);
  });

  it('switches labels with the state and runs only enabled entries', () => {
    const ran: string[] = [];
    const e = byId(paletteEntries(state({ playing: true, loopSet: true, recording: true, transport: { metronome: true, countInBars: 2 }, browserShown: true, busy: true }), (id) => ran.push(id), keys()));
    expect(['play', 'loop', 'record', 'metronome', 'countin', 'browser'].map((id) => e.get(id)!.label)).toEqual([
      'Stop',
      'Loop off',
      'Stop recording',
      'Metronome off',
      'Count-in off',
      'Hide the browser',
    ]);
    e.get('play')!.run();
    e.get('browser')!.run();
    expect(ran).toEqual(['browser']);
    expect(askEntries(state(), () => {}, keys()).some((x) => x.id === 'ask')).toBe(false);
  });
});
