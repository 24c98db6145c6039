import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render } from '../testing/render';
import { TabAreaPanel } from './TabAreaPanel';
import { LIBRARY_CHANGED } from './YourLibrary';
import { cacheKey, gridStyle, searchLine, shownItems, type FolderListing, type TabSummary } from './tabArea';
import { inStore } from '../testing/store';

afterEach(() => document.body.replaceChildren());

const tab = (id: number, name: string, fields: Partial<TabSummary> = {}): TabSummary => ({ id, name, title: '', artist: '', by: 'someone', instruments: 'Guitar', ...fields });
const tabs = (n: number, from = 0) => Array.from({ length: n }, (_, i) => tab(from + i, `Tab ${from + i}`));

describe('the TabArea replies', () => {
  it('keys the cache by the names joined with U+0000', () => {
    expect(cacheKey(['A', 'B'])).toBe('A\u0000B');
    expect(cacheKey(['A\u0000B'])).toBe(cacheKey(['A', 'B']));
    expect(cacheKey([])).toBe('');
    expect(cacheKey(['A B'])).not.toBe(cacheKey(['A', 'B']));
  });

  it.each([
    [700, 300, 300, 400],
    [700, 600, 600, 100],
    [700, 900, 700, 0],
    [300, 300, 300, 0],
  ])('a folder of %i tabs with the limit %i shows %i, %i left', (n, limit, shown, left) => {
    const listing: FolderListing = { path: ['A'], folders: [], tabs: tabs(n), total: n };
    const s = shownItems(listing, '', limit);
    expect([s.tabs.length, s.left]).toEqual([shown, left]);
  });

  it('shows the folders first, then tabs up to the limit, and filters both', () => {
    const listing: FolderListing = {
      path: [],
      folders: [
        { name: 'Rock', count: 5 },
        { name: 'Jazz', count: 2 },
      ],
      tabs: [tab(1, 'Rock me'), tab(2, 'Calm', { artist: 'The Rockers' }), tab(3, 'Quiet', { by: 'rocky' }), tab(4, 'Other')],
      total: 11,
    };
    expect(shownItems(listing, '', 3)).toMatchObject({ folders: listing.folders, tabs: [tab(1, 'Rock me')], left: 3, matched: 6 });
    const rock = shownItems(listing, ' ROCK ', 300);
    expect([rock.folders.map((f) => f.name), rock.tabs.map((t) => t.id), rock.left]).toEqual([['Rock'], [1, 2, 3], 0]);
    expect(shownItems(listing, '', 1)).toMatchObject({ tabs: [], left: 5 });
  });

  it.each([
    [['A', 'B', '0-9'], true, 'letters'],
    [['Ab', 'Rock'], true, 'headings'],
    [['Ab', 'Rock'], false, 'folders'],
    [['ÉÉÉ'], false, 'letters'],
    [[], false, 'letters'],
  ])('the folders %j (top: %s) form the %s grid', (names, top, style) => {
    expect(gridStyle(names.map((name) => ({ name, count: 1 })), top)).toBe(style);
  });

  it.each([
    [[], false, 'No TabArea tabs match "x".'],
    [tabs(3), false, '3 tabs match "x".'],
    [tabs(200), true, '200+ tabs match "x" (the first 200 shown; add a word to narrow it).'],
  ])('the search line %#', (hits, more, line) => {
    expect(searchLine('x', { hits: hits.map((t) => ({ tab: t, path: ['A'] })), more })).toBe(line);
  });
});

// A small collection: letter folders at the top, "A" holding "Abba" (with 700 tabs) and a few tabs.
function collection() {
  const listings = new Map<string, unknown>([
    ['', { path: [], folders: [{ name: 'A', count: 703 }, { name: 'B', count: 1 }], tabs: [], total: 704 }],
    ['A', { path: ['A'], folders: [{ name: 'Abba', count: 700 }], tabs: [tab(900, 'Angie', { title: 'Angie (live)', artist: 'Stones' }), tab(901, 'Amber'), tab(902, 'Alone')], total: 703 }],
    ['A\u0000Abba', { path: ['A', 'Abba'], folders: [], tabs: tabs(700), total: 700 }],
  ]);
  const fake = new FakeShell()
    .command('tabarea_status', () => ({ available: true, count: 1234, credit: 'Tabs from TabArea.', problem: '' }))
    .command('tabarea_browse', (args) => {
      const found = listings.get((args.path as string[]).join('\u0000'));
      if (!found) throw new Refusal('That TabArea folder is not in this build.');
      return found;
    })
    .command('tabarea_search', (args) => {
      const q = String(args.query);
      if (q === 'many') return { hits: tabs(200).map((t) => ({ tab: t, path: ['A', 'Abba'] })), more: true };
      if (q === 'angie') return { hits: [{ tab: tab(900, 'Angie'), path: ['A'] }], more: false };
      return { hits: [], more: false };
    })
    .command('tabarea_open', (args) => {
      if (args.id === 901) throw new Refusal('no such TabArea tab');
      return `/home/u/Documents/Tunvale/TabArea/${args.id}.kve`;
    });
  return fake;
}

async function panel(fake: FakeShell, site = '') {
  const shell = fake.openWindow('main');
  const view = await render(inStore(<TabAreaPanel shell={shell} site={site} />, shell));
  await flush();
  const root = view.container;
  const button = (text: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === text || b.getAttribute('aria-label') === text) as HTMLButtonElement | undefined;
  const click = async (b: HTMLElement | undefined) => {
    if (!b) throw new Error('no such button');
    await act(async () => b.click());
    await flush();
  };
  const filter = async (text: string, enter = false) => {
    const input = root.querySelector('input[type=search]') as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      if (enter) input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    await flush();
  };
  const rows = () => [...root.querySelectorAll('.tabarea-table tbody tr')];
  return { view, root, button, click, filter, rows, shell };
}

describe('the TabArea panel', () => {
  it('collapsed, sends nothing and has its heading without a count', async () => {
    const fake = collection();
    const p = await panel(fake);
    expect(fake.calls.filter((c) => c.kind === 'command')).toEqual([]);
    expect(p.root.querySelector('h2')?.textContent).toBe('The TabArea library.');
    const toggle = p.button('Browse TabArea') as HTMLButtonElement;
    expect([toggle.getAttribute('aria-expanded'), toggle.className]).toEqual(['false', 'primary']);
    expect(p.root.querySelector('.tabarea-credit a')).toBeNull();
    await p.view.unmount();
  });

  it('expanded, asks the status once, opens the top and serves folders from the cache', async () => {
    const fake = collection();
    const p = await panel(fake);
    await p.click(p.button('Browse TabArea'));
    expect(p.root.querySelector('h2')?.textContent).toBe(`The TabArea library, ${(1234).toLocaleString()} tabs.`);
    expect(p.root.querySelector('.tabarea-credit')?.textContent).toContain('Tabs from TabArea.');
    expect(p.root.querySelector('.tabarea-letters')).not.toBeNull();
    expect(p.button('TabArea')?.disabled).toBe(true);
    expect(p.root.querySelector('input[type=search]')?.getAttribute('aria-label')).toBe('Filter TabArea headings');
    await p.click(p.button(`A, ${(703).toLocaleString()} tabs`));
    expect(p.root.querySelector('.tabarea-folders')).not.toBeNull();
    expect(p.root.querySelector('input[type=search]')?.getAttribute('aria-label')).toBe('Filter A');
    expect(p.rows()[0].textContent).toBe('AngieAngie (live) · StonessomeoneGuitarOpen');
    expect(p.root.querySelector('.tabarea-table th:nth-child(2)')?.textContent).toBe('Transcribed by');
    await p.click(p.button('TabArea'));
    await p.click(p.button(`A, ${(703).toLocaleString()} tabs`));
    await p.click(p.button('Hide TabArea'));
    await p.click(p.button('Browse TabArea'));
    expect(fake.callsOf('tabarea_status', 'command')).toHaveLength(1);
    expect(fake.callsOf('tabarea_browse', 'command').map((c) => c.args.path)).toEqual([[], ['A']]);
    await p.view.unmount();
  });

  it('shows 300 of 700 tabs, then 600, then all without the button', async () => {
    const fake = collection();
    const p = await panel(fake);
    await p.click(p.button('Browse TabArea'));
    await p.click(p.button(`A, ${(703).toLocaleString()} tabs`));
    await p.click(p.button(`Abba, ${(700).toLocaleString()} tabs`));
    expect(p.root.querySelector('.your-library-count')?.textContent).toBe('700 tabs here');
    expect([p.rows().length, p.root.querySelector('.tabarea-more')?.textContent]).toEqual([300, 'Show more (400 left)']);
    await p.click(p.root.querySelector('.tabarea-more') as HTMLElement);
    expect([p.rows().length, p.root.querySelector('.tabarea-more')?.textContent]).toEqual([600, 'Show more (100 left)']);
    await p.click(p.root.querySelector('.tabarea-more') as HTMLElement);
    expect([p.rows().length, p.root.querySelector('.tabarea-more')]).toEqual([700, null]);
    // The crumbs: the top and "A" lead back, the last one is where we are.
    const crumbs = [...p.root.querySelectorAll('.tabarea-crumbs button')].map((b) => `${b.textContent}:${(b as HTMLButtonElement).disabled}`);
    expect(crumbs).toEqual(['TabArea:false', 'A:false', 'Abba:true']);
    await p.view.unmount();
  });

  it('says when a filter matches nothing, and Enter searches the whole collection', async () => {
    const fake = collection();
    const p = await panel(fake);
    await p.click(p.button('Browse TabArea'));
    await p.click(p.button(`A, ${(703).toLocaleString()} tabs`));
    await p.filter('angie');
    expect(p.rows().map((r) => r.querySelector('strong')?.textContent)).toEqual(['Angie']);
    await p.filter('zzz');
    expect(p.root.textContent).toContain('Nothing here matches. Press Enter to search all of TabArea.');
    await p.filter('zzz', true);
    expect(fake.callsOf('tabarea_search', 'command')[0].args).toEqual({ query: 'zzz', limit: 200 });
    expect(p.root.querySelector('.tabarea-search-line')?.textContent).toBe('No TabArea tabs match "zzz". Back to browsing');
    // In search mode every crumb leads somewhere.
    expect([...p.root.querySelectorAll('.tabarea-crumbs button')].map((b) => (b as HTMLButtonElement).disabled)).toEqual([false, false]);
    await p.click(p.button('Back to browsing'));
    expect((p.root.querySelector('input[type=search]') as HTMLInputElement).value).toBe('zzz');
    expect(p.root.textContent).toContain('Nothing here matches.');
    await p.view.unmount();
  });

  it('reports 200+ hits with the hint and their folder paths', async () => {
    const fake = collection();
    const p = await panel(fake);
    await p.click(p.button('Browse TabArea'));
    await p.filter('many');
    await p.click(p.button('Search all TabArea'));
    expect(p.root.querySelector('.tabarea-search-line')?.textContent).toBe('200+ tabs match "many" (the first 200 shown; add a word to narrow it). Back to browsing');
    expect(p.rows()).toHaveLength(200);
    expect(p.root.querySelector('.tabarea-table th:nth-child(2)')?.textContent).toBe('Where');
    expect(p.rows()[0].children[1].textContent).toBe('A › Abba');
    // Emptying the box leaves search mode.
    await p.filter('');
    expect(p.root.querySelector('.tabarea-search-line')).toBeNull();
    await p.view.unmount();
  });

  it('opens a tab: dims it, disables every Open, announces the copy, opens it and shows the Studio', async () => {
    const fake = collection();
    let release: () => void = () => {};
    fake.command('tabarea_open', (args) => new Promise((r) => (release = () => r(`/docs/TabArea/${args.id}.kve`))));
    const opened: unknown[] = [];
    void fake.openWindow('other').listen('open-file', (e) => opened.push(e.payload));
    const order: string[] = [];
    const onChanged = () => order.push('library-changed');
    const onNavigate = (e: Event) => order.push(`navigate:${(e as CustomEvent).detail}`);
    window.addEventListener(LIBRARY_CHANGED, onChanged);
    window.addEventListener('tunvale-navigate', onNavigate);
    const p = await panel(fake);
    await p.click(p.button('Browse TabArea'));
    await p.click(p.button(`A, ${(703).toLocaleString()} tabs`));
    await act(async () => p.button('Open Angie')?.click());
    expect(p.root.querySelector('tr.opening strong')?.textContent).toBe('Angie');
    expect(p.rows().every((r) => (r.querySelector('button') as HTMLButtonElement).disabled)).toBe(true);
    await act(async () => release());
    await flush();
    expect(fake.callsOf('tabarea_open', 'command')[0].args).toEqual({ id: 900 });
    expect(opened).toEqual(['/docs/TabArea/900.kve']);
    expect(order).toEqual(['library-changed', 'navigate:Studio']);
    expect(p.root.querySelector('tr.opening')).toBeNull();
    window.removeEventListener(LIBRARY_CHANGED, onChanged);
    window.removeEventListener('tunvale-navigate', onNavigate);
    await p.view.unmount();
  });

  it('names a tab that could not be opened and a folder that could not be listed', async () => {
    const fake = collection();
    const p = await panel(fake);
    await p.click(p.button('Browse TabArea'));
    await p.click(p.button(`A, ${(703).toLocaleString()} tabs`));
    const row = p.rows().find((r) => r.textContent?.startsWith('Amber')) as HTMLElement;
    await act(async () => {
      row.focus();
      row.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    await flush();
    expect(p.root.querySelector('[role=alert]')?.textContent).toBe('Amber could not be opened: no such TabArea tab');
    fake.command('tabarea_browse', () => {
      throw new Refusal('That TabArea folder is not in this build.');
    });
    await p.click(p.button(`Abba, ${(700).toLocaleString()} tabs`));
    expect(p.root.querySelector('[role=alert]')?.textContent).toBe('That TabArea folder is not in this build.');
    expect(p.rows().length).toBe(3);
    await p.view.unmount();
  });

  it.each([
    [{ available: false, count: 0, credit: '', problem: 'The TabArea tabs are not in this build of Tunvale.' }, 'The TabArea tabs are not in this build of Tunvale.'],
    [{ available: false, count: 0, credit: '', problem: '' }, 'TabArea is not available in this build.'],
    [new Refusal('Command tabarea_status not found'), 'Command tabarea_status not found'],
    // A status of another shape than declared is not taken for one: the check names the place.
    [{ available: 'yes', count: 3, credit: '', problem: '' }, 'Error: The reply of tabarea_status does not match its declared type: reply.available should be true or false, not "yes".'],
  ])('without the collection says why, with no crumbs or search %#', async (status, line) => {
    const fake = new FakeShell().command('tabarea_status', () => {
      if (status instanceof Refusal) throw status;
      return status;
    });
    const p = await panel(fake);
    await p.click(p.button('Browse TabArea'));
    expect(p.root.querySelector('[role=status]')?.textContent).toBe(line);
    expect(p.root.querySelector('.tabarea-crumbs, input[type=search]')).toBeNull();
    expect(p.root.querySelector('h2')?.textContent).toBe('The TabArea library.');
    expect(p.root.querySelector('.tabarea-credit')?.textContent).toContain('Included with Tunvale by kind permission');
    await p.view.unmount();
  });

  it.each([
    ['a tab without a whole-number id', { path: ['A'], folders: [], tabs: [{ id: 'two', name: 'x', title: '', artist: '', by: '', instruments: '' }], total: 1 }, 'reply.tabs[0].id should be a whole number, not "two"'],
    ['a folder without its count', { path: ['A'], folders: [{ name: 'Abba' }], tabs: [], total: 1 }, 'reply.folders[0].count should be a whole number, not missing'],
  ])('a listing with %s is refused whole, named, and not kept for later', async (_what, listing, place) => {
    const fake = collection();
    let odd = true;
    fake.command('tabarea_browse', (args) => {
      if ((args.path as string[]).length === 0) return { path: [], folders: [{ name: 'A', count: 1 }], tabs: [], total: 1 };
      return odd ? listing : { path: ['A'], folders: [], tabs: [tab(7, 'Seven')], total: 1 };
    });
    const p = await panel(fake);
    await p.click(p.button('Browse TabArea'));
    await p.click(p.button('A, 1 tabs'));
    expect(p.root.textContent).toContain(`The reply of tabarea_browse does not match its declared type: ${place}.`);
    expect(p.rows()).toEqual([]);
    odd = false;
    await p.click(p.button('A, 1 tabs'));
    expect(p.rows().map((r) => r.querySelector('strong')?.textContent ?? r.textContent)).toHaveLength(1);
    expect(fake.callsOf('tabarea_browse', 'command')).toHaveLength(3);
    await p.view.unmount();
  });

  it('links to the site the build names through link.open, and to no site when it names none or a bad one', async () => {
    const fake = collection();
    const p = await panel(fake, 'https://tabs.example/');
    const link = p.root.querySelector('.tabarea-credit a') as HTMLAnchorElement;
    expect([link.textContent, link.getAttribute('href'), link.rel, link.target]).toEqual(['Visit https://tabs.example/', 'https://tabs.example/', 'noopener noreferrer', '_blank']);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    await act(async () => link.dispatchEvent(click));
    await flush();
    expect([click.defaultPrevented, fake.openedLinks]).toEqual([true, ['https://tabs.example/']]);
    await p.view.unmount();
    const bad = await panel(collection(), 'javascript:alert(1)');
    expect(bad.root.querySelector('.tabarea-credit a')).toBeNull();
    await bad.view.unmount();
  });
});
