// The Artists home (a searchable, paged list of artist cards), the page of one artist with the
// artist's songs, and the form in which the page's owner edits it.

import { useState, type FormEvent } from 'react';
import type { Shell } from '../shell/client';
import { PagedSearchForm, SectionTitle } from './catalog';
import { Avatar, counted, SongGrid } from './cover';
import { AccessGate, ActionStatus, PageFrame, Pager, useActionRunner, useHubPage } from './frame';
import { useHubNavigation } from './HubSection';
import { readArtist, readArtists, readSongs, type ArtistLink, type ArtistRecord } from './readers';
import { HUB_PAGE_SIZE, hubTextLength } from './request';

function pageQuery(record: Record<string, string | number>): string {
  const params = new URLSearchParams();
  for (const [k, v] of Object.entries(record)) params.set(k, String(v));
  return params.toString();
}

export function ArtistsView(props: { shell: Shell }) {
  const { shell } = props;
  const navigation = useHubNavigation();
  const [box, setBox] = useState('');
  const [query, setQuery] = useState('');
  const [offset, setOffset] = useState(0);
  const { state, retry } = useHubPage(shell, `/artists?${pageQuery({ q: query, offset, limit: HUB_PAGE_SIZE })}`);
  const failure = state && 'error' in state ? state.error : null;
  const page = state && 'data' in state ? readArtists(state.data) : null;
  const [arrived, setArrived] = useState(false);
  if (page && !arrived) setArrived(true);
  return (
    <section className="hub-page" aria-label="Artists">
      <p className="eyebrow">PEOPLE BEHIND THE PARTS</p>
      <h1>Meet the artists.</h1>
      <p className="hub-intro">Find a new sound. Explore the songs behind it.</p>
      <div className="hub-toolbar">
        <PagedSearchForm
          label="Search artists"
          placeholder="Search artists, genres or instruments"
          box={box}
          query={query}
          onBox={setBox}
          onQuery={setQuery}
          onOffset={setOffset}
        />
      </div>
      <div className="hub-toolbar">
        <button type="button" disabled={!arrived} onClick={retry}>
          Refresh artists
        </button>
      </div>
      <PageFrame loading={page === null} failure={failure} retry={retry}>
        <SectionTitle heading={query !== '' ? `Results for “${query}”` : 'Explore the artists'} count={counted(page?.total ?? 0, 'artist')} />
        {page && page.items.length === 0 ? (
          <p className="hub-empty">{offset > 0 ? 'No artists on this page. Go to the previous page to keep browsing.' : 'No matching artists.'}</p>
        ) : (
          <div className="hub-artists">
            {page?.items.map((artist) => (
              <button key={artist.id} type="button" className="hub-artist-card" onClick={() => navigation?.openPage({ kind: 'artist', id: artist.id })}>
                <Avatar color={artist.color} initials={artist.initials} />
                <h3>{artist.name}</h3>
                <span className="muted">{artist.genre}</span>
                <span className="hub-card-copy">{artist.bio}</span>
                <span className="hub-link">Explore artist →</span>
              </button>
            ))}
          </div>
        )}
        <Pager label="Artist pages" offset={offset} page={page} onOffset={setOffset} />
      </PageFrame>
    </section>
  );
}

export function ArtistPage(props: { shell: Shell; id: string }) {
  const { shell, id } = props;
  const { state, retry } = useHubPage(shell, `/artists/${encodeURIComponent(id)}`);
  const failure = state && 'error' in state ? state.error : null;
  const read = state && 'data' in state ? readArtist(state.data) : null;
  const artist = read?.item ?? null;
  const unreadable = read !== null && artist === null;
  return (
    <section className="hub-page hub-artist-page" aria-label="Artist">
      <PageFrame
        loading={read === null}
        failure={failure ?? (unreadable ? { title: 'Could not read the Hub response', message: 'The Hub returned an unexpected response. Try again in a moment.', retryable: true } : null)}
        retry={retry}
      >
        {artist ? (
          <>
            <header className="hub-artist-heading">
              <Avatar color={artist.color} initials={artist.initials} />
              <div>
                <p className="eyebrow">{`ARTIST${read?.demo ? ' · LOCAL DEMO' : ''}`}</p>
                <h1>{artist.name}</h1>
                <p className="muted">{artist.genre}</p>
              </div>
            </header>
            <p className="hub-intro">{artist.bio}</p>
            <AccessGate shell={shell} capability="profiles">
              {(account) =>
                account !== null && artist.ownerId !== null && String(account.id) === artist.ownerId && artist.revision !== null ? (
                  <ArtistEditor key={`${artist.id}:${artist.revision}`} shell={shell} artist={{ ...artist, revision: artist.revision }} onSaved={retry} />
                ) : null
              }
            </AccessGate>
            <ul className="hub-tags">
              {artist.instruments.map((name, i) => (
                <li key={`${i}:${name}`}>{name}</li>
              ))}
            </ul>
            <h2>{`Songs by ${artist.name}`}</h2>
            <ArtistSongs shell={shell} artistId={artist.id} />
          </>
        ) : null}
      </PageFrame>
    </section>
  );
}

function ArtistSongs(props: { shell: Shell; artistId: string }) {
  const [offset, setOffset] = useState(0);
  const { state, retry } = useHubPage(props.shell, `/songs?${pageQuery({ artistId: props.artistId, offset, limit: HUB_PAGE_SIZE })}`);
  const failure = state && 'error' in state ? state.error : null;
  const page = state && 'data' in state ? readSongs(state.data) : null;
  return (
    <PageFrame loading={page === null} failure={failure} retry={retry}>
      {page && page.items.length === 0 ? <p className="hub-empty">No songs on this page.</p> : <SongGrid songs={page?.items ?? []} />}
      <Pager label="Artist song pages" offset={offset} page={page} onOffset={setOffset} />
    </PageFrame>
  );
}

// ---- the owner's form

export const ARTIST_LIMITS = { name: 80, genre: 120, bio: 4000, instruments: 8, instrument: 40, links: 5, label: 60, url: 2048 } as const;

/** Whether an address is an absolute https address of at most 2048 characters without a user name or password. */
export function isAllowedLink(address: string): boolean {
  if (address === '' || hubTextLength(address) > ARTIST_LIMITS.url) return false;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  return url.protocol === 'https:' && url.username === '' && url.password === '' && url.hostname !== '';
}

export function parseInstruments(text: string): string[] {
  return text
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

/** One link a line, "label | address"; a line without "|" has an empty label and address. */
export function parseLinks(text: string): ArtistLink[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map((line) => {
      const bar = line.indexOf('|');
      if (bar < 0) return { label: '', url: '' };
      return { label: line.slice(0, bar).trim(), url: line.slice(bar + 1).trim() };
    });
}

export interface ArtistDraft {
  name: string;
  genre: string;
  bio: string;
  instruments: string;
  links: string;
}

export function draftWithinLimits(d: ArtistDraft): boolean {
  const name = hubTextLength(d.name);
  if (name < 1 || name > ARTIST_LIMITS.name) return false;
  if (hubTextLength(d.genre) > ARTIST_LIMITS.genre || hubTextLength(d.bio) > ARTIST_LIMITS.bio) return false;
  const instruments = parseInstruments(d.instruments);
  if (instruments.length > ARTIST_LIMITS.instruments || instruments.some((i) => hubTextLength(i) > ARTIST_LIMITS.instrument)) return false;
  const links = parseLinks(d.links);
  if (links.length > ARTIST_LIMITS.links) return false;
  return links.every((l) => {
    const label = hubTextLength(l.label);
    return label >= 1 && label <= ARTIST_LIMITS.label && isAllowedLink(l.url);
  });
}

/** The owner's editor, offered only for a record the Hub gave with its revision, which the save names. */
function ArtistEditor(props: { shell: Shell; artist: ArtistRecord & { revision: number }; onSaved: () => void }) {
  const { shell, artist } = props;
  const runner = useActionRunner();
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState<ArtistDraft>(() => ({
    name: artist.name,
    genre: artist.genre,
    bio: artist.bio,
    instruments: artist.instruments.join(', '),
    links: artist.links.map((l) => `${l.label} | ${l.url}`).join('\n'),
  }));
  const ok = draftWithinLimits(draft);
  const set = (key: keyof ArtistDraft) => (e: { target: { value: string } }) => setDraft((d) => ({ ...d, [key]: e.target.value }));
  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!ok || runner.disabled) return;
    const done = await runner.run(() =>
      shell.command('hub_call', {
        op: {
          op: 'updateArtist',
          id: artist.id,
          name: draft.name.trim(),
          genre: draft.genre.trim(),
          bio: draft.bio.trim(),
          instruments: parseInstruments(draft.instruments),
          links: parseLinks(draft.links),
          revision: artist.revision,
        },
      }),
    );
    if (done) props.onSaved();
  };
  const off = runner.disabled;
  return (
    <section className="hub-manage" aria-label="Manage artist page">
      <button type="button" aria-expanded={open} disabled={runner.busy} onClick={() => setOpen((o) => !o)}>
        Edit artist page
      </button>
      {open ? (
        <form className="hub-write-form" onSubmit={save}>
          <label>
            Artist name
            <input value={draft.name} onChange={set('name')} disabled={off} />
          </label>
          <label>
            Genre
            <input value={draft.genre} onChange={set('genre')} disabled={off} />
          </label>
          <label>
            Biography
            <textarea rows={5} value={draft.bio} onChange={set('bio')} disabled={off} />
          </label>
          <label>
            Instruments (comma separated)
            <input value={draft.instruments} onChange={set('instruments')} disabled={off} />
          </label>
          <label>
            Links (one per line: label | HTTPS address)
            <textarea rows={3} value={draft.links} onChange={set('links')} disabled={off} />
          </label>
          <p className="muted">Name: 1–80 characters; genre: up to 120; biography: up to 4000. Up to 8 instruments and 5 links.</p>
          {!ok ? <p className="alert">Check the field limits and use a label and HTTPS address for each link.</p> : null}
          <ActionStatus runner={runner} />
          <div className="hub-form-actions">
            <button type="submit" className="hub-primary" disabled={off || !ok}>
              Save artist page
            </button>
            <button type="button" disabled={off} onClick={props.onSaved}>
              Discard draft and reload
            </button>
          </div>
        </form>
      ) : null}
    </section>
  );
}
