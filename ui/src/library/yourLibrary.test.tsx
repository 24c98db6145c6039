import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { fakeListLayout, type FakeListLayout } from '../testing/listLayout';
import { flush, render } from '../testing/render';
import { YourLibrary, LIBRARY_CHANGED } from './YourLibrary';
import { filterItems, makeComparers, openRoute, readSort, sortItems, SORT_STORAGE_KEY, type LibraryEntry } from './yourLibrary';

beforeEach(() => localStorage.clear());
afterEach(() => document.body.replaceChildren());

const entry = (fields: Partial<LibraryEntry>): LibraryEntry => ({
  path: `/m/${fields.name ?? 'x'}.${fields.ext ?? 'kve'}`,
  name: 'x',
  ext: 'kve',
  kind: 'Kelvane song',
  title: '',
  artist: '',
  instrument: '',
  modified: 0,
  size: 10,
  folder: '/m',
  ...fields,
});

describe('the stored sort', () => {
  it.each([
    [null, 'modified', true],
    ['{"key": "size"}', 'modified', true],
    ['{"key": "name"}', 'name', false],
    ['{"key": "artist", "descending": true}', 'artist', true],
    ['{"key": "modified", "descending": false}', 'modified', false],
    ['{"key": "kind", "descending": "yes"}', 'kind', false],
    ['not json', 'modified', true],
    ['[1]', 'modified', true],
    ['null', 'modified', true],
  ])('the stored sort %s reads as %s, descending %s', (text, key, descending) => {
    expect(readSort(text)).toEqual({ key, descending });
  });
});

describe('filtering and sorting', () => {
  const items = [
    entry({ name: 'b', title: 'Zebra', artist: 'ann', modified: 3, folder: '/Music/Rock' }),
    entry({ name: 'a', artist: 'Bob', modified: 3, instrument: 'Bass', ext: 'gp5', kind: 'Guitar Pro' }),
    entry({ name: 'C', artist: 'bob', modified: 9 }),
    entry({ name: 'élan', modified: 1, kind: 'MIDI' }),
  ];
  const c = makeComparers('en');
  const names = (list: LibraryEntry[]) => list.map((i) => i.title || i.name);

  it.each([
    ['', ['Zebra', 'a', 'C', 'élan']],
    ['rock', ['Zebra']],
    ['  BASS ', ['a']],
    ['guitar pro', ['a']],
    ['midi', ['élan']],
    ['nothing', []],
  ])('the search %j finds %j', (search, expected) => {
    expect(names(filterItems(items, search))).toEqual(expected);
  });

  it.each([
    ['modified', true, ['C', 'Zebra', 'a', 'élan']],
    ['modified', false, ['élan', 'a', 'Zebra', 'C']],
    ['name', false, ['a', 'C', 'élan', 'Zebra']],
    ['name', true, ['Zebra', 'élan', 'C', 'a']],
    ['artist', false, ['élan', 'Zebra', 'a', 'C']],
    ['kind', false, ['a', 'C', 'Zebra', 'élan']],
  ] as const)('by %s descending %s', (key, descending, expected) => {
    expect(names(sortItems(items, { key, descending }, c))).toEqual(expected);
  });

  it('orders equal times by display name without regard to case', () => {
    const same = [entry({ name: 'beta', modified: 5 }), entry({ name: 'Alpha', modified: 5 }), entry({ name: 'alpha2', modified: 5 })];
    expect(names(sortItems(same, { key: 'modified', descending: false }, c))).toEqual(['Alpha', 'alpha2', 'beta']);
  });

  it.each([
    ['mid', 'library-import', 'midi'],
    ['MIDI', 'library-import', 'midi'],
    ['musicxml', 'library-import', 'musicxml'],
    ['mxl', 'library-import', 'musicxml'],
    ['xml', 'library-import', 'musicxml'],
    ['gp', 'library-import', 'guitarpro'],
    ['gp3', 'library-import', 'guitarpro'],
    ['GP5', 'library-import', 'guitarpro'],
    ['gpx', 'library-import', 'guitarpro'],
    ['kve', 'open-file', null],
    ['tnv', 'open-file', null],
  ])('a .%s file opens through %s', (ext, event, kind) => {
    const route = openRoute(entry({ ext }));
    expect(route.event).toBe(event);
    expect(route.event === 'library-import' ? route.payload.kind : null).toBe(kind);
  });
});

interface Library {
  folders: string[];
  items: LibraryEntry[];
  missing?: string[];
  truncated?: string[];
}

function backEnd(library: Library) {
  const fake = new FakeShell()
    .command('library_folders', () => [...library.folders])
    .command('library_scan', () => ({ missing: [], truncated: [], ...library, folders: [...library.folders] }))
    .command('library_add_folder', (args) => {
      if (args.path === '/not/a/folder') throw new Refusal('/not/a/folder is not a folder.');
      library.folders.push(args.path as string);
      return [...library.folders];
    })
    .command('library_remove_folder', (args) => {
      library.folders = library.folders.filter((f) => f !== args.path);
      return [...library.folders];
    });
  return fake;
}

async function mount(fake: FakeShell) {
  const shell = fake.openWindow('main');
  const view = await render(<YourLibrary shell={shell} />);
  await flush();
  const root = view.container;
  const button = (text: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === text || b.getAttribute('aria-label') === text) as HTMLButtonElement;
  const rows = () => [...root.querySelectorAll('.your-library-table tbody tr')].map((r) => r.querySelector('strong')?.textContent);
  const search = async (text: string) => {
    const input = root.querySelector('input[type=search]') as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  };
  const click = async (b: HTMLElement) => {
    await act(async () => b.click());
    await flush();
  };
  return { view, root, button, rows, search, click, shell };
}

describe('the Your Library view', () => {
  it('on first start shows "No folders yet", Rescan disabled and no search or table', async () => {
    const lib = await mount(backEnd({ folders: [], items: [] }));
    expect(lib.root.querySelector('.your-library-empty h3')?.textContent).toBe('No folders yet');
    expect(lib.button('Rescan').disabled).toBe(true);
    expect(lib.root.querySelector('input[type=search], table')).toBeNull();
    expect(lib.view.container.querySelector('section')?.getAttribute('aria-label')).toBe('Your Library');
    await lib.view.unmount();
  });

  it('with folders but no songs counts 0 files and says so', async () => {
    const lib = await mount(backEnd({ folders: ['/m'], items: [] }));
    expect(lib.root.querySelector('.your-library-count')?.textContent).toBe('0 files');
    expect(lib.root.textContent).toContain('No song files in these folders yet.');
    await lib.view.unmount();
  });

  it('marks a missing and an over-full folder and still lists the others', async () => {
    const lib = await mount(backEnd({ folders: ['/gone', '/full', '/m'], missing: ['/gone'], truncated: ['/full'], items: [entry({ name: 'one' })] }));
    const chips = [...lib.root.querySelectorAll('.your-library-folders li')].map((li) => li.textContent);
    expect(chips).toEqual(['/gonenot foundRemove', '/fulltoo many files, list cut shortRemove', '/mRemove']);
    expect(lib.rows()).toEqual(['one']);
    expect(lib.root.querySelector('.your-library-count')?.textContent).toBe('1 file');
    await lib.view.unmount();
  });

  it('adds a chosen folder and rescans; a cancelled dialog calls nothing; a refusal is shown', async () => {
    const fake = backEnd({ folders: [], items: [] });
    const lib = await mount(fake);
    fake.answerDialogs(null);
    await lib.click(lib.button('Add folder…'));
    expect(fake.callsOf('library_add_folder', 'command')).toHaveLength(0);
    expect(fake.callsOf('library_scan', 'command')).toHaveLength(1);
    fake.answerDialogs(['/songs', '/other']);
    await lib.click(lib.button('Add folder…'));
    expect(fake.callsOf('library_add_folder', 'command')[0].args).toEqual({ path: '/songs' });
    expect(fake.callsOf('dialog.open')[0].args).toMatchObject({ title: 'Add a folder to Your Library', directory: true });
    expect(fake.callsOf('library_scan', 'command')).toHaveLength(2);
    expect(lib.root.querySelector('.your-library-folders')?.textContent).toContain('/songs');
    fake.answerDialogs('/not/a/folder');
    await lib.click(lib.button('Add folder…'));
    expect(lib.root.querySelector('.your-library-note')?.textContent).toBe('The folder could not be added: /not/a/folder is not a folder.');
    expect(lib.button('Add folder…').disabled).toBe(false);
    await lib.click(lib.button('Remove folder /songs'));
    expect(fake.callsOf('library_remove_folder', 'command')[0].args).toEqual({ path: '/songs' });
    expect(lib.root.querySelector('.your-library-empty')).not.toBeNull();
    await lib.view.unmount();
  });

  it.each([
    ['an item without a path', { folders: ['/m'], items: [{ ...entry({ name: 'odd' }), path: 9 }], missing: [], truncated: [] }, 'reply.items[0].path should be a text, not 9'],
    ['no missing list', { folders: ['/m'], items: [], truncated: [] }, 'reply.missing should be an array, not missing'],
  ])('refuses a scan with %s whole, naming the place, and keeps the previous scan', async (_what, odd, place) => {
    let reply: unknown = { folders: ['/m'], items: [entry({ name: 'kept' })], missing: [], truncated: [] };
    const lib = await mount(backEnd({ folders: ['/m'], items: [] }).command('library_scan', () => reply));
    reply = odd;
    await lib.click(lib.button('Rescan'));
    expect(lib.root.querySelector('.your-library-note')?.textContent).toBe(`Your Library could not be read: Error: The reply of library_scan does not match its declared type: ${place}.`);
    expect(lib.rows()).toEqual(['kept']);
    await lib.view.unmount();
  });

  it('shows a scan failure and keeps the previous scan', async () => {
    let fail = false;
    const fake = backEnd({ folders: ['/m'], items: [entry({ name: 'kept' })] }).command('library_scan', () => {
      if (fail) throw new Refusal('library.json: not readable');
      return { folders: ['/m'], items: [entry({ name: 'kept' })], missing: [], truncated: [] };
    });
    const lib = await mount(fake);
    fail = true;
    await lib.click(lib.button('Rescan'));
    expect(lib.root.querySelector('.your-library-note')?.textContent).toBe('Your Library could not be read: library.json: not readable');
    expect(lib.rows()).toEqual(['kept']);
    await lib.view.unmount();
  });

  it('finds a song by its folder, counts what is shown and says when nothing matches', async () => {
    const lib = await mount(backEnd({ folders: ['/Music/Rock', '/Music/Jazz'], items: [entry({ name: 'one', folder: '/Music/Rock' }), entry({ name: 'two', folder: '/Music/Jazz' })] }));
    await lib.search('rock');
    expect(lib.rows()).toEqual(['one']);
    expect(lib.root.querySelector('.your-library-count')?.textContent).toBe('1 of 2 files');
    await lib.search('zzz');
    expect(lib.root.textContent).toContain('No songs match your search.');
    await lib.view.unmount();
  });

  it('sorts by Name descending then ascending, Modified descending, and keeps the choice', async () => {
    const items = [entry({ name: 'b', modified: 1 }), entry({ name: 'a', modified: 2 }), entry({ name: 'c', modified: 3 })];
    const fake = backEnd({ folders: ['/m'], items });
    const lib = await mount(fake);
    const header = (name: string) => lib.button(`Sort by ${name}`);
    const sortOf = (name: string) => header(name).closest('th')?.getAttribute('aria-sort');
    expect([lib.rows(), sortOf('modified'), header('modified').textContent]).toEqual([['c', 'a', 'b'], 'descending', 'Modified ▾']);
    await lib.click(header('name'));
    expect([lib.rows(), sortOf('name'), header('name').textContent, sortOf('modified')]).toEqual([['a', 'b', 'c'], 'ascending', 'Name ▴', 'none']);
    await lib.click(header('name'));
    expect([lib.rows(), sortOf('name')]).toEqual([['c', 'b', 'a'], 'descending']);
    expect(JSON.parse(localStorage.getItem(SORT_STORAGE_KEY) ?? '')).toEqual({ key: 'name', descending: true });
    await lib.view.unmount();
    // A restart reads it back.
    const again = await mount(backEnd({ folders: ['/m'], items }));
    expect(again.rows()).toEqual(['c', 'b', 'a']);
    await again.click(again.button('Sort by modified'));
    expect(again.rows()).toEqual(['c', 'a', 'b']);
    await again.view.unmount();
  });

  it('opens a Guitar Pro file as an import and a song with open-file, then shows the Studio', async () => {
    const fake = backEnd({ folders: ['/m'], items: [entry({ name: 'riff', ext: 'gp5', modified: 2 }), entry({ name: 'song', ext: 'kve', title: 'My Song', modified: 1 })] });
    const events: Array<[string, unknown]> = [];
    const main = fake.openWindow('listener');
    void main.listen('library-import', (e) => events.push(['library-import', e.payload]));
    void main.listen('open-file', (e) => events.push(['open-file', e.payload]));
    const navigated: unknown[] = [];
    const onNavigate = (e: Event) => navigated.push((e as CustomEvent).detail);
    window.addEventListener('tunvale-navigate', onNavigate);
    const lib = await mount(fake);
    await lib.click(lib.button('Open riff'));
    const row = [...lib.root.querySelectorAll('tbody tr')].find((r) => r.textContent?.includes('My Song')) as HTMLElement;
    expect(row.querySelector('small')?.textContent).toBe('song.kve');
    await act(async () => row.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    await flush();
    expect(events).toEqual([
      ['library-import', { path: '/m/riff.gp5', kind: 'guitarpro' }],
      ['open-file', '/m/song.kve'],
    ]);
    expect(navigated).toEqual(['Studio', 'Studio']);
    window.removeEventListener('tunvale-navigate', onNavigate);
    await lib.view.unmount();
  });

  it('disables every Open and dims the row while one opens; a failed emit is named', async () => {
    const fake = backEnd({ folders: ['/m'], items: [entry({ name: 'one', modified: 2 }), entry({ name: 'two', modified: 1 })] });
    const lib = await mount(fake);
    // Hold the emit's answer: the shell's operation waits on a dialog-free promise of our own.
    let release: () => void = () => {};
    const original = lib.shell.emit.bind(lib.shell);
    lib.shell.emit = (event, payload) => new Promise<void>((resolve) => (release = () => void original(event, payload).then(resolve)));
    await act(async () => lib.button('Open one').click());
    const opening = lib.root.querySelector('tr.opening strong')?.textContent;
    const disabled = [...lib.root.querySelectorAll('tbody button')].map((b) => (b as HTMLButtonElement).disabled);
    expect([opening, disabled]).toEqual(['one', [true, true]]);
    await act(async () => release());
    await flush();
    expect(lib.root.querySelector('tr.opening')).toBeNull();
    lib.shell.emit = () => Promise.reject(new Error('the shell is gone'));
    const row = [...lib.root.querySelectorAll('tbody tr')][1] as HTMLElement;
    await act(async () => {
      row.focus();
      row.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    await flush();
    expect(lib.root.querySelector('.your-library-note')?.textContent).toBe('two could not be opened: Error: the shell is gone');
    await lib.view.unmount();
  });

  it('rescans when the library changes elsewhere, and scans even when the folder list fails', async () => {
    const fake = backEnd({ folders: ['/m'], items: [] }).command('library_folders', () => {
      throw new Refusal('no');
    });
    const lib = await mount(fake);
    expect(fake.callsOf('library_scan', 'command')).toHaveLength(1);
    await act(async () => window.dispatchEvent(new Event(LIBRARY_CHANGED)));
    await flush();
    expect(fake.callsOf('library_scan', 'command')).toHaveLength(2);
    await lib.view.unmount();
    window.dispatchEvent(new Event(LIBRARY_CHANGED));
    await flush();
    expect(fake.callsOf('library_scan', 'command')).toHaveLength(2);
  });
});

describe('a library of thousands of songs', () => {
  const many = (n: number, titled = (_: number) => false) =>
    Array.from({ length: n }, (_, i) => entry({ name: `song-${String(i).padStart(4, '0')}`, title: titled(i) ? `Title ${i}` : '', modified: n - i }));
  let layout: FakeListLayout | null = null;
  afterEach(() => {
    layout?.restore();
    layout = null;
  });
  // Rows 30px tall, 42 with a title line under the name, in a box `viewport` px tall.
  const mountScrolled = async (items: LibraryEntry[], viewport: number) => {
    layout = fakeListLayout({ scroller: '.test-scroll', list: '.your-library-table tbody', viewport, listStart: 200, size: (tr) => (tr.querySelector('small') ? 42 : 30) });
    const shell = backEnd({ folders: ['/m'], items }).openWindow('main');
    const view = await render(
      <div className="test-scroll">
        <YourLibrary shell={shell} />
      </div>,
    );
    await flush();
    const body = view.container.querySelector('tbody')!;
    const drawn = () => [...body.querySelectorAll<HTMLElement>('tr[data-window-item]')].map((r) => r.querySelector('strong')!.textContent);
    const scroll = async (to: number) => {
      await act(async () => layout!.scrollTo(to));
      await flush();
    };
    return { view, body, drawn, scroll, shown: () => layout!.shown().map((r) => r.querySelector('strong')!.textContent) };
  };
  const name = (i: number) => `song-${String(i).padStart(4, '0')}`;
  const names = (from: number, to: number) => Array.from({ length: to - from }, (_, k) => name(from + k));

  it.each([
    // songs, view height, scrolled to, the songs in view
    [3000, 600, 0, names(0, 14)],
    [3000, 600, 200 + 1500 * 30, names(1500, 1520)],
    [3000, 600, 200 + 2980 * 30 - 600 + 600, names(2980, 3000)],
    [5000, 900, 200 + 4000 * 30 + 15, names(4000, 4031)],
  ])('of %i songs in %ipx scrolled to %ipx, draws the songs in view and a margin only', async (count, viewport, to, inView) => {
    const lib = await mountScrolled(many(count), viewport);
    await lib.scroll(to);
    expect(lib.shown()).toEqual(inView);
    const drawn = lib.drawn();
    // The rows in view, in order and none missing, and no more than the margins' worth besides.
    expect(drawn.slice(drawn.indexOf(inView[0]!), drawn.indexOf(inView[0]!) + inView.length)).toEqual(inView);
    expect(drawn.length).toBeLessThanOrEqual(inView.length + Math.ceil((2 * 3 * 600) / 30) + 2);
    // The scroll extent is the whole list's.
    expect(document.querySelector<HTMLElement>('.test-scroll')!.scrollHeight).toBe(200 + count * 30);
    await lib.view.unmount();
  });

  it('keeps the rows in view in place while rows of another height are learnt above them', async () => {
    // Every third song past the first screen has a title line: taller rows than those the list learnt first.
    const lib = await mountScrolled(many(3000, (i) => i % 3 === 0 && i > 40), 600);
    await lib.scroll(60_000);
    const topOf = (name: string) => [...lib.body.querySelectorAll<HTMLElement>('tr[data-window-item]')].find((r) => r.querySelector('strong')!.textContent === name)?.getBoundingClientRect().top;
    // The spacer row before the drawn rows is the body's first (a selector reaching its cell walks
    // every cell of the table in jsdom, which made this loop slow).
    const spacer = () => {
      const first = lib.body.firstElementChild;
      return first?.getAttribute('data-window-spacer') === 'before' ? (first.firstElementChild as HTMLElement).style.height : undefined;
    };
    // Scrolling up 20px at a time draws the rows above; the row at the top of the view moves by the scroll, no more.
    let learnt = 0;
    for (let step = 0; step < 80; step++) {
      const watched = lib.shown()[0]!;
      const top = topOf(watched)!;
      const before = spacer();
      await lib.scroll(layout!.scrolled() - 20);
      if (spacer() !== before) learnt++;
      expect([watched, topOf(watched)]).toEqual([watched, top + 20]);
    }
    expect(learnt).toBeGreaterThan(0);
    await lib.view.unmount();
  });

  it('hands the keyboard on past the drawn rows, both ways', async () => {
    const items = many(3000);
    const lib = await mountScrolled(items, 600);
    const rowsDrawn = () => [...lib.body.querySelectorAll<HTMLElement>('tr[data-window-item]')];
    // Tab from the last drawn row's Open button lands on the spacer after it: the next song's row takes the focus.
    const last = rowsDrawn().at(-1)!;
    const lastIndex = Number(last.dataset.windowItem);
    await act(async () => last.querySelector('button')!.focus());
    await act(async () => lib.body.querySelector<HTMLElement>('[data-window-spacer="after"]')!.focus());
    expect((document.activeElement as HTMLElement).dataset.windowItem).toBe(String(lastIndex + 1));
    expect(document.activeElement!.querySelector('strong')!.textContent).toBe(name(lastIndex + 1));
    // Far down, Shift+Tab from the first drawn row lands on the spacer before: the song above's Open button.
    await lib.scroll(200 + 2000 * 30);
    const top = rowsDrawn()[0]!;
    const topIndex = Number(top.dataset.windowItem);
    expect(topIndex).toBeGreaterThan(1000);
    await act(async () => top.focus());
    await act(async () => lib.body.querySelector<HTMLElement>('[data-window-spacer="before"]')!.focus());
    expect(document.activeElement!.getAttribute('aria-label')).toBe(`Open ${name(topIndex - 1)}`);
    expect(document.activeElement!.closest('tr')!.dataset.windowItem).toBe(String(topIndex - 1));
    await lib.view.unmount();
  });

  it.each([
    // songs, view height, search
    [150, 600, ''],
    [200, 600, ''],
    [3000, 600, 'song-12'],
  ])('draws all %i songs as before, without spacers, when the list is short (%ipx, search %j)', async (count, viewport, search) => {
    const lib = await mountScrolled(many(count), viewport);
    if (search !== '') {
      const input = lib.view.container.querySelector('input[type=search]') as HTMLInputElement;
      await act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, search);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      await flush();
    }
    const expected = many(count).map((e) => e.name).filter((n) => n.includes(search));
    expect(lib.drawn()).toEqual(expected);
    expect(lib.body.querySelector('[data-window-spacer]')).toBeNull();
    expect([...lib.body.children].every((tr) => tr.getAttribute('tabindex') === '0' && tr.hasAttribute('title'))).toBe(true);
    await lib.view.unmount();
  });
});
