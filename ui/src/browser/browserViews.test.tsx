import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocumentClient } from '../document/client';
import { documentView } from '../document/testing/documents';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { ChangeRunner } from '../document/changes';
import { fakeListLayout, type FakeListLayout } from '../testing/listLayout';
import { flush, render, type Rendered } from '../testing/render';
import { inStore, testStore } from '../testing/store';
import { Rerender } from '../testing/rerender';
import { PluginPopout, REPLY_WAIT_MS, noAnswerText } from './PluginPopout';
import { SamplingDialog, NAME_CLASH, NO_NOTES } from './SamplingDialog';
import { LIBRARY_CHANGED, SoundBrowser, type SoundBrowserProps } from './SoundBrowser';
import { PluginBrowser } from './PluginBrowser';
import { CATEGORY_KEY } from './sounds';
import { catalogOf, takeAnalysis } from '../testing/replies';

const mounted: Rendered[] = [];
beforeEach(() => window.localStorage.clear());
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
  vi.useRealTimers();
});

function backEnd() {
  const fake = new FakeShell();
  fake
    .command('builtin_instruments', () => [{ name: 'Electric piano', kind: 'epiano' }])
    .command('effect_catalog', () =>
      catalogOf([
        { kind: 'fx.reverb', name: 'Reverb', group: 'Space', description: 'Room.' },
        { kind: 'fx.drive', name: 'Drive', group: 'Drive', description: 'Grit.' },
      ]),
    )
    .command('midi_effect_catalog', () => catalogOf([{ kind: 'midi.arp', name: 'Arpeggiator', group: 'MIDI', description: 'Arps.' }]))
    .command('list_instruments', () => [])
    .command('plugin_list', () => ({ plugins: [], folders: [], skipped: [], scanning: false }))
    .command('builtin_plugins', () => ({ plugins: [], problems: [] }))
    .command('chain_presets', () => ({ user: [], factory: ['Clean Sparkle', 'Bass Drive'] }))
    .command('midi_outputs', () => [])
    .command('library_scan', () => ({ folders: [], items: [], missing: [], truncated: [] }))
    .command('tabarea_status', () => ({ available: false, count: 0, credit: '', problem: '' }))
    .command('rig_audition', () => true)
    .command('rig_audition_end', () => null)
    .command('edit', () => documentView())
    .command('set_track_setup', () => documentView());
  return fake;
}

async function browser(fake: FakeShell, over: Partial<SoundBrowserProps> = {}) {
  const shell = fake.openWindow('main');
  const client = new DocumentClient(shell);
  (client as unknown as { doc: unknown }).doc = documentView();
  const errors: string[] = [];
  const runner = new ChangeRunner({ client, showError: (t) => errors.push(t) });
  const props: SoundBrowserProps = {
    shell, runner, hasSong: true, track: 0, songTrack: { strings: 6, openKeys: [40, 45, 50, 55, 59, 64], labels: ['E', 'A', 'D', 'G', 'B', 'e'] },
    trackSettings: { effects: [] }, project: null, selectedLane: null, disabled: false, inserting: false,
    insertPlugin: () => {}, addEffect: () => {}, close: () => {}, showError: (t) => errors.push(t), openSong: () => {}, ...over,
  };
  const view = await render(inStore(<SoundBrowser {...props} />, shell));
  mounted.push(view);
  await flush();
  return { view, errors, $: (q: string) => view.container.querySelector<HTMLElement>(q), $$: (q: string) => Array.from(view.container.querySelectorAll<HTMLElement>(q)) };
}

const click = async (el: HTMLElement | null | undefined) => {
  await act(async () => el!.click());
  await flush();
};
const type = async (input: HTMLInputElement, value: string) => {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await flush();
};
const byText = (els: HTMLElement[], text: string) => els.find((e) => e.textContent?.includes(text));

describe('the sound browser', () => {
  it('plays a General MIDI sound: the program first, then the built-in source', async () => {
    window.localStorage.setItem(CATEGORY_KEY, 'Sounds');
    const fake = backEnd();
    const { $$ } = await browser(fake);
    await click(byText($$('.browser-folder-toggle'), 'Guitar'));
    expect($$('.browser-folder-toggle').filter((b) => b.getAttribute('aria-expanded') === 'true')).toHaveLength(1);
    await click(byText($$('.browser-leaf'), 'Overdriven Guitar'));
    const sent = fake.calls.filter((c) => c.name === 'edit' || c.name === 'set_track_setup').map((c) => [c.name, c.args]);
    expect(sent).toEqual([
      ['edit', { edits: [{ op: 'setTrackProps', track: 0, props: { program: 29 } }], merge: false }],
      ['set_track_setup', { track: 0, setup: { source: { type: 'builtIn' } } }],
    ]);
  });

  it('keeps the chosen category and searches every category, with the four always listed', async () => {
    const fake = backEnd();
    const { $, $$ } = await browser(fake);
    expect(byText($$('.browser-categories button'), 'Audio Effects')!.getAttribute('aria-pressed')).toBe('true');
    await click(byText($$('.browser-categories button'), 'Rigs'));
    expect(window.localStorage.getItem(CATEGORY_KEY)).toBe('Rigs');
    await type($('.browser-search input') as HTMLInputElement, 'clean');
    // "Electric Guitar (clean)" is a sound; no effect's name or group holds the word.
    expect($$('.browser-section h3').map((h) => h.textContent)).toEqual(['Tunvale instruments', 'Rigs', 'Instruments', 'Plug-ins', 'Sounds', 'Songs & tabs']);
    expect($$('.rig-load').map((b) => b.querySelector('.browser-item-name')!.textContent)).toEqual(['Clean Sparkle']);
    // Effects match on their name and group, not their description.
    await type($('.browser-search input') as HTMLInputElement, 'room');
    expect($$('.browser-section h3').map((h) => h.textContent)).not.toContain('Audio Effects');
    await type($('.browser-search input') as HTMLInputElement, 'space');
    expect($$('.browser-section h3').map((h) => h.textContent)).toContain('Audio Effects');
  });

  it.each([
    [300, []],
    [500, ['rig_audition', 'rig_audition_end']],
  ])('hovering a rig for %s ms and leaving sends %j', async (ms, sent) => {
    window.localStorage.setItem(CATEGORY_KEY, 'Rigs');
    const fake = backEnd();
    const { $$ } = await browser(fake);
    vi.useFakeTimers();
    const row = byText($$('.rig-row'), 'Bass Drive')!;
    expect(row.querySelector('small')!.textContent).toBe('Bass · Crunch');
    await act(async () => row.dispatchEvent(new MouseEvent('pointerover', { bubbles: true, relatedTarget: document.body })));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
    await act(async () => row.dispatchEvent(new MouseEvent('pointerout', { bubbles: true, relatedTarget: document.body })));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
    expect(fake.calls.filter((c) => c.name.startsWith('rig_audition')).map((c) => c.name)).toEqual(sent);
  });

  it('reads the library again when its folders change, and searches TabArea 250 ms after the last key', async () => {
    window.localStorage.setItem(CATEGORY_KEY, 'Songs & tabs');
    const fake = backEnd();
    let items: unknown[] = [];
    fake.command('library_scan', () => ({ folders: ['/lib'], items, missing: [], truncated: [] }));
    fake.command('tabarea_status', () => ({ available: true, count: 12345, credit: '', problem: '' }));
    fake.command('tabarea_search', () => ({ hits: [{ tab: { id: 7, name: '', title: 'Blue Song', artist: 'Band', by: '', instruments: 'guitar' }, path: ['B'] }], more: false }));
    fake.command('tabarea_open', () => '/docs/TabArea/blue.kve');
    const opened: string[] = [];
    const { $, $$ } = await browser(fake, { openSong: (p) => opened.push(p) });
    expect(byText($$('.muted'), 'Type in the search')!.textContent).toBe('Type in the search to find a tab among 12,345.');
    items = [{ path: '/lib/one.kve', name: 'one.kve', ext: 'kve', kind: 'Song', title: 'One', artist: 'Me', instrument: '', modified: 1, size: 10, folder: '/lib' }];
    await act(async () => window.dispatchEvent(new Event(LIBRARY_CHANGED)));
    await flush();
    await click(byText($$('.browser-item'), 'One'));
    expect(opened).toEqual(['/lib/one.kve']);
    vi.useFakeTimers();
    await type($('.browser-search input') as HTMLInputElement, 'bl');
    await type($('.browser-search input') as HTMLInputElement, 'blu');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(249);
    });
    expect(fake.callsOf('tabarea_search', 'command')).toHaveLength(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    vi.useRealTimers();
    await flush();
    expect(fake.callsOf('tabarea_search', 'command').map((c) => c.args)).toEqual([{ query: 'blu', limit: 30 }]);
    await click($('.tabarea-hit'));
    expect(fake.callsOf('tabarea_open', 'command').map((c) => c.args)).toEqual([{ id: 7 }]);
    expect(opened).toEqual(['/lib/one.kve', '/docs/TabArea/blue.kve']);
  });

  it('puts a MIDI effect only on a selected MIDI track', async () => {
    window.localStorage.setItem(CATEGORY_KEY, 'MIDI Effects');
    const fake = backEnd();
    const { $$, errors } = await browser(fake);
    await click(byText($$('.browser-item'), 'Arpeggiator'));
    expect(errors).toEqual(['Arpeggiator goes on a MIDI track: drag it onto one, or select a MIDI track first.']);
  });
});

describe('the plug-in browser window', () => {
  const effect = { format: 'lv2', path: '/usr/lib/lv2/amp.lv2', cid: 'urn:amp', name: 'Amp', vendor: 'Amps', version: '1.0', kind: 'effect', categories: ['Distortion'] };

  it('sends a choice, shows the reply to its own request, and tells when none came', async () => {
    const fake = new FakeShell();
    fake.command('plugin_list', () => ({ plugins: [effect], folders: [], skipped: [], scanning: false })).command('bundled_credits', () => ({ plugins: [], problems: [] })).command('builtin_plugins', () => ({ plugins: [], problems: [] })).command('theme_current', () => ({ id: 'dark' }));
    const main = fake.openWindow('main');
    const requests: Array<{ request: string }> = [];
    await main.listen('plugin-browser-insert', (e) => void requests.push(e.payload as { request: string }));
    // The window's store has read the plug-in list already: the page shows that copy, reading it no second time.
    const popout = fake.openWindow('plugin-browser');
    const store = testStore(popout);
    await store.catalogue('plugin_list');
    const view = await render(inStore(<PluginPopout shell={popout} />, store));
    mounted.push(view);
    await flush();
    expect(fake.callsOf('plugin_list', 'command')).toHaveLength(1);
    const $ = (q: string) => view.container.querySelector<HTMLElement>(q)!;
    await click(view.container.querySelector<HTMLElement>('.tree-toggle'));
    await click(view.container.querySelector<HTMLElement>('.tree-node.level-1 .tree-toggle'));
    await click(view.container.querySelector<HTMLElement>('.tree-node.level-2 .tree-toggle'));
    await click($('[aria-label="Add effect: Amp"]'));
    expect($('.plugin-popout-status').textContent).toBe('Sending Amp to Tunvale…');
    expect(requests).toHaveLength(1);
    await main.emit('plugin-browser-insert-reply', { request: 'someone else', ok: true, message: 'Not mine.' });
    await main.emit('plugin-browser-insert-reply', { request: requests[0]!.request, ok: true, message: 'Added: Amp to track 1.' });
    await flush();
    expect($('.plugin-popout-status').textContent).toBe('Added: Amp to track 1.');
    vi.useFakeTimers();
    await click($('[aria-label="Add effect: Amp"]'));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(REPLY_WAIT_MS);
    });
    expect($('.plugin-popout-status').textContent).toBe(noAnswerText('Amp'));
  });
});

describe('the sampling dialog', () => {
  const track = { strings: 2, openKeys: [40, 45], labels: ['E', 'A'] };
  const analysis = takeAnalysis({ seconds: 4.26, notes: [{ key: 40.02, cents: 2, layer: 0, name: 'E2', startSeconds: 0.5, peakDb: -6.04 }, { key: 43.3, cents: 30, layer: 1, name: 'G2', startSeconds: 1.5, peakDb: -3 }] });

  async function dialog(fake: FakeShell) {
    const built: unknown[] = [];
    const shell = fake.openWindow('main');
    const view = await render(inStore(<SamplingDialog shell={shell} track={track} onBuilt={(b) => built.push(b)} onClose={() => {}} />, shell));
    mounted.push(view);
    await flush();
    const $ = (q: string) => view.container.querySelector<HTMLElement>(q);
    const $$ = (q: string) => Array.from(view.container.querySelectorAll<HTMLElement>(q));
    return { built, $, $$ };
  }

  it('imports a take per string, shows its coverage, refuses a clashing name and builds', async () => {
    const fake = new FakeShell();
    let existing = [{ id: 'old', name: 'my guitar', notes: 12, strings: [0], layers: 2 }];
    fake.command('analyze_take', (a) => (String(a.path).includes('silent') ? takeAnalysis({ seconds: 1 }) : analysis));
    fake.command('list_instruments', () => existing);
    fake.command('build_instrument', (a) => ({ id: 'i1', name: a.name, notes: 4, strings: [0, 1], layers: a.layers }));
    fake.answerDialogs('/t/silent.wav', '/t/low.wav', '/t/a.wav');
    const { built, $, $$ } = await dialog(fake);
    const build = () => byText($$('.di-actions button'), 'Build instrument') as HTMLButtonElement;
    await click($$('.di-string button')[0]);
    expect($('.di-error')!.textContent).toBe(NO_NOTES);
    await click($$('.di-string button')[0]);
    expect($$('.di-string')[0]!.querySelector('p')!.textContent).toBe('low.wav · 4.3 s · 2 notes');
    expect($('[aria-label="Soft, fret 0: detected"]')!.textContent).toBe('✓');
    expect($('[aria-label="Loud, fret 3: review"]')!.textContent).toBe('!');
    expect($('[aria-label="Soft, fret 3: missing"]')!.textContent).toBe('—');
    expect($$('.di-notes li').map((l) => [l.textContent, l.className, l.title])).toEqual([
      ['E2 · fret 0 · 2¢ · L1', '', '0.50 s · -6.0 dB'],
      ['G2 · fret 3 · 30¢ · L2', 'pitch-warning', '1.50 s · -3.0 dB'],
    ]);
    expect(($('.di-options select') as HTMLSelectElement).disabled).toBe(true);
    const name = $('.di-options input') as HTMLInputElement;
    await type(name, 'My Guitar!');
    expect(build().disabled).toBe(true);
    await click($$('.di-string')[1]!.querySelector('button'));
    expect($('.di-status')!.textContent).toBe('2 of 2 strings imported');
    await click(build());
    expect($('.di-error')!.textContent).toBe(NAME_CLASH);
    existing = [];
    await click(build());
    expect(fake.callsOf('build_instrument', 'command').map((c) => c.args)).toEqual([{ name: 'My Guitar!', takes: [{ path: '/t/low.wav', string: 0 }, { path: '/t/a.wav', string: 1 }], layers: 2 }]);
    expect(built).toHaveLength(1);
    expect($('.di-wizard')!.textContent).toContain('My Guitar! is ready in My instruments.');
  });

  it('shows a failed analysis in its alert and keeps the takes', async () => {
    const fake = new FakeShell();
    fake.command('analyze_take', () => {
      throw new Refusal('The file is not a WAV file.');
    });
    fake.answerDialogs('/t/x.wav');
    const { $ } = await dialog(fake);
    await click($('.di-string button'));
    expect($('.di-error')!.textContent).toBe('The file is not a WAV file.');
    expect($('.di-status')!.textContent).toBe('0 of 2 strings imported');
  });
});

describe('the plug-in browser', () => {
  const lv2 = { format: 'lv2', path: '/usr/lib/lv2/amp.lv2', cid: 'urn:amp', name: 'Amp', vendor: '', version: '1.0', kind: 'effect', categories: ['Distortion'] };

  it('re-reads the list every 2 s while a scan runs, then tells what it found', async () => {
    const fake = new FakeShell();
    let scanning = true;
    fake.command('plugin_list', () => ({ plugins: scanning ? [] : [lv2], folders: [{ path: '/usr/lib/lv2', standard: true }, { path: '/opt/mine', standard: false }], skipped: [{ path: '/usr/lib/lv2/bad.lv2', reason: 'No manifest.' }], scanning }));
    fake.command('rescan_plugins', () => ({ plugins: [], folders: [], skipped: [], scanning: true }));
    fake.command('set_plugin_folders', (a) => ({ plugins: [lv2], folders: (a.folders as string[]).map((path) => ({ path, standard: false })), skipped: [], scanning: false }));
    fake.command('bundled_credits', () => ({ plugins: [], problems: [] })).command('builtin_plugins', () => ({ plugins: [], problems: [] }));
    vi.useFakeTimers();
    const shell = fake.openWindow('main');
    const view = await render(inStore(<PluginBrowser shell={shell} search="" disabled={false} inserting={false} insert={() => {}} offerInstruments={false} />, shell));
    mounted.push(view);
    await flush();
    const $ = (q: string) => view.container.querySelector<HTMLElement>(q)!;
    const status = () => Array.from(view.container.querySelectorAll('.plugin-status p')).map((p) => p.textContent);
    expect(status()).toEqual(['Scanning plugins…']);
    expect($('.plugin-intro').textContent).toBe('Add an effect to this track. Instruments belong on MIDI tracks.');
    expect(view.container.querySelector('.plugin-skipped summary')!.textContent).toBe('Skipped files (1)');
    scanning = false;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1999);
    });
    expect(fake.callsOf('plugin_list', 'command')).toHaveLength(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    vi.useRealTimers();
    await flush();
    expect(status()).toEqual(['Scan complete · 1 plugins found.']);
    expect($('.tree-toggle').getAttribute('aria-label')).toBe('User VSTs, 1 plugin');
    expect(($('.plugin-folders input') as HTMLInputElement).placeholder).toBe('/opt/audio/plugins');
    await type($('.plugin-folders input') as HTMLInputElement, '  /srv/plugins ');
    await act(async () => $('.plugin-folders form').dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
    await flush();
    expect(fake.callsOf('set_plugin_folders', 'command').map((c) => c.args)).toEqual([{ folders: ['/opt/mine', '/srv/plugins'] }]);
    expect(status()).toContain('Folders saved. Rescan to update the plugin list.');
  });
});

describe('a plug-in browser of thousands of plug-ins', () => {
  const effect = (i: number) => ({ format: 'lv2', path: `/usr/lib/lv2/amp${i}.lv2`, cid: `urn:amp${i}`, name: `Amp ${String(i).padStart(4, '0')}`, vendor: 'Me', version: '1.0', kind: 'effect', categories: ['Distortion'] });
  let layout: FakeListLayout | null = null;
  afterEach(() => {
    layout?.restore();
    layout = null;
  });
  // Rows 46px tall in a box 700px tall; the search opens every folder.
  const mountMany = async (count: number, search: string) => {
    const fake = new FakeShell();
    fake.command('plugin_list', () => ({ plugins: Array.from({ length: count }, (_, i) => effect(i)), folders: [], skipped: [], scanning: false }));
    fake.command('bundled_credits', () => ({ plugins: [], problems: [] })).command('builtin_plugins', () => ({ plugins: [], problems: [] }));
    layout = fakeListLayout({ scroller: '.test-scroll', list: () => document.querySelector('.plugin-leaf')?.parentElement, viewport: 700, listStart: 300, size: () => 46 });
    const shell = fake.openWindow('main');
    const view = await render(
      inStore(
        <div className="test-scroll">
          <PluginBrowser shell={shell} search={search} disabled={false} inserting={false} insert={() => {}} offerInstruments={false} />
        </div>,
        shell,
      ),
    );
    mounted.push(view);
    await flush();
    await act(async () => layout!.scrollTo(1));
    await flush();
    const leaves = () => [...view.container.querySelectorAll<HTMLElement>('.plugin-leaf')];
    const names = (els: HTMLElement[]) => els.map((li) => li.querySelector('.plugin-name')!.textContent!.replace(' by Me', ''));
    const scroll = async (to: number) => {
      await act(async () => layout!.scrollTo(to));
      await flush();
    };
    const key = async (el: HTMLElement, k: string) => {
      await act(async () => void el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));
      await flush();
    };
    return { view, leaves, names, scroll, key };
  };
  const amps = (from: number, to: number) => Array.from({ length: to - from }, (_, k) => `Amp ${String(from + k).padStart(4, '0')}`);

  it.each([
    [3000, 0, amps(0, 9)],
    [3000, 300 + 1200 * 46, amps(1200, 1216)],
    [3000, 300 + 3000 * 46 - 700, amps(2984, 3000)],
  ])('of %i plug-ins scrolled to %ipx draws the rows in view and a margin only', async (count, to, inView) => {
    const b = await mountMany(count, 'amp');
    await b.scroll(to);
    expect(b.names(layout!.shown())).toEqual(inView);
    expect(b.leaves().length).toBeLessThanOrEqual(inView.length + Math.ceil((2 * 3 * 600) / 46) + 2);
    expect(document.querySelector<HTMLElement>('.test-scroll')!.scrollHeight).toBe(300 + count * 46);
  });

  it('walks the arrows on past the drawn rows, down and up', async () => {
    const b = await mountMany(3000, 'amp');
    const add = (li: HTMLElement) => li.querySelector<HTMLButtonElement>('button')!;
    const last = b.leaves().at(-1)!;
    const lastName = b.names([last])[0]!;
    await act(async () => add(last).focus());
    await b.key(add(last), 'ArrowDown');
    const next = Number(lastName.slice(4)) + 1;
    expect(document.activeElement!.getAttribute('aria-label')).toBe(`Add effect: Amp ${String(next).padStart(4, '0')}`);
    await b.scroll(300 + 2000 * 46);
    const top = b.leaves()[0]!;
    const topName = b.names([top])[0]!;
    expect(Number(topName.slice(4))).toBeGreaterThan(1500);
    await act(async () => add(top).focus());
    await b.key(add(top), 'ArrowUp');
    expect(document.activeElement!.getAttribute('aria-label')).toBe(`Add effect: Amp ${String(Number(topName.slice(4)) - 1).padStart(4, '0')}`);
  });

  // 3,000 plug-ins of 120 vendors: a search opens 120 folders of 25 rows each. A vendor's folder
  // is 26 rows of 46px tall; the LV2 folder holding them lies 300px down a box 700px tall.
  it.each([
    ['amp', 0],
    ['a', 300 + 60 * 26 * 46],
  ])('draws the vendors in view only when the search %j opens every small folder, scrolled to %ipx', async (search, to) => {
    const fake = new FakeShell();
    const plugins = Array.from({ length: 3000 }, (_, i) => ({ ...effect(i), vendor: `Vendor ${String(i % 120).padStart(3, '0')}` }));
    fake.command('plugin_list', () => ({ plugins, folders: [], skipped: [], scanning: false }));
    fake.command('bundled_credits', () => ({ plugins: [], problems: [] })).command('builtin_plugins', () => ({ plugins: [], problems: [] }));
    const folderPx = 26 * 46;
    layout = fakeListLayout({ scroller: '.test-scroll', list: '.tree-node.level-1 > ul', viewport: 700, listStart: 300, size: () => folderPx });
    const shell = fake.openWindow('main');
    const view = await render(
      inStore(
        <div className="test-scroll">
          <Rerender initial="" make={(typed) => <PluginBrowser shell={shell} search={typed} disabled={false} inserting={false} insert={() => {}} offerInstruments={false} />} />
        </div>,
        shell,
      ),
    );
    mounted.push(view);
    await flush();
    // Typed a letter at a time: no keystroke draws more than the vendors near the view.
    for (let n = 1; n <= search.length; n++) {
      await act(async () => Rerender.set(search.slice(0, n)));
      await flush();
      expect(view.container.querySelectorAll('.plugin-leaf').length).toBeLessThanOrEqual(25 * (Math.ceil(700 / folderPx) + Math.ceil((2 * 3 * 600) / folderPx) + 3));
    }
    await act(async () => layout!.scrollTo(to + 1));
    await flush();
    await act(async () => layout!.scrollTo(to));
    await flush();
    const vendors = (els: Element[]) => els.map((li) => li.querySelector('.tree-toggle')!.getAttribute('aria-label')!.split(',')[0]);
    const first = Math.max(0, Math.floor((to - 300) / folderPx));
    const inView = Array.from({ length: Math.ceil((to + 700 - 300) / folderPx) - first }, (_, k) => `Vendor ${String(first + k).padStart(3, '0')}`);
    expect(vendors(layout!.shown())).toEqual(inView);
    const drawn = view.container.querySelectorAll('.tree-node.level-2');
    expect(drawn.length).toBeLessThanOrEqual(inView.length + Math.ceil((2 * 3 * 600) / folderPx) + 2);
    expect(view.container.querySelectorAll('.plugin-leaf').length).toBe(drawn.length * 25);
    // The folder keeps the room of every vendor.
    expect(document.querySelector<HTMLElement>('.test-scroll')!.scrollHeight).toBe(300 + 120 * folderPx);
  });

  it.each([
    [150, 'amp'],
    [3000, 'amp 012'],
  ])('draws every row as before, without spacers, when a folder is short (%i plug-ins, search %j)', async (count, search) => {
    const b = await mountMany(count, search);
    expect(b.names(b.leaves())).toEqual(amps(0, count).filter((n) => n.toLowerCase().includes(search)));
    expect(b.view.container.querySelector('[data-window-spacer]')).toBeNull();
  });
});
