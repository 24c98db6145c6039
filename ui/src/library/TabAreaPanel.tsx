// The TabArea panel: the shipped TabArea collection, browsed by folder, filtered, searched, and a
// tab opened as a song (the back end copies it into the library first).

import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { useCommand } from '../document/hooks';
import { navigate } from '../app/destinations';
import { TABAREA_SITE } from '../app/sites';
import { errorText, type Shell } from '../shell/client';
import { pageLinkAllowed } from '../shell/links';
import { LIBRARY_CHANGED } from './YourLibrary';
import {
  cacheKey,
  gridStyle,
  SEARCH_LIMIT,
  searchLine,
  shownItems,
  TABAREA_PAGE,
  type FolderListing,
  type SearchResult,
  type TabAreaStatus,
  type TabSummary,
} from './tabArea';

/** The credit the panel shows when the collection gives none (the back end's own words). */
export const BUILT_IN_CREDIT =
  "Tabs from TabArea, written and shared by the TabArea community. Included with Tunvale by kind permission of the site's owner at TabArea.";
const THANKS = 'Thank you to the owner of TabArea and to everyone who wrote these tabs.';

const number = (n: number) => n.toLocaleString();

interface Row {
  tab: TabSummary;
  where?: string[];
}

function TabTable(props: { rows: Row[]; opening: number | null; onOpen: (tab: TabSummary) => void }) {
  const withWhere = props.rows.some((r) => r.where !== undefined);
  const onKey = (event: KeyboardEvent<HTMLTableRowElement>, tab: TabSummary) => {
    if (event.key === 'Enter' && event.target === event.currentTarget) {
      event.preventDefault();
      props.onOpen(tab);
    }
  };
  return (
    <table className="your-library-table tabarea-table">
      <thead>
        <tr>
          <th scope="col">Tab</th>
          <th scope="col">{withWhere ? 'Where' : 'Transcribed by'}</th>
          <th scope="col">Instruments</th>
          <th scope="col">
            <span className="visually-hidden">Open</span>
          </th>
        </tr>
      </thead>
      <tbody>
        {props.rows.map(({ tab, where }) => (
          <tr
            key={tab.id}
            tabIndex={0}
            className={props.opening === tab.id ? 'opening' : undefined}
            onDoubleClick={() => props.onOpen(tab)}
            onKeyDown={(e) => onKey(e, tab)}
          >
            <td>
              <strong>{tab.name}</strong>
              {tab.title !== '' && tab.title !== tab.name ? <small>{tab.artist !== '' ? `${tab.title} · ${tab.artist}` : tab.title}</small> : null}
            </td>
            <td>{where !== undefined ? where.join(' › ') : tab.by}</td>
            <td>{tab.instruments}</td>
            <td>
              <button type="button" aria-label={`Open ${tab.name}`} disabled={props.opening !== null} onClick={() => props.onOpen(tab)}>
                Open
              </button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function TabAreaPanel(props: { shell: Shell; site?: string }) {
  const { shell } = props;
  const site = props.site ?? TABAREA_SITE;
  const [expanded, setExpanded] = useState(false);
  const [path, setPath] = useState<string[]>([]);
  const [listing, setListing] = useState<FolderListing | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const [filter, setFilter] = useState('');
  const [limit, setLimit] = useState(TABAREA_PAGE);
  const [search, setSearch] = useState<{ query: string; result: SearchResult } | null>(null);
  const [opening, setOpening] = useState<number | null>(null);
  const cache = useRef(new Map<string, FolderListing>());
  const live = useRef(true);
  const [statusAsked, setStatusAsked] = useState(false);
  const openingRef = useRef(false);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // The status, once, when the panel is first expanded; a status that cannot be read is an unavailable collection.
  useEffect(() => {
    if (expanded) setStatusAsked(true);
  }, [expanded]);
  const statusRead = useCommand('tabarea_status', {}, { enabled: statusAsked });
  const status = useMemo<TabAreaStatus | null>(
    () => statusRead.value ?? (statusRead.error ? { available: false, count: 0, credit: '', problem: statusRead.error } : null),
    [statusRead.value, statusRead.error],
  );

  const openFolder = async (next: string[]) => {
    setMessage('');
    setFilter('');
    setLimit(TABAREA_PAGE);
    setSearch(null);
    const cached = cache.current.get(cacheKey(next));
    if (cached) {
      setPath(next);
      setListing(cached);
      return;
    }
    setBusy(true);
    try {
      const read = await shell.command('tabarea_browse', { path: next });
      if (!live.current) return;
      cache.current.set(cacheKey(next), read);
      setPath(next);
      setListing(read);
    } catch (failure) {
      if (live.current) setMessage(errorText(failure));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  // The top folder as soon as the collection is known to be there.
  const firstAsked = useRef(false);
  useEffect(() => {
    if (status?.available && listing === null && !firstAsked.current) {
      firstAsked.current = true;
      void openFolder([]);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [status, listing]);

  const runSearch = async () => {
    const query = filter.trim();
    if (query === '' || busy) return;
    setMessage('');
    setBusy(true);
    try {
      const result = await shell.command('tabarea_search', { query, limit: SEARCH_LIMIT });
      if (live.current) setSearch({ query, result });
    } catch (failure) {
      if (live.current) setMessage(errorText(failure));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const openTab = async (tab: TabSummary) => {
    if (openingRef.current) return;
    openingRef.current = true;
    setMessage('');
    setOpening(tab.id);
    try {
      const copied = await shell.command('tabarea_open', { id: tab.id });
      window.dispatchEvent(new Event(LIBRARY_CHANGED));
      await shell.emit('open-file', copied);
      navigate('Studio');
    } catch (failure) {
      if (live.current) setMessage(`${tab.name} could not be opened: ${errorText(failure)}`);
    } finally {
      openingRef.current = false;
      if (live.current) setOpening(null);
    }
  };

  const onFilter = (text: string) => {
    setFilter(text);
    setLimit(TABAREA_PAGE);
    if (text === '') setSearch(null);
  };

  const onLink = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    shell.openLink(site).catch((failure: unknown) => setMessage(errorText(failure)));
  };

  const available = status?.available === true;
  const folderName = path.at(-1);
  const atTop = path.length === 0;
  const shown = listing && !search ? shownItems(listing, filter, limit) : null;
  const grid = shown ? gridStyle(shown.passing, atTop) : 'letters';
  const linkShown = pageLinkAllowed(site);

  return (
    <section className="your-library tabarea" aria-label="TabArea">
      <div className="your-library-head">
        <div className="your-library-intro">
          <p className="eyebrow">TABAREA</p>
          <h2>{`The TabArea library${available && status ? `, ${number(status.count)} tabs` : ''}.`}</h2>
          <p className="tabarea-credit">
            {status?.credit || BUILT_IN_CREDIT} {THANKS}
            {linkShown ? (
              <>
                {' '}
                <a href={site} target="_blank" rel="noopener noreferrer" onClick={onLink}>
                  {`Visit ${site}`}
                </a>
              </>
            ) : null}
          </p>
        </div>
        <div className="your-library-actions">
          <button type="button" className={expanded ? undefined : 'primary'} aria-expanded={expanded} onClick={() => setExpanded((e) => !e)}>
            {expanded ? 'Hide TabArea' : 'Browse TabArea'}
          </button>
        </div>
      </div>
      {expanded ? (
        status === null ? (
          <p role="status">Loading TabArea…</p>
        ) : !available ? (
          <p role="status">{status.problem || 'TabArea is not available in this build.'}</p>
        ) : (
          <div className="tabarea-body">
            <nav className="tabarea-crumbs" aria-label="TabArea folders">
              <button type="button" disabled={atTop && !search} onClick={() => void openFolder([])}>
                TabArea
              </button>
              {path.map((name, i) => (
                <span key={`${i}:${name}`}>
                  <span aria-hidden="true"> › </span>
                  <button type="button" disabled={i === path.length - 1 && !search} onClick={() => void openFolder(path.slice(0, i + 1))}>
                    {name}
                  </button>
                </span>
              ))}
            </nav>
            <div className="your-library-toolbar">
              <input
                type="search"
                aria-label={folderName !== undefined ? `Filter ${folderName}` : 'Filter TabArea headings'}
                placeholder={
                  folderName !== undefined ? `Filter ${folderName}, or press Enter to search all of TabArea` : 'Type, then press Enter to search all of TabArea'
                }
                value={filter}
                onChange={(e) => onFilter(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    void runSearch();
                  }
                }}
              />
              <button type="button" disabled={filter.trim() === '' || busy} onClick={() => void runSearch()}>
                Search all TabArea
              </button>
              {listing && !search ? <span className="your-library-count">{`${number(listing.total)} tabs here`}</span> : null}
            </div>
            {message ? (
              <p className="alert" role="alert">
                {message}
              </p>
            ) : null}
            {busy ? <p role="status">Reading TabArea…</p> : null}
            {search ? (
              <>
                <p role="status" className="tabarea-search-line">
                  {searchLine(search.query, search.result, number)}{' '}
                  <button type="button" onClick={() => setSearch(null)}>
                    Back to browsing
                  </button>
                </p>
                {search.result.hits.length > 0 ? (
                  <TabTable rows={search.result.hits.map((h) => ({ tab: h.tab, where: h.path }))} opening={opening} onOpen={(t) => void openTab(t)} />
                ) : null}
              </>
            ) : shown ? (
              <>
                {shown.folders.length > 0 ? (
                  <div className={`tabarea-${grid}`} role="group" aria-label="Folders">
                    {shown.folders.map((folder) => (
                      <button
                        key={folder.name}
                        type="button"
                        aria-label={`${folder.name}, ${number(folder.count)} tabs`}
                        onClick={() => void openFolder([...path, folder.name])}
                      >
                        <span>{folder.name}</span>
                        <small>{number(folder.count)}</small>
                      </button>
                    ))}
                  </div>
                ) : null}
                {shown.tabs.length > 0 ? <TabTable rows={shown.tabs.map((tab) => ({ tab }))} opening={opening} onOpen={(t) => void openTab(t)} /> : null}
                {shown.left > 0 ? (
                  <button type="button" className="tabarea-more" onClick={() => setLimit((l) => l + TABAREA_PAGE)}>
                    {`Show more (${number(shown.left)} left)`}
                  </button>
                ) : null}
                {filter !== '' && shown.matched === 0 ? <p role="status">Nothing here matches. Press Enter to search all of TabArea.</p> : null}
              </>
            ) : null}
          </div>
        )
      ) : null}
    </section>
  );
}
