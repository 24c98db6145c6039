// What views read through the window's store: a catalogue two views need is fetched once, and a
// reply that lands after a newer request or after the view closed changes nothing.

import { act, type ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { AddDevice } from '../arrangement/headers/AddDevice';
import { PluginBrowser } from '../browser/PluginBrowser';
import { StoreProvider } from '../document/hooks';
import type { WindowStore } from '../document/store';
import { CreditsDialog } from '../help/Credits';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { AutomationPointDialog } from '../song/EffectDialogs';
import { LeadSheetDialog } from '../song/WordDialogs';
import { song } from '../tab/testing/songs';
import { deferred } from '../testing/deferred';
import { flush, render, type Rendered } from '../testing/render';
import { Rerender } from '../testing/rerender';
import { catalogOf } from '../testing/replies';
import { testStore } from '../testing/store';
import { InstrumentChooser } from './InstrumentChooser';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
});

async function show(store: WindowStore, node: ReactNode): Promise<Rendered> {
  const v = await render(<StoreProvider store={store}>{node}</StoreProvider>);
  mounted.push(v);
  await flush();
  return v;
}

const click = async (el: Element | null | undefined) => {
  if (!el) throw new Error('nothing to click');
  await act(async () => (el as HTMLElement).click());
  await flush();
};
const buttonNamed = (root: ParentNode, label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === label || b.getAttribute('aria-label') === label);

const PLUGIN = { format: 'lv2', path: '/usr/lib/lv2/organ.lv2', cid: 'urn:organ', name: 'Tone Organ', vendor: 'C', version: '1', kind: 'instrument', categories: [], included: null, builtin: null };
const HOUSE_ORGAN = {
  id: 'tv.organ', name: 'House Organ', kind: 'instrument', vendor: 'Tunvale', by: 'Tunvale', copyright: '', licence: 'MIT', licenceText: '',
  version: '1', source: '', sourcePublished: false, blurb: '', description: '', hasGuide: false, components: [],
};

/** The back end of a window: every catalogue, each read counted in the fake shell's call log. */
function backEnd() {
  return new FakeShell()
    .command('effect_catalog', () => catalogOf([{ kind: 'fx.reverb', name: 'Plate Reverb', group: 'Space' }]))
    .command('plugin_list', () => ({ plugins: [PLUGIN], folders: [], skipped: [], scanning: false }))
    .command('builtin_plugins', () => ({ plugins: [HOUSE_ORGAN], problems: [] }))
    .command('bundled_credits', () => ({ plugins: [], problems: [] }))
    .command('builtin_instruments', () => [{ kind: 'epiano', name: 'Electric piano', params: [] }])
    .command('project_settings', () => ({ tracks: [{ effects: [{ id: 'e1', kind: 'fx.reverb', params: {} }] }] }));
}

// The readers here send no command.
const client = { changingDocument: false, command: (() => Promise.resolve(null)) as never };
const noDrop = () => ({ kind: 'audio', id: 'a1', effects: [] }) as never;

/** A view that reads a catalogue, and how to tell it shows what it read. */
interface Reader {
  node: (shell: ReturnType<FakeShell['openWindow']>) => ReactNode;
  /** Opens what reads (a popover), if anything. */
  open?: (root: HTMLElement) => Promise<void>;
  shows: string;
}

const addEffect: Reader = {
  node: (shell) => <AddDevice kind="effect" name="Vocal" shell={shell} client={client} target={noDrop} onError={() => {}} placed={() => {}} />,
  open: (root) => click(root.querySelector('.add-device-button')),
  shows: 'Plate Reverb Space',
};
const addInstrument: Reader = {
  node: (shell) => <AddDevice kind="instrument" name="Keys" shell={shell} client={client} target={noDrop} onError={() => {}} placed={() => {}} />,
  open: (root) => click(root.querySelector('.add-device-button')),
  shows: 'Tone Organ C',
};
const automationPoint: Reader = {
  node: () => <AutomationPointDialog song={song()} cursor={{ track: 0, s: 0, g: 0 }} command={() => Promise.resolve(null)} close={() => {}} />,
  shows: 'Plate Reverb',
};
const pluginBrowser: Reader = {
  node: (shell) => <PluginBrowser shell={shell} search="" disabled={false} inserting={false} insert={() => {}} offerInstruments />,
  // The folder of the one plug-in, with its count.
  shows: 'User VSTs 1',
};
const credits: Reader = {
  node: (shell) => <CreditsDialog openLink={(url) => shell.openLink(url)} onClose={() => {}} />,
  shows: 'House Organ',
};
const chooser = (): Reader => ({
  node: (shell) => <InstrumentChooser shell={shell} source={null} disabled={false} run={(c) => c()} setSource={() => Promise.resolve()} />,
  shows: 'Electric piano',
});

describe('a catalogue two views need', () => {
  it.each<[string, string, Reader, Reader]>([
    ['the effect catalogue', 'effect_catalog', addEffect, automationPoint],
    ['the plug-in list', 'plugin_list', addInstrument, pluginBrowser],
    ["the program's own plug-ins", 'builtin_plugins', pluginBrowser, credits],
    ['the built-in instruments', 'builtin_instruments', chooser(), chooser()],
  ])('%s is fetched once for both, and both show it', async (_what, command, first, second) => {
    const fake = backEnd();
    const shell = fake.openWindow('main');
    const store = testStore(shell);
    const a = await show(store, first.node(shell));
    await first.open?.(a.container);
    // The first view read it; the second takes the window's copy.
    expect(fake.callsOf(command, 'command')).toHaveLength(1);
    const b = await show(store, second.node(shell));
    await second.open?.(b.container);
    expect(fake.callsOf(command, 'command')).toHaveLength(1);
    expect(a.container.textContent).toContain(first.shows);
    expect(b.container.textContent).toContain(second.shows);
  });

  it('is fetched again only after a failure, and then once for the views that wait', async () => {
    let fail = true;
    const fake = backEnd().command('builtin_instruments', () => {
      if (fail) throw new Refusal('instruments.json is unreadable');
      return [{ kind: 'epiano', name: 'Electric piano', params: [] }];
    });
    const shell = fake.openWindow('main');
    const store = testStore(shell);
    const a = await show(store, chooser().node(shell));
    expect(a.container.textContent).toContain('Could not read instruments: instruments.json is unreadable');
    fail = false;
    await click(buttonNamed(a.container, 'Retry instruments'));
    const b = await show(store, chooser().node(shell));
    expect(fake.callsOf('builtin_instruments', 'command')).toHaveLength(2);
    expect([a.container.textContent, b.container.textContent].map((t) => t?.includes('Electric piano'))).toEqual([true, true]);
  });
});

/** A view whose reply is held, a way to make a newer request or to close it, and what must not happen. */
interface LateCase {
  /** The command whose first reply is held back. */
  held: string;
  /** What the held reply brings when it is let go (a Refusal fails it). */
  late: unknown;
  /** How the back end answers the later requests of the held command. */
  answer: (args: Record<string, unknown>) => unknown;
  /** The view; `sent` records the commands it sends itself (not through the store). */
  node: (shell: ReturnType<FakeShell['openWindow']>, sent: string[]) => ReactNode;
  /** After the held request: a newer one (answered at once), or the view closing. */
  then: (view: Rendered) => Promise<void>;
  /** What the view must still show, or must not have sent, once the late reply is in. */
  check: (view: Rendered, sent: readonly string[]) => void;
}

const twoTracks = () => song({ tracks: [{ name: 'Lead' }, { name: 'Rhythm' }] });
const pick = async (view: Rendered, value: string) => {
  const select = view.container.querySelector('select')!;
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await flush();
};
const closeView = async (view: Rendered) => {
  mounted.splice(mounted.indexOf(view), 1);
  await view.unmount();
};

const LATE: Array<[string, LateCase]> = [
  [
    "the lead sheet of a track chosen before the one now chosen",
    {
      held: 'lead_sheet',
      late: 'Lead: E A D',
      answer: (a) => (a.track === 0 ? 'Lead: E A D' : 'Rhythm: G C'),
      node: (shell) => <LeadSheetDialog song={twoTracks()} cursorTrack={0} shell={shell} close={() => {}} />,
      then: (view) => pick(view, '1'),
      check: (view) => expect(view.container.querySelector('.lead-sheet-preview')!.textContent).toBe('Rhythm: G C'),
    },
  ],
  [
    'the effects of the track the cursor left',
    {
      held: 'project_settings',
      late: { tracks: [{ effects: [{ id: 'old', kind: 'fx.drive', params: {} }] }, { effects: [] }] },
      answer: () => ({ tracks: [{ effects: [] }, { effects: [{ id: 'e1', kind: 'fx.reverb', params: {} }] }] }),
      node: () => (
        <Rerender
          initial={0}
          make={(track: number) => <AutomationPointDialog song={twoTracks()} cursor={{ track, s: 0, g: 0 }} command={() => Promise.resolve(null)} close={() => {}} />}
        />
      ),
      then: async () => {
        await act(async () => Rerender.set(1));
        await flush();
      },
      check: (view) => expect(view.container.textContent).toContain('Plate Reverb'),
    },
  ],
  [
    'the effects of a closed automation dialog',
    {
      held: 'project_settings',
      late: { tracks: [{ effects: [{ id: 'p1', kind: 'plugin', plugin: { state: 'k1', name: 'Big Synth' } }] }] },
      answer: () => ({ tracks: [] }),
      node: (_shell, sent) => <AutomationPointDialog song={song()} cursor={{ track: 0, s: 0, g: 0 }} command={(name) => (sent.push(name), Promise.resolve([]))} close={() => {}} />,
      then: closeView,
      // An open dialog would read the parameters of its first effect, the plug-in.
      check: (_view, sent) => expect(sent).toEqual([]),
    },
  ],
  [
    "the credits of the plug-in browser's list before its refresh",
    {
      held: 'bundled_credits',
      late: new Refusal('bundled.json: unexpected end'),
      answer: () => ({ plugins: [], problems: [] }),
      node: (shell) => <PluginBrowser shell={shell} search="" disabled={false} inserting={false} insert={() => {}} offerInstruments />,
      then: (view) => click(buttonNamed(view.container, 'Refresh list')),
      check: (view) => expect(view.container.textContent).not.toContain('Author credits are unavailable'),
    },
  ],
];

describe('a reply that lands late', () => {
  it.each(LATE)('%s changes nothing', async (_what, c) => {
    const hold = deferred<unknown>();
    let asked = 0;
    // A plug-in from a pack, so that the browser would say when its credits are missing.
    const fake = backEnd().command('plugin_list', () => ({ plugins: [{ ...PLUGIN, included: 'House pack' }], folders: [], skipped: [], scanning: false }));
    // The first request of the held command waits; every later one is answered at once.
    fake.command(c.held, (args) => (asked++ === 0 ? hold.promise : c.answer(args)));
    const sent: string[] = [];
    const shell = fake.openWindow('main');
    const view = await show(testStore(shell), c.node(shell, sent));
    await c.then(view);
    expect(asked).toBeGreaterThanOrEqual(1);
    await act(async () => (c.late instanceof Refusal ? hold.reject(c.late) : hold.resolve(c.late)));
    await flush();
    c.check(view, sent);
  });
});

describe('a catalogue read for a view that closed', () => {
  it('is kept for the next view, which reads nothing again', async () => {
    const hold = deferred<unknown>();
    const fake = backEnd().command('effect_catalog', () => hold.promise);
    const shell = fake.openWindow('main');
    const store = testStore(shell);
    const first = await show(store, addEffect.node(shell));
    await addEffect.open!(first.container);
    await closeView(first);
    await act(async () => hold.resolve(catalogOf([{ kind: 'fx.reverb', name: 'Plate Reverb', group: 'Space' }])));
    const second = await show(store, automationPoint.node(shell));
    expect(second.container.textContent).toContain('Plate Reverb');
    expect(fake.callsOf('effect_catalog', 'command')).toHaveLength(1);
  });
});
