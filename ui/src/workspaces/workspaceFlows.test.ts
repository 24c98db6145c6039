import { afterEach, describe, expect, it } from 'vitest';
import { KeyStore, KEYS_KEY } from '../keys/store';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import { MemoryStorage } from '../testing/storage';
import { wholeTheme } from '../theme/testing/themes';
import { BarsStore, LayoutStore } from '../settings/layout';
import { exportWorkspace, followKeySetChoice, importWorkspace, workspaceThemeApplier } from './workspaceFlows';
import { WorkspaceStore } from './workspaces';

afterEach(() => {
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('style');
});

function setup(keys: object = { set: 'tunvale' }) {
  const storage = new MemoryStorage();
  storage.setItem(KEYS_KEY, JSON.stringify(keys));
  const fake = new FakeShell();
  const shell = fake.openWindow('main');
  const keyStore = new KeyStore(storage);
  const store = new WorkspaceStore({ storage, layout: new LayoutStore(storage, null), bars: new BarsStore(storage), hooks: { chooseKeySet: (id) => keyStore.chooseSet(id) } });
  return { fake, shell, keyStore, store };
}

const fileText = (fields: object) => JSON.stringify({ format: 'tunvale-workspace', version: 1, name: 'Gig', layout: {}, ...fields });

describe('exporting a workspace', () => {
  it('asks where, then writes the file with the overrides of its key set', async () => {
    const { fake, shell, keyStore, store } = setup({ set: 'logic', custom: { logic: { 'view.mixer': { keys: ['F3'] } } } });
    const written: Array<Record<string, unknown>> = [];
    fake.command('workspace_export', (args) => void written.push(args)).answerDialogs('/home/u/Gig.tunvale-workspace');
    store.patchCurrent({ keySet: 'logic' });
    expect(await exportWorkspace(shell, store, keyStore)).toBeNull();
    expect(fake.callsOf('dialog.save')[0]!.args).toEqual({
      title: 'Export workspace',
      defaultPath: 'My layout.tunvale-workspace',
      filters: [{ name: 'Tunvale workspace', extensions: ['tunvale-workspace', 'json'] }],
    });
    expect(written[0]!.path).toBe('/home/u/Gig.tunvale-workspace');
    expect(JSON.parse(written[0]!.text as string).keys).toEqual({ 'view.mixer': { keys: ['F3'] } });
  });

  it('writes nothing when cancelled and says why it failed', async () => {
    const { fake, shell, keyStore, store } = setup();
    expect(await exportWorkspace(shell, store, keyStore)).toBeNull();
    expect(fake.callsOf('workspace_export', 'command')).toEqual([]);
    fake.answerDialogs('/x.tunvale-workspace');
    expect(await exportWorkspace(shell, store, keyStore)).toBe('The workspace could not be exported: Command workspace_export not found');
  });
});

describe('importing a workspace', () => {
  it('takes the file, applies it and adopts its key overrides when the user has none for its set', async () => {
    const { fake, shell, keyStore, store } = setup();
    fake.command('workspace_import', () => fileText({ keySet: 'fl', keys: { 'view.mixer': { keys: ['F10'] } } })).answerDialogs(['/home/u/Gig.tunvale-workspace']);
    expect(await importWorkspace(shell, store, keyStore)).toBeNull();
    expect(fake.callsOf('dialog.open')[0]!.args).toMatchObject({ title: 'Import workspace', filters: [{ name: 'Tunvale workspace', extensions: ['tunvale-workspace', 'json'] }] });
    expect(fake.callsOf('workspace_import', 'command')[0]!.args).toEqual({ path: '/home/u/Gig.tunvale-workspace' });
    expect(store.current().name).toBe('Gig');
    expect(keyStore.currentSet()).toBe('fl');
    expect(keyStore.keysOf('view.mixer').keys).toEqual(['F10']);
  });

  it('keeps the user’s own overrides of that set', async () => {
    const { fake, shell, keyStore, store } = setup({ set: 'tunvale', custom: { fl: { 'view.mixer': { keys: ['F2'] } } } });
    fake.command('workspace_import', () => fileText({ keySet: 'fl', keys: { 'view.mixer': { keys: ['F10'] } } })).answerDialogs('/g.json');
    expect(await importWorkspace(shell, store, keyStore)).toBeNull();
    expect(keyStore.keysOf('view.mixer').keys).toEqual(['F2']);
  });

  it.each<[string, () => unknown, string]>([
    ['a refused read', () => {
      throw new Refusal('No such file or directory (os error 2)');
    }, 'No such file or directory (os error 2)'],
    ['a newer file', () => fileText({ version: 2 }), 'That workspace was made by a newer Tunvale: update Tunvale to use it.'],
    ['a reply that is not text', () => 42, 'Error: The reply of workspace_import does not match its declared type: reply should be a text, not 42.'],
    ['text that is not JSON', () => '{"format": "tunvale-work', "That file isn't a Tunvale workspace (it isn't readable as one)."],
  ])('shows %s in the error notice', async (_name, reply, text) => {
    const { fake, shell, keyStore, store } = setup();
    fake.command('workspace_import', reply).answerDialogs('/g.json');
    expect(await importWorkspace(shell, store, keyStore)).toBe(text);
    expect(store.list().list).toHaveLength(7);
  });
});

describe('a workspace’s theme', () => {
  it('is made current and put on only when it differs from the one shown', async () => {
    const { fake, shell } = setup();
    fake.command('theme_set_current', (args) => wholeTheme({ id: String(args.id), name: 'Neon', colors: { accent: '#ff00ff' } }));
    const heard: unknown[] = [];
    window.addEventListener('ortle-theme', (e) => heard.push((e as CustomEvent).detail), { once: true });
    const apply = workspaceThemeApplier(shell);
    await apply('neon');
    expect(document.documentElement.getAttribute('data-theme')).toBe('neon');
    expect(heard).toEqual([{ id: 'neon', name: 'Neon' }]);
    await apply('neon');
    await settle();
    expect(fake.callsOf('theme_set_current', 'command')).toHaveLength(1);
  });
});

describe('the key set chosen in the options', () => {
  it('is followed by a workspace that names another set', () => {
    const { store } = setup();
    followKeySetChoice(store, 'fl');
    expect(store.current().keySet).toBeNull();
    store.patchCurrent({ keySet: 'logic' });
    followKeySetChoice(store, 'fl');
    expect(store.current().keySet).toBe('fl');
  });
});
