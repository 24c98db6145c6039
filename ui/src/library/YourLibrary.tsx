// Your Library: the user's song folders and the song files in them, in a table that sorts and
// searches, from which a song opens in the Studio.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { navigate } from '../app/destinations';
import { useWindowed } from '../controls/windowing';
import { errorText, type Shell } from '../shell/client';
import {
  countText,
  displayName,
  EMPTY_SCAN,
  filterIndexed,
  loadSort,
  makeComparers,
  nextSort,
  openRoute,
  saveSort,
  searchIndex,
  sortItems,
  type LibraryEntry,
  type LibraryScan,
  type LibrarySort,
  type SortKey,
} from './yourLibrary';

export const LIBRARY_CHANGED = 'tunvale-library-changed';

/** Lists up to this long are drawn whole; a row's height before one is measured; how far past the view rows are drawn. */
const DRAWN_WHOLE = 200;
const ROW_PX = 31;
const MARGIN_PX = 600;

const COLUMNS: Array<{ key: SortKey | null; text: string }> = [
  { key: 'name', text: 'Name' },
  { key: 'artist', text: 'Artist' },
  { key: 'kind', text: 'Type' },
  { key: 'modified', text: 'Modified' },
  { key: null, text: 'Instruments' },
  { key: null, text: 'Open' },
];

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function shownDate(modified: number): string {
  if (!(modified > 0)) return '';
  // Modification times come in milliseconds since the epoch.
  return new Date(modified).toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
}

export function YourLibrary(props: { shell: Shell }) {
  const { shell } = props;
  const [scan, setScan] = useState<LibraryScan>(EMPTY_SCAN);
  const [scanned, setScanned] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<LibrarySort>(() => loadSort(storage()));
  const [opening, setOpening] = useState('');
  const live = useRef(true);
  const comparers = useMemo(() => makeComparers(), []);

  const rescan = async () => {
    setBusy(true);
    setMessage('');
    try {
      const reply = await shell.command('library_scan');
      if (live.current) setScan(reply);
    } catch (failure) {
      if (live.current) setMessage(`Your Library could not be read: ${errorText(failure)}`);
    } finally {
      if (live.current) {
        setBusy(false);
        setScanned(true);
      }
    }
  };
  const rescanRef = useRef(rescan);
  rescanRef.current = rescan;

  useEffect(() => {
    live.current = true;
    shell.command('library_folders').then(
      (folders) => {
        if (live.current) setScan((s) => ({ ...s, folders }));
      },
      () => {},
    ).finally(() => {
      if (live.current) void rescanRef.current();
    });
    const onChanged = () => void rescanRef.current();
    window.addEventListener(LIBRARY_CHANGED, onChanged);
    return () => {
      live.current = false;
      window.removeEventListener(LIBRARY_CHANGED, onChanged);
    };
  }, [shell]);

  const addFolder = async () => {
    setMessage('');
    try {
      const chosen = await shell.openDialog({ title: 'Add a folder to Your Library', directory: true, multiple: false });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (typeof path !== 'string' || path === '') return;
      setBusy(true);
      await shell.command('library_add_folder', { path });
    } catch (failure) {
      if (live.current) {
        setMessage(`The folder could not be added: ${errorText(failure)}`);
        setBusy(false);
      }
      return;
    }
    await rescan();
  };

  const removeFolder = async (path: string) => {
    setMessage('');
    setBusy(true);
    try {
      await shell.command('library_remove_folder', { path });
    } catch (failure) {
      if (live.current) {
        setMessage(`The folder could not be removed: ${errorText(failure)}`);
        setBusy(false);
      }
      return;
    }
    await rescan();
  };

  const openItem = async (item: LibraryEntry) => {
    if (opening !== '') return;
    setMessage('');
    setOpening(item.path);
    try {
      const route = openRoute(item);
      await shell.emit(route.event, route.payload);
      navigate('Studio');
    } catch (failure) {
      if (live.current) setMessage(`${item.name} could not be opened: ${errorText(failure)}`);
    } finally {
      if (live.current) setOpening('');
    }
  };

  const changeSort = (key: SortKey) => {
    const next = nextSort(sort, key);
    setSort(next);
    saveSort(storage(), next);
  };

  // Sorted once per scan or sort change; a keystroke only filters the sorted rows.
  const sorted = useMemo(() => sortItems(scan.items, sort, comparers), [scan.items, sort, comparers]);
  const index = useMemo(() => searchIndex(sorted), [sorted]);
  const rows = useMemo(() => filterIndexed(sorted, index, search), [sorted, index, search]);
  const hasFolders = scan.folders.length > 0;
  // Thousands of songs: only the rows in view (and a margin) are drawn.
  const body = useRef<HTMLTableSectionElement | null>(null);
  const win = useWindowed(body, { count: rows.length, keyOf: (i) => rows[i]!.path, drawnWhole: DRAWN_WHOLE, estimate: ROW_PX, margin: MARGIN_PX });

  const onRowKey = (event: KeyboardEvent<HTMLTableRowElement>, item: LibraryEntry) => {
    if (event.key === 'Enter' && event.target === event.currentTarget) {
      event.preventDefault();
      void openItem(item);
    }
  };

  return (
    <section className="your-library" aria-label="Your Library">
      <div className="your-library-head">
        <div className="your-library-intro">
          <p className="eyebrow">YOUR LIBRARY</p>
          <h2>Your own songs, sorted.</h2>
          <p>
            Add the folders where you keep your Kelvane songs, Tunvale projects, Guitar Pro, MIDI and MusicXML files. Double-click a song
            to open it in the Studio.
          </p>
        </div>
        <div className="your-library-actions">
          <button type="button" className="primary" disabled={busy} onClick={() => void addFolder()}>
            Add folder…
          </button>
          <button
            type="button"
            title="Look at the folders again for new or changed files"
            disabled={busy || !hasFolders}
            onClick={() => void rescan()}
          >
            Rescan
          </button>
        </div>
      </div>
      {hasFolders ? (
        <ul className="your-library-folders" aria-label="Library folders">
          {scan.folders.map((folder) => (
            <li key={folder}>
              <span className="your-library-folder" title={folder}>
                {folder}
              </span>
              {scan.missing.includes(folder) ? <small className="your-library-warn">not found</small> : null}
              {scan.truncated.includes(folder) ? <small className="your-library-warn">too many files, list cut short</small> : null}
              <button
                type="button"
                aria-label={`Remove folder ${folder}`}
                title="Forget this folder; its files are kept"
                disabled={busy}
                onClick={() => void removeFolder(folder)}
              >
                Remove
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      {message ? (
        <p className="your-library-note" role="status">
          {message}
        </p>
      ) : null}
      {busy ? <p role="status">{scanned ? 'Reading your folders…' : 'Loading Your Library…'}</p> : null}
      {scanned && !busy && !message && !hasFolders ? (
        <div className="your-library-empty">
          <h3>No folders yet</h3>
          <p>
            Add a folder and every song file in it (and its subfolders) is listed here, with the title, artist and instruments the file says.
            Nothing is copied or moved.
          </p>
        </div>
      ) : null}
      {hasFolders ? (
        <>
          <div className="your-library-toolbar">
            <input
              type="search"
              aria-label="Search your library"
              placeholder="Search your songs by name, artist, instrument or type"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            <span className="your-library-count">{countText(rows.length, scan.items.length)}</span>
          </div>
          {scan.items.length === 0 ? (
            scanned && !busy && !message ? <p className="muted">No song files in these folders yet.</p> : null
          ) : rows.length === 0 ? (
            <p role="status">No songs match your search.</p>
          ) : (
            <table className="your-library-table">
              <thead>
                <tr>
                  {COLUMNS.map((column) => {
                    const active = column.key !== null && column.key === sort.key;
                    return (
                      <th
                        key={column.text}
                        scope="col"
                        aria-sort={column.key === null ? undefined : active ? (sort.descending ? 'descending' : 'ascending') : 'none'}
                      >
                        {column.key === null ? (
                          <span className={column.text === 'Open' ? 'visually-hidden' : undefined}>{column.text}</span>
                        ) : (
                          <button type="button" aria-label={`Sort by ${column.text.toLowerCase()}`} onClick={() => changeSort(column.key as SortKey)}>
                            {column.text}
                            {active ? (sort.descending ? ' ▾' : ' ▴') : ''}
                          </button>
                        )}
                      </th>
                    );
                  })}
                </tr>
              </thead>
              <tbody ref={body}>
                {win.before ? (
                  <tr key="window-before" className="your-library-skipped" {...win.before} style={undefined}>
                    <td colSpan={COLUMNS.length} style={win.before.style} />
                  </tr>
                ) : null}
                {rows.slice(win.first, win.past).map((item, k) => {
                  const shown = displayName(item);
                  return (
                    <tr
                      key={item.path}
                      {...win.item(win.first + k)}
                      tabIndex={0}
                      title={item.path}
                      className={opening === item.path ? 'opening' : undefined}
                      onDoubleClick={() => void openItem(item)}
                      onKeyDown={(e) => onRowKey(e, item)}
                    >
                      <td>
                        <strong>{shown}</strong>
                        {item.title !== '' && item.title !== item.name ? <small>{`${item.name}.${item.ext}`}</small> : null}
                      </td>
                      <td>{item.artist}</td>
                      <td>{item.kind}</td>
                      <td>{shownDate(item.modified)}</td>
                      <td>{item.instrument}</td>
                      <td>
                        <button type="button" aria-label={`Open ${shown}`} disabled={opening !== ''} onClick={() => void openItem(item)}>
                          Open
                        </button>
                      </td>
                    </tr>
                  );
                })}
                {win.after ? (
                  <tr key="window-after" className="your-library-skipped" {...win.after} style={undefined}>
                    <td colSpan={COLUMNS.length} style={win.after.style} />
                  </tr>
                ) : null}
              </tbody>
            </table>
          )}
        </>
      ) : null}
    </section>
  );
}
