import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { deferred } from '../testing/deferred';
import { flush, render, showIn, type Rendered } from '../testing/render';
import { PluginBrowser } from '../browser/PluginBrowser';
import { PluginPopout } from '../browser/PluginPopout';
import { StoreProvider } from '../document/hooks';
import { inStore } from '../testing/store';
import { WindowStore } from '../document/store';
import { LayoutStore } from '../settings/layout';
import { useSettings } from '../settings/store';
import { StudioLayout } from '../studio/StudioLayout';
import { MemoryStorage } from '../testing/storage';
import { buildMenus, type MenuActions, type MenuEntry, type MenuState } from '../studio/menus';
import { PACKS_LINE, PacksDialog, setSource, usePacksOffer } from './PacksDialog';
import type { PackEntry, PackSetEntry, PacksStatus, PluginList, SoundPackResult } from '../generated/commands';
import { platformName, pluginCount, reinstallCandidates, reinstallLabel, sizeText } from './packReplies';
import { installedText, SoundPackDialog } from './SoundPackDialog';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
});
const show = (node: Parameters<typeof render>[0]) => showIn(mounted, node);

const buttons = (root: ParentNode) => [...root.querySelectorAll('button')];
const button = (root: ParentNode, label: string) => {
  const found = buttons(root).find((b) => b.textContent === label || b.getAttribute('aria-label') === label);
  if (!found) throw new Error(`no button "${label}" among ${buttons(root).map((b) => b.textContent).join(' | ')}`);
  return found;
};
const click = async (root: ParentNode, label: string) => {
  await act(async () => button(root, label).click());
  await flush();
};
const escape = async (root: ParentNode) => {
  await act(async () => root.querySelector('.dialog')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
  await flush();
};
const card = (root: ParentNode, name: string) => {
  const found = [...root.querySelectorAll('.pack-card')].find((c) => c.querySelector('h3')?.firstChild?.textContent === name);
  if (!found) throw new Error(`no card ${name}`);
  return found as HTMLElement;
};
const texts = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((e) => e.textContent);

function packSet(id: string, extra: Partial<PackSetEntry> = {}): PackSetEntry {
  return { id, name: `${id} set`, here: true, plugins: ['a', 'b'], maker: 'Maker', licence: 'GPL-3.0', ...extra };
}

function pack(id: string, extra: Partial<PackEntry> = {}): PackEntry {
  return {
    id,
    name: id[0]!.toUpperCase() + id.slice(1),
    purpose: `For ${id}.`,
    available: true,
    installed: false,
    update: false,
    hadBefore: false,
    size: 50_000_000,
    unpacked: 120_000_000,
    sets: [packSet(`${id}-set`)],
    ...extra,
  };
}

/** A rescan's reply: no plug-ins listed yet, the scan running or done. */
const rescanReply = (scanning: boolean): PluginList => ({ plugins: [], skipped: [], folders: [], scanning });

function packList(extra: Partial<PacksStatus> = {}): PacksStatus {
  return {
    packs: [pack('mixing'), pack('space')],
    reinstall: [],
    moved: [],
    reinstallDismissed: false,
    platform: 'linux',
    listed: '2026-06',
    online: true,
    folder: '/home/u/.local/share/com.nadrel.tunvale/Plugins',
    ...extra,
  };
}

/** A fake shell answering the pack commands from a list the test changes. */
function packsShell(initial: PacksStatus = packList()) {
  let list = initial;
  const fake = new FakeShell();
  fake
    .command('plugin_packs', () => list)
    .command('plugin_pack_install', (args) => {
      list = { ...list, packs: list.packs.map((p) => (p.id === args.id ? { ...p, installed: true, update: false } : p)) };
      return list;
    })
    .command('plugin_pack_remove', (args) => {
      list = { ...list, packs: list.packs.map((p) => (p.id === args.id ? { ...p, installed: false } : p)) };
      return list;
    })
    .command('plugin_pack_cancel', () => null)
    .command('plugin_packs_dismiss', () => {
      list = { ...list, reinstallDismissed: true };
      return null;
    })
    .command('rescan_plugins', () => rescanReply(true));
  const main = fake.openWindow('main');
  return { fake, main, set: (l: PacksStatus) => (list = l) };
}

const commandNames = (fake: FakeShell) => fake.calls.filter((c) => c.kind === 'command').map((c) => `${c.name}${c.args.id ? ` ${String(c.args.id)}` : ''}`);

describe('the pack replies', () => {
  it.each<[number | null, string]>([
    [null, ''],
    [0, '1 MB'],
    [400_000, '1 MB'],
    [1_499_999, '1 MB'],
    [120_000_000, '120 MB'],
    [999_999_999, '1000 MB'],
    [1_000_000_000, '1.0 GB'],
    [1_620_000_000, '1.6 GB'],
  ])('the size %s reads %j', (size, text) => {
    expect(sizeText(size)).toBe(text);
  });

  it('counts the plug-ins of the sets here, each set at least one', () => {
    const sets = [packSet('s1', { plugins: ['x', 'y', 'z'] }), packSet('s2', { plugins: [] }), packSet('s3', { here: false, plugins: ['w', 'v'] })];
    expect(pluginCount(pack('a', { sets }))).toBe(4);
    expect(pluginCount(pack('a', { sets: [sets[0]!] }))).toBe(3);
    expect(pluginCount(pack('a', { sets: [sets[1]!] }))).toBe(1);
  });

  it('names the platforms, anything else "this computer"', () => {
    expect(['windows', 'macos', 'linux', 'beos', ''].map(platformName)).toEqual(['Windows', 'Mac', 'Linux', 'this computer', 'this computer']);
  });

  it('offers to reinstall only available packs not installed, until dismissed, with the sizes added up', () => {
    const list = packList({
      packs: [pack('a', { size: 120_000_000 }), pack('b', { size: 1_500_000_000 }), pack('c', { installed: true }), pack('d', { available: false }), pack('e')],
      reinstall: ['a', 'b', 'c', 'd', 'gone'],
    });
    const candidates = reinstallCandidates(list);
    expect(candidates.map((p) => p.id)).toEqual(['a', 'b']);
    expect(reinstallLabel(candidates)).toBe('Reinstall all 2 (1.6 GB)');
    expect(reinstallLabel(candidates.slice(0, 1))).toBe('Reinstall it (120 MB)');
    expect(reinstallLabel([{ ...candidates[0]!, size: null }])).toBe('Reinstall it');
    expect(reinstallCandidates({ ...list, reinstallDismissed: true })).toEqual([]);
    expect(reinstallCandidates(null)).toEqual([]);
  });
});

describe('the plugin packs dialog', () => {
  it('shows the quick answer until the fresh one, which replaces it; a late quick answer is ignored', async () => {
    const fake = new FakeShell();
    const quick = deferred<PacksStatus>();
    const fresh = deferred<PacksStatus>();
    fake.command('plugin_packs', (args) => (args.refresh ? fresh.promise : quick.promise));
    const v = await show(<PacksDialog shell={fake.openWindow('main')} onClose={() => {}} />);
    expect(fake.callsOf('plugin_packs', 'command').map((c) => c.args)).toEqual([{ refresh: false }, { refresh: true }]);
    expect(v.container.querySelector('[role=status]')?.textContent).toBe('Checking tunvale.com for the latest packs…');
    expect(v.container.querySelector('.dialog p')?.textContent).toBe(PACKS_LINE);
    expect(PACKS_LINE).toContain("Tunvale's own");

    quick.resolve(packList({ packs: [pack('old')] }));
    await flush();
    expect(texts(v.container, '.pack-card h3')).toEqual(['Old']);
    fresh.resolve(packList());
    await flush();
    expect(texts(v.container, '.pack-card h3')).toEqual(['Mixing', 'Space']);
    expect(v.container.querySelector('.packs-checking')).toBeNull();

    // The other order: the fresh answer first, the quick one then changes nothing.
    const fake2 = new FakeShell();
    const quick2 = deferred<PacksStatus>();
    fake2.command('plugin_packs', (args) => (args.refresh ? packList() : quick2.promise));
    const w = await show(<PacksDialog shell={fake2.openWindow('main')} onClose={() => {}} />);
    quick2.resolve(packList({ packs: [pack('old')] }));
    await flush();
    expect(texts(w.container, '.pack-card h3')).toEqual(['Mixing', 'Space']);
  });

  it('shows a failed fresh answer as the load error, over the quick list', async () => {
    const fake = new FakeShell().command('plugin_packs', (args) => {
      if (args.refresh) throw new Refusal('Could not reach tunvale.com: timed out');
      return packList();
    });
    const v = await show(<PacksDialog shell={fake.openWindow('main')} onClose={() => {}} />);
    expect(texts(v.container, '[role=alert]')).toEqual(['Could not read the plugin packs: Could not reach tunvale.com: timed out']);
    expect(texts(v.container, '.pack-card h3')).toEqual(['Mixing', 'Space']);
  });

  it.each<[string, Partial<PacksStatus>, string, boolean]>([
    ['an offline list from last time', { error: 'Could not reach tunvale.com: no route', online: false }, 'Offline: showing the list from last time. (Could not reach tunvale.com: no route)', false],
    [
      'no list ever',
      { error: 'No list of plugin packs yet.', online: false, listed: null, packs: [pack('mixing', { size: null, unpacked: null })] },
      "Tunvale couldn't reach tunvale.com, so sizes aren't known yet. Installing needs a connection. (No list of plugin packs yet.)",
      true,
    ],
  ])('with %s says so, and Install is disabled only without a listed time', async (_, extra, sentence, disabled) => {
    const { main } = packsShell(packList(extra));
    const v = await show(<PacksDialog shell={main} onClose={() => {}} />);
    expect(v.container.querySelector('.packs-offline')?.textContent).toBe(sentence);
    expect(button(card(v.container, 'Mixing'), 'Install Mixing').disabled).toBe(disabled);
  });

  it('draws each card: badge, meta line, actions and what is in it', async () => {
    const { main } = packsShell(
      packList({
        platform: 'windows',
        packs: [
          pack('mixing', { installed: true, update: true }),
          pack('space', { size: 400_000, unpacked: null, sets: [packSet('d', { name: 'Dragonfly', plugins: ['one'], maker: 'Michael' }), packSet('z', { name: 'Zam', here: false, plugins: ['p', 'q', 'r'], maker: 'Damien', licence: 'GPL-2.0' })] }),
          pack('keys', { available: false, size: null, unpacked: null }),
        ],
      }),
    );
    const v = await show(<PacksDialog shell={main} onClose={() => {}} />);
    const mixing = card(v.container, 'Mixing');
    expect(mixing.className).toBe('pack-card installed');
    expect(mixing.querySelector('.pack-badge')?.textContent).toBe('Installed');
    expect(mixing.querySelector('.pack-meta')?.textContent).toBe('2 plugins · 50 MB download · 120 MB installed');
    expect(texts(mixing, '.pack-actions button')).toEqual(['Update', 'Remove']);
    expect(button(mixing, 'Remove Mixing')).toBeTruthy();
    const space = card(v.container, 'Space');
    expect(space.querySelector('.pack-meta')?.textContent).toBe('1 plugin · 1 MB download');
    expect(texts(space, '.pack-actions button')).toEqual(['Install (1 MB)']);
    expect(texts(space, '.pack-sets li')).toEqual(['Dragonfly by Michael · GPL-3.0', 'Zam (3 plugins) by Damien · GPL-2.0 · not in the Windows pack yet']);
    expect(space.querySelector('.pack-sets li:last-child')?.className).toBe('not-here');
    expect([setSource('', ''), setSource('M', ''), setSource('', 'MIT')]).toEqual(['', ' by M', ' · MIT']);
    const keys = card(v.container, 'Keys');
    expect(keys.querySelector('.pack-meta')?.textContent).toBe('2 plugins · Not available for Windows yet.');
    expect(button(keys, 'Install Keys').disabled).toBe(true);
    expect(v.container.querySelector('.packs-footer small')?.textContent).toBe(
      'Every pack is on tunvale.com/plugins too. Packs go in /home/u/.local/share/com.nadrel.tunvale/Plugins.',
    );
  });

  it('installs with the progress of its card, cancels a download, refuses Escape while busy, then rescans', async () => {
    const { fake, main } = packsShell();
    const install = deferred<PacksStatus>();
    fake.command('plugin_pack_install', () => install.promise);
    let closed = 0;
    const v = await show(<PacksDialog shell={main} onClose={() => closed++} />);
    await click(v.container, 'Install Mixing');
    const mixing = card(v.container, 'Mixing');
    expect(mixing.querySelector('.pack-progress')?.textContent).toBe('Starting…');
    expect(buttons(v.container).filter((b) => b.disabled).map((b) => b.textContent)).toEqual(['Close', 'Install (50 MB)', 'Install (50 MB)', 'Install from a file…']);

    await act(async () => fake.backEndEmit('plugin-pack-progress', { pack: 'mixing', phase: 'download', done: 20_000_000, total: 50_000_000 }));
    await flush();
    const bar = mixing.querySelector('progress')!;
    expect([bar.getAttribute('aria-label'), bar.max, bar.value]).toEqual(['Mixing progress', 50_000_000, 20_000_000]);
    expect(mixing.querySelector('.pack-progress span')?.textContent).toBe('Downloading 20 MB of 50 MB');
    expect(card(v.container, 'Space').querySelector('progress')).toBeNull();
    await click(mixing, 'Cancel');
    expect(fake.callsOf('plugin_pack_cancel', 'command')).toHaveLength(1);

    await escape(v.container);
    expect(closed).toBe(0);

    await act(async () => fake.backEndEmit('plugin-pack-progress', { pack: 'mixing', phase: 'check', done: 0, total: 0 }));
    await flush();
    expect([mixing.querySelector('progress')!.max, mixing.querySelector('progress')!.value]).toEqual([1, 1]);
    expect(mixing.querySelector('.pack-progress span')?.textContent).toBe('Checking and unpacking…');
    expect(texts(mixing, '.pack-progress button')).toEqual([]);
    await act(async () => fake.backEndEmit('plugin-pack-progress', { pack: 'mixing', phase: 'unpack', done: 5, total: 5 }));
    await flush();
    expect(mixing.querySelector('.pack-progress span')?.textContent).toBe('Finishing…');

    install.resolve(packList({ packs: [pack('mixing', { installed: true }), pack('space')] }));
    await flush();
    expect(card(v.container, 'Mixing').querySelector('.pack-progress')).toBeNull();
    expect(card(v.container, 'Mixing').querySelector('.pack-badge')?.textContent).toBe('Installed');
    expect(fake.callsOf('rescan_plugins', 'command').map((c) => c.args)).toEqual([{ retrySkipped: false }]);
    expect(texts(v.container, '[role=status]')).toEqual(['Plugin scan started: the new plugins appear in the plugin browser when it finishes.']);
    await escape(v.container);
    expect(closed).toBe(1);
  });

  it.each<[string, () => unknown, string]>([
    ['a finished scan', () => rescanReply(false), 'Done. The plugins are in the plugin browser under Included with Tunvale.'],
    [
      'a failed scan',
      () => {
        throw new Refusal('The plug-in scanner is not there.');
      },
      "The plugins are installed; the plugin browser's Rescan picks them up (The plug-in scanner is not there.).",
    ],
  ])('after %s says so', async (_, rescan, sentence) => {
    const { fake, main } = packsShell();
    fake.command('rescan_plugins', rescan);
    const v = await show(<PacksDialog shell={main} onClose={() => {}} />);
    await click(v.container, 'Install Space');
    expect(texts(v.container, '[role=status]')).toEqual([sentence]);
  });

  it('shows a refused install as it stands, without a rescan, and the pack stays as it was', async () => {
    const { fake, main } = packsShell();
    fake.command('plugin_pack_install', () => {
      throw new Refusal('Cancelled.');
    });
    const v = await show(<PacksDialog shell={main} onClose={() => {}} />);
    await click(v.container, 'Install Mixing');
    expect(texts(v.container, '[role=alert]')).toEqual(['Cancelled.']);
    expect(fake.callsOf('rescan_plugins', 'command')).toHaveLength(0);
    expect(button(v.container, 'Install Mixing').disabled).toBe(false);
  });

  it('asks on the card before removing: Keep restores the buttons, Yes removes and rescans', async () => {
    const { fake, main } = packsShell(packList({ packs: [pack('mixing', { installed: true, sets: [packSet('s', { plugins: ['a', 'b', 'c'] })] })] }));
    const v = await show(<PacksDialog shell={main} onClose={() => {}} />);
    await click(v.container, 'Remove Mixing');
    const actions = card(v.container, 'Mixing').querySelector('.pack-actions')!;
    expect(actions.textContent).toBe('Remove its 3 plugins? Songs that use them will show them as missing.Yes, removeKeep');
    await click(v.container, 'Keep');
    expect(texts(actions, 'button')).toEqual(['Remove']);
    expect(fake.callsOf('plugin_pack_remove', 'command')).toHaveLength(0);
    await click(v.container, 'Remove Mixing');
    await click(v.container, 'Yes, remove');
    expect(fake.callsOf('plugin_pack_remove', 'command').map((c) => c.args)).toEqual([{ id: 'mixing' }]);
    expect(texts(card(v.container, 'Mixing'), '.pack-actions button')).toEqual(['Install (50 MB)']);
    expect(fake.callsOf('rescan_plugins', 'command')).toHaveLength(1);
  });

  it('reinstalls the earlier plugins one after another, the bar on the card the progress names, stopping at the first failure', async () => {
    const list = packList({
      packs: [pack('mixing', { size: 120_000_000 }), pack('space', { size: 1_500_000_000 }), pack('keys', { size: 1_000_000 })],
      reinstall: ['mixing', 'space', 'keys'],
    });
    const { fake, main } = packsShell(list);
    const first = deferred<PacksStatus>();
    let n = 0;
    fake.command('plugin_pack_install', (args) => {
      n++;
      if (args.id === 'mixing') return first.promise;
      throw new Refusal("The pack doesn't match the list of plugin packs (checksum): download it again.");
    });
    const v = await show(<PacksDialog shell={main} onClose={() => {}} />);
    const banner = v.container.querySelector('.packs-banner')!;
    expect(banner.getAttribute('aria-label')).toBe('Your earlier plugins');
    expect(banner.querySelector('p')?.textContent).toBe('Your earlier Tunvale came with these plugins. They now come in packs: Mixing, Space, Keys.');
    await click(banner, 'Reinstall all 3 (1.6 GB)');
    // No card shows a bar before the progress names one.
    expect(v.container.querySelectorAll('.pack-progress')).toHaveLength(0);
    await act(async () => fake.backEndEmit('plugin-pack-progress', { pack: 'mixing', phase: 'download', done: 1, total: 2 }));
    await flush();
    expect(v.container.querySelectorAll('.pack-card progress')).toHaveLength(1);
    expect(card(v.container, 'Mixing').querySelector('progress')).not.toBeNull();
    first.resolve({ ...list, packs: [pack('mixing', { installed: true }), pack('space', { size: 1_500_000_000 }), pack('keys')] });
    await flush();
    expect(n).toBe(2);
    expect(commandNames(fake).filter((c) => c.startsWith('plugin_pack_install'))).toEqual(['plugin_pack_install mixing', 'plugin_pack_install space']);
    expect(texts(v.container, '[role=alert]')).toEqual(["The pack doesn't match the list of plugin packs (checksum): download it again."]);
    // One pack went in: the folders are rescanned.
    expect(fake.callsOf('rescan_plugins', 'command')).toHaveLength(1);
    expect(v.container.querySelector('.packs-banner p')?.textContent).toBe('Your earlier Tunvale came with these plugins. They now come in packs: Space, Keys.');
  });

  it('"Not now" dismisses the offer for good; moved packs are named', async () => {
    const { fake, main } = packsShell(packList({ packs: [pack('mixing'), pack('space', { installed: true })], reinstall: ['mixing'], moved: ['space', 'mixing'] }));
    const v = await show(<PacksDialog shell={main} onClose={() => {}} />);
    expect(button(v.container, 'Reinstall it (50 MB)')).toBeTruthy();
    expect(v.container.querySelector('.packs-moved')?.textContent).toBe('Your plugins from the earlier version are kept, now as packs: Space.');
    await click(v.container, 'Not now');
    expect(fake.callsOf('plugin_packs_dismiss', 'command')).toHaveLength(1);
    expect(v.container.querySelector('.packs-banner')).toBeNull();
    // Opened again, the back end's stored dismissal keeps it hidden.
    const w = await show(<PacksDialog shell={main} onClose={() => {}} />);
    expect(w.container.querySelector('.packs-banner')).toBeNull();
  });

  it('installs a pack from a chosen file and shows the check\'s refusal as it stands; nothing chosen does nothing', async () => {
    const { fake, main } = packsShell();
    const refusal = 'Tunvale needs the list of plugin packs once to check a pack: connect to the internet and try again.';
    fake.command('plugin_pack_install_file', (args) => {
      if (args.path === '/t/bad.zip') throw new Refusal(refusal);
      return packList({ packs: [pack('mixing', { installed: true }), pack('space')] });
    });
    fake.answerDialogs(null, '/t/bad.zip', '/t/mixing.zip');
    const v = await show(<PacksDialog shell={main} onClose={() => {}} />);
    await click(v.container, 'Install from a file…');
    expect(fake.callsOf('dialog.open')[0]!.args).toMatchObject({ title: 'Install a Tunvale plugin pack', filters: [{ name: 'Tunvale plugin pack', extensions: ['zip'] }], multiple: false, directory: false });
    expect(fake.callsOf('plugin_pack_install_file', 'command')).toHaveLength(0);
    await click(v.container, 'Install from a file…');
    expect(texts(v.container, '[role=alert]')).toEqual([refusal]);
    expect(fake.callsOf('rescan_plugins', 'command')).toHaveLength(0);
    await click(v.container, 'Install from a file…');
    expect(fake.callsOf('plugin_pack_install_file', 'command').map((c) => c.args)).toEqual([{ path: '/t/bad.zip' }, { path: '/t/mixing.zip' }]);
    expect(texts(v.container, '[role=alert]')).toEqual([]);
    expect(card(v.container, 'Mixing').className).toBe('pack-card installed');
    expect(fake.callsOf('rescan_plugins', 'command')).toHaveLength(1);
  });
});

describe('the start-up offer', () => {
  function Host(props: { ask: Parameters<typeof usePacksOffer>[0]; startup: boolean; opened: () => void }) {
    usePacksOffer(props.ask, props.startup, props.opened);
    return null;
  }

  it('opens once, after the start-up dialog, only when undismissed candidates are listed', async () => {
    const cases: Array<[PacksStatus, number]> = [
      [packList({ reinstall: ['mixing'] }), 1],
      [packList({ reinstall: ['mixing'], reinstallDismissed: true }), 0],
      [packList({ reinstall: ['mixing'], packs: [pack('mixing', { installed: true })] }), 0],
      [packList(), 0],
    ];
    for (const [list, expected] of cases) {
      const { fake, main } = packsShell(list);
      let opened = 0;
      let setStartup: (b: boolean) => void = () => {};
      function Switch() {
        const [startup, set] = useState(true);
        setStartup = set;
        return <Host ask={(name, args) => main.command(name, args)} startup={startup} opened={() => opened++} />;
      }
      await show(<Switch />);
      expect(fake.callsOf('plugin_packs', 'command').map((c) => c.args)).toEqual([{ refresh: false }]);
      expect(opened).toBe(0);
      await act(async () => setStartup(false));
      await flush();
      await act(async () => setStartup(true));
      await act(async () => setStartup(false));
      await flush();
      expect(opened).toBe(expected);
    }
  });

  it('asks nothing without a window to offer in', async () => {
    const { fake } = packsShell(packList({ reinstall: ['mixing'] }));
    let opened = 0;
    await show(<Host ask={null} startup={false} opened={() => opened++} />);
    expect(fake.calls.filter((c) => c.kind === 'command')).toHaveLength(0);
    expect(opened).toBe(0);
  });
});

describe('the sound pack dialog', () => {
  it('goes through its phases to the result and the rescan, ending idle', async () => {
    const fake = new FakeShell();
    const installing = deferred<SoundPackResult>();
    const scanning = deferred<PluginList>();
    fake.command('install_sound_pack', () => installing.promise).command('rescan_plugins', () => scanning.promise);
    fake.answerDialogs('/t/sounds.zip');
    let closed = 0;
    const v = await show(<SoundPackDialog shell={fake.openWindow('main')} onClose={() => closed++} />);
    await click(v.container, 'Choose sound-pack ZIP…');
    expect(fake.callsOf('dialog.open')[0]!.args).toMatchObject({ title: 'Install Tunvale sound pack', filters: [{ name: 'Tunvale sound pack', extensions: ['zip'] }], multiple: false });
    expect(texts(v.container, '[role=status]')).toEqual(['Installing… this takes a minute. Keep Tunvale open until installation finishes.']);
    expect(fake.callsOf('install_sound_pack', 'command').map((c) => c.args)).toEqual([{ path: '/t/sounds.zip' }]);
    expect(button(v.container, 'Close').disabled).toBe(true);
    await escape(v.container);
    expect(closed).toBe(0);
    installing.resolve({ pack: 'Tunvale Sounds', files: 12345 });
    await flush();
    expect(v.container.querySelector('.sound-pack-result')?.textContent).toBe('Installed Tunvale Sounds: 12,345 files.');
    expect(texts(v.container, '[role=status]')).toEqual(['Rescanning plugins…']);
    scanning.resolve(rescanReply(false));
    await flush();
    expect(texts(v.container, '[role=status]')).toEqual(['Plugin scan complete. Refresh the plugin browser to see the updated list.']);
    expect(button(v.container, 'Choose sound-pack ZIP…').disabled).toBe(false);
    await escape(v.container);
    expect(closed).toBe(1);
  });

  it('says a running scan, offers Retry plugin scan after a failed one, shows a failed install, and nothing chosen is idle', async () => {
    const fake = new FakeShell();
    let scans = 0;
    fake
      .command('install_sound_pack', (args) => {
        if (args.path === '/t/junk.zip') throw new Refusal("That isn't a Tunvale sound pack.");
        return { pack: 'Pads', files: 2 };
      })
      .command('rescan_plugins', () => {
        scans++;
        if (scans === 1) throw new Refusal('The scanner is busy.');
        return rescanReply(true);
      });
    fake.answerDialogs(null, '/t/pads.zip', '/t/junk.zip');
    const v = await show(<SoundPackDialog shell={fake.openWindow('main')} onClose={() => {}} />);
    await click(v.container, 'Choose sound-pack ZIP…');
    expect(fake.callsOf('install_sound_pack', 'command')).toHaveLength(0);
    expect(v.container.querySelector('[role=status]')).toBeNull();
    await click(v.container, 'Choose sound-pack ZIP…');
    expect(texts(v.container, '[role=alert]')).toEqual(['The pack is installed, but the plugin rescan failed: The scanner is busy.Retry plugin scan']);
    await click(v.container, 'Retry plugin scan');
    expect(texts(v.container, '[role=alert]')).toEqual([]);
    expect(texts(v.container, '[role=status]')).toEqual(['Plugin scan started. Open the plugin browser and refresh its list to check progress.']);
    expect(v.container.querySelector('.sound-pack-result')?.textContent).toBe('Installed Pads: 2 files.');
    await click(v.container, 'Choose sound-pack ZIP…');
    expect(texts(v.container, '[role=alert]')).toEqual(["Installation failed: That isn't a Tunvale sound pack."]);
    expect(v.container.querySelector('.sound-pack-result')).toBeNull();
    expect(button(v.container, 'Close').disabled).toBe(false);
    expect(installedText({ pack: 'P', files: 1_234_567 })).toBe('Installed P: 1,234,567 files.');
  });
});

describe('the Help menu', () => {
  it('enables Get plugin packs… and Install sound pack… when the window can open them', () => {
    const state = { role: 'main', hasSong: false, busy: false, layout: {}, bars: {}, shown: {}, recent: [], settings: null, workspaces: null } as unknown as MenuState;
    let opened = '';
    const actions = { run: () => true, openPluginPacks: () => (opened = 'packs'), openSoundPack: () => (opened = 'sound') } as unknown as MenuActions;
    const find = (menus: ReturnType<typeof buildMenus>, label: string) =>
      menus.find((m) => m.title === 'Help')!.items.find((e): e is Extract<MenuEntry, { kind: 'item' }> => e.kind === 'item' && e.label === label)!;
    const menus = buildMenus(state, actions);
    for (const [label, which] of [
      ['Get plugin packs…', 'packs'],
      ['Install sound pack…', 'sound'],
    ] as const) {
      const entry = find(menus, label);
      expect([entry.enabled, entry.later]).toEqual([true, undefined]);
      entry.run();
      expect(opened).toBe(which);
    }
    const without = buildMenus(state, { run: () => true } as unknown as MenuActions);
    expect(find(without, 'Get plugin packs…').enabled).toBe(false);
  });
});

describe('the studio layout\'s packs slot', () => {
  it('opens the packs dialog from the sound browser\'s footer and on every ask, in the full and the mixer layout', async () => {
    const fake = new FakeShell().command('plugin_packs', () => packList());
    const shell = fake.openWindow('main');
    const windowStore = new WindowStore(shell, { events: null });
    const client = windowStore.client;
    const store = new LayoutStore(new MemoryStorage(), null);
    store.change({ browser: true });
    let ask: (n: number) => void = () => {};
    const modal: boolean[] = [];
    function Tree(props: { kind: 'full' | 'mixer' }) {
      const [asked, setAsked] = useState(0);
      ask = setAsked;
      return (
        <StoreProvider store={windowStore}>
        <StudioLayout
          kind={props.kind}
          shell={shell}
          client={client}
          layoutStore={store}
          layout={useSettings(store)}
          hasSong={false}
          track={0}
          active
          score={<div />}
          footer={null}
          showError={() => {}}
          importPath={() => {}}
          modalChanged={(open) => modal.push(open)}
          packsDialog={(close) => <PacksDialog shell={shell} onClose={close} />}
          packsAsked={asked}
        />
        </StoreProvider>
      );
    }
    const v = await show(<Tree kind="full" />);
    expect(v.container.querySelector('.plugin-packs')).toBeNull();
    const footer = v.container.querySelector('.browser-footer')!;
    const get = footer.querySelector('button')!;
    expect([get.textContent?.trim().endsWith('Get plugin packs…'), get.disabled]).toEqual([true, false]);
    await act(async () => get.click());
    await flush();
    expect(v.container.querySelector('.dialog.plugin-packs')).not.toBeNull();
    await click(v.container.querySelector('.dialog.plugin-packs')!, 'Close');
    expect(v.container.querySelector('.dialog.plugin-packs')).toBeNull();
    expect(modal).toEqual([false, true, false]);
    await act(async () => ask(1));
    await flush();
    expect(v.container.querySelector('.dialog.plugin-packs')).not.toBeNull();

    await click(v.container.querySelector('.dialog.plugin-packs')!, 'Close');

    // From the plug-in list's offer: the list is read again once the dialog closes.
    fake
      .command('plugin_list', () => ({ plugins: [], folders: [], skipped: [], scanning: false }))
      .command('bundled_credits', () => ({ plugins: [] }))
      .command('builtin_plugins', () => ({ plugins: [] }));
    await click(v.container, 'Plug-ins');
    await flush();
    const reads = fake.callsOf('plugin_list', 'command').length;
    await click(v.container.querySelector('.plugin-browser .plugin-packs')!, 'Get plugin packs…');
    expect(fake.callsOf('plugin_list', 'command')).toHaveLength(reads);
    await click(v.container.querySelector('.dialog.plugin-packs')!, 'Close');
    expect(fake.callsOf('plugin_list', 'command')).toHaveLength(reads + 1);
    // A dialog opened by an ask tells nobody when it closes.
    await act(async () => ask(2));
    await flush();
    await click(v.container.querySelector('.dialog.plugin-packs')!, 'Close');
    expect(fake.callsOf('plugin_list', 'command')).toHaveLength(reads + 1);

    const w = await show(<Tree kind="mixer" />);
    expect(w.container.querySelector('.dialog.plugin-packs')).toBeNull();
    await act(async () => ask(1));
    await flush();
    expect(w.container.querySelector('.dialog.plugin-packs')).not.toBeNull();
  });
});

describe('the plug-in browser\'s offer of packs', () => {
  it('opens the packs dialog in the plug-in browser window and reads the plug-in list again when it closes', async () => {
    const fake = new FakeShell()
      .command('plugin_list', () => ({ plugins: [], folders: [], skipped: [], scanning: false }))
      .command('bundled_credits', () => ({ plugins: [] }))
      .command('builtin_plugins', () => ({ plugins: [] }))
      .command('theme_current', () => ({ id: 'dark' }))
      .command('plugin_packs', () => packList());
    const popout = fake.openWindow('plugin-browser');
    const v = await show(inStore(<PluginPopout shell={popout} />, popout));
    expect(fake.callsOf('plugin_list', 'command')).toHaveLength(1);
    await click(v.container.querySelector('.plugin-browser .plugin-packs')!, 'Get plugin packs…');
    expect(v.container.querySelector('.dialog.plugin-packs')).not.toBeNull();
    expect(fake.callsOf('plugin_packs', 'command')).toHaveLength(2);
    await click(v.container.querySelector('.dialog.plugin-packs')!, 'Close');
    expect(v.container.querySelector('.dialog.plugin-packs')).toBeNull();
    expect(fake.callsOf('plugin_list', 'command')).toHaveLength(2);
    expect(fake.callsOf('bundled_credits', 'command')).toHaveLength(2);
  });

  it('stays disabled where no dialog can open', async () => {
    const fake = new FakeShell().command('plugin_list', () => ({ plugins: [], folders: [], skipped: [], scanning: false }));
    const shell = fake.openWindow('main');
    const v = await show(inStore(<PluginBrowser shell={shell} search="" disabled={false} inserting={false} insert={() => {}} offerInstruments />, shell));
    expect(button(v.container.querySelector('.plugin-packs')!, 'Get plugin packs…').disabled).toBe(true);
  });
});
