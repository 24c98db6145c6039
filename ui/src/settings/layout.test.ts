import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../testing/storage';
import { BARS_KEY, BarsStore, DEFAULT_BARS, DEFAULT_LAYOUT, LAYOUT_KEY, LAYOUT_SHAPE, LayoutStore, MIXER_WINDOW_TOGGLE, otherMainView, type Layout } from './layout';
import { parseFlag, parsePreviewNotes, parseRecent, parseZoom, readAutomationArm, readFlag, readRecent, withRecent, writeRecent } from './registry';

function layoutStore(stored?: unknown) {
  const storage = new MemoryStorage();
  if (stored !== undefined) storage.setItem(LAYOUT_KEY, typeof stored === 'string' ? stored : JSON.stringify(stored));
  const events = new EventTarget();
  const toggles = vi.fn();
  events.addEventListener(MIXER_WINDOW_TOGGLE, toggles);
  return { store: new LayoutStore(storage, events), storage, toggles };
}

describe('reading the layout', () => {
  it.each<[string, unknown, Partial<Layout>]>([
    ['a browser width of 1000 reads 380', { browserWidth: 1000 }, { browserWidth: 380 }],
    ['a detail height given as text reads the default', { detailHeight: '300' }, { detailHeight: 245 }],
    ['widths are rounded', { browserWidth: 250.6, detailHeight: 99.4 }, { browserWidth: 251, detailHeight: 100 }],
    ['a boolean given as a number reads the default', { browser: 1, info: 'false' }, { browser: false, info: true }],
    ['choices must be one of theirs', { detailTab: 'mixer', view: 'Session', density: 'large', mixerPlace: 'nowhere' }, { detailTab: 'mixer', view: 'arrangement', density: 'large', mixerPlace: 'detail' }],
    ['not JSON reads the defaults', '{"browser": true', {}],
    ['a list reads the defaults', [true, 300], {}],
  ])('%s', (_name, stored, fields) => {
    expect(layoutStore(stored).store.snapshot()).toEqual({ ...DEFAULT_LAYOUT, ...fields });
  });

  it('keeps the defaults when the storage fails, and goes on without writing', () => {
    const storage = new MemoryStorage();
    storage.failReads = true;
    storage.failWrites = true;
    const store = new LayoutStore(storage, null);
    expect(store.snapshot()).toEqual(DEFAULT_LAYOUT);
    store.change({ browser: true });
    expect(store.snapshot().browser).toBe(true);
  });
});

describe('changing a store', () => {
  it('writes the whole object back only on a real change, clamping what it is given', () => {
    const { store, storage } = layoutStore();
    const heard = vi.fn();
    store.subscribe(heard);
    store.change({ browser: false });
    store.change((l) => ({ browserWidth: l.browserWidth }));
    expect([storage.writes, heard.mock.calls.length]).toEqual([0, 0]);
    store.change({ browserWidth: 9999, density: 'huge' as never });
    expect(store.snapshot()).toMatchObject({ browserWidth: 380, density: 'comfortable' });
    expect(JSON.parse(storage.getItem(LAYOUT_KEY)!)).toEqual({ ...DEFAULT_LAYOUT, browserWidth: 380 });
    expect([storage.writes, heard.mock.calls.length]).toEqual([1, 1]);
  });

  it('bars read and write the same way', () => {
    const storage = new MemoryStorage();
    storage.setItem(BARS_KEY, '{"mainToolbar": true, "statusBar": "no"}');
    const bars = new BarsStore(storage);
    expect(bars.snapshot()).toEqual({ ...DEFAULT_BARS, mainToolbar: true });
    bars.change({ menuRow: true });
    expect(JSON.parse(storage.getItem(BARS_KEY)!)).toEqual({ ...DEFAULT_BARS, mainToolbar: true, menuRow: true });
  });
});

describe('the layout toggles', () => {
  const covering: Partial<Layout> = { tabEditor: true, view: 'arrangement' };
  it.each<[string, Partial<Layout>, (s: LayoutStore) => void, Partial<Layout>]>([
    ['toggleDetail shows the detail view', {}, (s) => s.toggleDetail(), { detail: true }],
    ['toggleDetail with a page moves it there', { detail: true }, (s) => s.toggleDetail('clip'), { detail: true, detailTab: 'clip' }],
    ['toggleDetail on the page shown hides it', { detail: true, detailTab: 'routing' }, (s) => s.toggleDetail('routing'), { detail: false, detailTab: 'routing' }],
    ['toggleDetail closes a covering tab editor', covering, (s) => s.toggleDetail('routing'), { tabEditor: false, detail: true, detailTab: 'routing' }],
    ['toggleBrowser', {}, (s) => s.toggleBrowser(), { browser: true }],
    ['toggleBrowser closes a covering tab editor', { ...covering, browser: true }, (s) => s.toggleBrowser(), { tabEditor: false, browser: true }],
    ['toggleMixer in the detail view', {}, (s) => s.toggleMixer(), { detail: true, detailTab: 'mixer' }],
    ['toggleMixer under the Session shows it', { mixerPlace: 'session', ...covering }, (s) => s.toggleMixer(), { mixerPlace: 'session', view: 'session', tabEditor: false, mixer: true }],
    ['toggleMixer under the Session hides it', { mixerPlace: 'session', view: 'session', mixer: true }, (s) => s.toggleMixer(), { mixerPlace: 'session', view: 'session', mixer: false }],
    ['toggleClipDevices shows Clip', {}, (s) => s.toggleClipDevices(), { detail: true, detailTab: 'clip' }],
    ['toggleClipDevices goes from Clip to Devices', { detail: true, detailTab: 'clip' }, (s) => s.toggleClipDevices(), { detail: true, detailTab: 'devices' }],
  ])('%s', (_name, start, act, end) => {
    const { store } = layoutStore({ ...DEFAULT_LAYOUT, ...start });
    act(store);
    expect(store.snapshot()).toEqual({ ...DEFAULT_LAYOUT, ...end });
  });

  it('the mixer in its own window is toggled by the page event and shown by the window flag', () => {
    const { store, toggles } = layoutStore({ mixerPlace: 'window' });
    store.toggleMixer();
    expect(toggles).toHaveBeenCalledTimes(1);
    expect(store.mixerShown()).toBe(false);
    const before = store.snapshot();
    store.setMixerWindowOpen(true);
    expect(store.mixerShown()).toBe(true);
    expect(store.snapshot()).not.toBe(before);
  });

  it('moving the mixer from the detail view to a window closes the detail view and opens the window', () => {
    const { store, toggles } = layoutStore({ detail: true, detailTab: 'mixer' });
    store.setMixerPlace('window');
    expect(store.snapshot()).toMatchObject({ mixerPlace: 'window', detail: false, detailTab: 'devices' });
    expect(toggles).toHaveBeenCalledTimes(1);
  });

  it('moving the mixer out of its window closes the window and shows it in the detail view', () => {
    const { store, toggles } = layoutStore({ mixerPlace: 'window' });
    store.setMixerWindowOpen(true);
    store.setMixerPlace('detail');
    expect(toggles).toHaveBeenCalledTimes(1);
    expect(store.snapshot()).toMatchObject({ mixerPlace: 'detail', detail: true, detailTab: 'mixer' });
  });

  it('a hidden mixer stays hidden when moved, and an unchanged place does nothing', () => {
    const { store, toggles, storage } = layoutStore({ detail: true, detailTab: 'clip' });
    const writes = storage.writes;
    store.setMixerPlace('detail');
    expect(storage.writes).toBe(writes);
    store.setMixerPlace('session');
    expect(store.snapshot()).toMatchObject({ mixerPlace: 'session', detail: true, detailTab: 'clip', view: 'arrangement' });
    expect(toggles).not.toHaveBeenCalled();
  });

  it('knows whether the layout was ever stored', () => {
    const { store, storage } = layoutStore();
    expect(store.layoutNeverStored()).toBe(true);
    store.storeLayoutNow();
    expect(store.layoutNeverStored()).toBe(false);
    expect(JSON.parse(storage.getItem(LAYOUT_KEY)!)).toEqual(DEFAULT_LAYOUT);
    expect([otherMainView('session'), otherMainView('arrangement'), otherMainView('x')]).toEqual(['arrangement', 'session', 'session']);
  });
});

describe('the single-value keys', () => {
  it.each<[string | null, number]>([
    [null, 1],
    ['', 1],
    ['abc', 1],
    ['1.5', 1.5],
    ['0.1', 0.6],
    ['7', 2],
    ['Infinity', 1],
    [' 0.8 ', 0.8],
  ])('zoom %j reads %d', (text, zoom) => {
    expect(parseZoom(text)).toBe(zoom);
  });

  it('flags, previews and arming read their defaults from anything else', () => {
    expect([parseFlag('true', false), parseFlag('false', true), parseFlag('1', true), parseFlag(null, false)]).toEqual([true, false, true, false]);
    expect(['off', 'all', 'current', 'ALL', null].map((t) => parsePreviewNotes(t))).toEqual(['off', 'all', 'current', 'current', 'current']);
    const storage = new MemoryStorage();
    expect([readFlag(storage, 'ortle.follow'), readFlag(storage, 'tunvale.punch'), readAutomationArm(storage)]).toEqual([true, false, true]);
    storage.setItem('tunvale.automationArm', 'false');
    expect(readAutomationArm(storage)).toBe(false);
  });

  it('keeps the recent list to ten texts, newest first', () => {
    expect(parseRecent({ a: 1 })).toEqual([]);
    expect(parseRecent(['/a.kve', 3, null, '/b.tnv'])).toEqual(['/a.kve', '/b.tnv']);
    const eleven = Array.from({ length: 11 }, (_, i) => `/s${i}.kve`);
    expect(withRecent(eleven, '/s5.kve')).toEqual(['/s5.kve', '/s0.kve', '/s1.kve', '/s2.kve', '/s3.kve', '/s4.kve', '/s6.kve', '/s7.kve', '/s8.kve', '/s9.kve']);
    const storage = new MemoryStorage();
    writeRecent(storage, eleven);
    expect(readRecent(storage)).toEqual(eleven.slice(0, 10));
    storage.setItem('ortle.recent', 'not json');
    expect(readRecent(storage)).toEqual([]);
  });
});

describe('reading the stores from anything', () => {
  const fieldValue = fc.oneof(fc.boolean(), fc.double(), fc.integer(), fc.string(), fc.constantFrom('clip', 'session', 'window', 'large', 'right', 'bottom'), fc.constant(null));
  const layoutLike = fc.dictionary(fc.oneof(fc.constantFrom(...Object.keys(LAYOUT_SHAPE)), fc.string()), fieldValue);
  const text = fc.oneof(layoutLike.map((v) => JSON.stringify(v)), fc.json(), fc.string());

  it('every field is always of its type and in its range', () => {
    fc.assert(
      fc.property(text, text, (layoutText, barsText) => {
        const storage = new MemoryStorage();
        storage.setItem(LAYOUT_KEY, layoutText);
        storage.setItem(BARS_KEY, barsText);
        const layout = new LayoutStore(storage, null).snapshot();
        expect(Object.keys(layout).sort()).toEqual(Object.keys(DEFAULT_LAYOUT).sort());
        for (const [key, value] of Object.entries(layout)) {
          const fallback = DEFAULT_LAYOUT[key as keyof Layout];
          expect(typeof value).toBe(typeof fallback);
          expect(LAYOUT_SHAPE[key as keyof Layout](value, fallback as never)).toBe(value);
        }
        expect(layout.browserWidth).toBeGreaterThanOrEqual(170);
        expect(layout.browserWidth).toBeLessThanOrEqual(380);
        expect(Number.isInteger(layout.detailHeight) && layout.detailHeight >= 100 && layout.detailHeight <= 4000).toBe(true);
        const bars = new BarsStore(storage).snapshot();
        expect(Object.values(bars).every((v) => typeof v === 'boolean')).toBe(true);
        const zoom = parseZoom(layoutText);
        expect(zoom >= 0.6 && zoom <= 2).toBe(true);
        expect(parseRecent((() => { try { return JSON.parse(barsText); } catch { return null; } })()).every((p) => typeof p === 'string')).toBe(true);
      }),
      { numRuns: 300 },
    );
  });
});
