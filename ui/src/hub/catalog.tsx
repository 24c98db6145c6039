// The Hub catalog on the Library home (filters, search, sort, the song grid and its pager) and
// the page of one Hub song.

import { useRef, useState, type FormEvent, type ReactNode } from 'react';
import type { Shell } from '../shell/client';
import { difficultyName, DIFFICULTY_NAMES, counted, kindLabel, SongCover, SongGrid } from './cover';
import { PageFrame, Pager, useHubPage } from './frame';
import { useHubNavigation } from './HubSection';
import { readSong, readSongs } from './readers';
import { HUB_PAGE_SIZE } from './request';
import { ReportControl, ReviewsSection } from './reviews';
import { UploadEntry } from './upload';

export type CatalogSort = 'newest' | 'title';

export interface CatalogQuery {
  query: string;
  sort: CatalogSort;
  offset: number;
  instrument: string;
  difficulty: string;
}

/** The catalog's page address: q, sort, offset and limit, then the filters that are set. */
export function catalogAddress(c: CatalogQuery): string {
  const params = new URLSearchParams();
  params.set('q', c.query);
  params.set('sort', c.sort);
  params.set('offset', String(c.offset));
  params.set('limit', String(HUB_PAGE_SIZE));
  if (c.instrument !== '') params.set('instrument', c.instrument);
  if (c.difficulty !== '') params.set('difficulty', c.difficulty);
  return `/songs?${params.toString()}`;
}

/** A search box with "Search" and, while there is something to clear, "Clear search". */
export function SearchForm(props: {
  label: string;
  placeholder: string;
  box: string;
  query: string;
  onBox: (text: string) => void;
  onApply: (query: string) => void;
  onClear: () => void;
}) {
  const field = useRef<HTMLInputElement | null>(null);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onApply(props.box.trim());
  };
  return (
    <form className="hub-search" role="search" onSubmit={submit}>
      <input type="search" aria-label={props.label} placeholder={props.placeholder} value={props.box} ref={field} onChange={(e) => props.onBox(e.target.value)} />
      <button type="submit">Search</button>
      {props.box !== '' || props.query !== '' ? (
        <button
          type="button"
          onClick={() => {
            props.onClear();
            field.current?.focus();
          }}
        >
          Clear search
        </button>
      ) : null}
    </form>
  );
}

/** The search form of a paged list: a new search, or clearing it, goes back to the first page. */
export function PagedSearchForm(props: {
  label: string;
  placeholder: string;
  box: string;
  query: string;
  onBox: (text: string) => void;
  onQuery: (query: string) => void;
  onOffset: (offset: number) => void;
}) {
  return (
    <SearchForm
      label={props.label}
      placeholder={props.placeholder}
      box={props.box}
      query={props.query}
      onBox={props.onBox}
      onApply={(q) => {
        props.onQuery(q);
        props.onOffset(0);
      }}
      onClear={() => {
        props.onBox('');
        props.onQuery('');
        props.onOffset(0);
      }}
    />
  );
}

/** A section title: the heading and the count beside it. */
export function SectionTitle(props: { heading: string; count?: string; children?: ReactNode }) {
  return (
    <div className="hub-section-title">
      <h2>{props.heading}</h2>
      {props.count !== undefined ? <span className="hub-section-caption">{props.count}</span> : null}
      {props.children}
    </div>
  );
}

const INSTRUMENTS = ['Guitar', 'Bass', 'Drums'];

export function CatalogView(props: { shell: Shell }) {
  const { shell } = props;
  const [box, setBox] = useState('');
  const [query, setQuery] = useState('');
  const [instrument, setInstrument] = useState('');
  const [difficulty, setDifficulty] = useState('');
  const [sort, setSort] = useState<CatalogSort>('newest');
  const [offset, setOffset] = useState(0);
  const address = catalogAddress({ query, sort, offset, instrument, difficulty });
  const { state, retry } = useHubPage(shell, address);
  const failure = state && 'error' in state ? state.error : null;
  const page = state && 'data' in state ? readSongs(state.data) : null;
  const arrived = useRef(false);
  if (page) arrived.current = true;

  const clearAll = () => {
    setBox('');
    setQuery('');
    setInstrument('');
    setDifficulty('');
    setOffset(0);
  };
  const total = page?.total ?? 0;

  return (
    <div className="hub-browse">
      <aside className="hub-sidebar">
        <p className="eyebrow">YOUR NEXT SESSION</p>
        <h2>Find your part.</h2>
        <p>Explore songs by the way you want to play.</p>
        <label>
          Instrument
          <select
            value={instrument}
            onChange={(e) => {
              setInstrument(e.target.value);
              setOffset(0);
            }}
          >
            <option value="">All instruments</option>
            {INSTRUMENTS.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <label>
          Difficulty
          <select
            value={difficulty}
            onChange={(e) => {
              setDifficulty(e.target.value);
              setOffset(0);
            }}
          >
            <option value="">Every level</option>
            {DIFFICULTY_NAMES.slice(1).map((name, i) => (
              <option key={name} value={String(i + 1)}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <button type="button" onClick={clearAll}>
          Clear filters
        </button>
        <UploadEntry shell={shell} />
        <p className="hub-sidebar-note">
          Built for musicians.
          <br />
          Original songs, playable parts, and a community around them.
        </p>
      </aside>
      <div className="hub-main">
        <header className="hub-hero">
          <div>
            <p className="eyebrow">THE TUNVALE LIBRARY</p>
            <h1>
              Discover something
              <br />
              worth playing.
            </h1>
            <p>A home for original music and the people who make it.</p>
          </div>
          <div className="hub-hero-mark" aria-hidden="true">
            <span>♮</span>
            <small>PLAY / LEARN / CREATE</small>
          </div>
        </header>
        <div className="hub-toolbar">
          <PagedSearchForm
            label="Search songs"
            placeholder="Search songs, artists, tunings or tags"
            box={box}
            query={query}
            onBox={setBox}
            onQuery={setQuery}
            onOffset={setOffset}
          />
          <label>
            Sort
            <select
              value={sort}
              onChange={(e) => {
                setSort(e.target.value === 'title' ? 'title' : 'newest');
                setOffset(0);
              }}
            >
              <option value="newest">Newest first</option>
              <option value="title">Title A–Z</option>
            </select>
          </label>
        </div>
        <div className="hub-toolbar">
          <button type="button" disabled={!arrived.current} onClick={retry}>
            Refresh songs
          </button>
        </div>
        <PageFrame loading={page === null} failure={failure} retry={retry}>
          <SectionTitle heading={query !== '' ? `Results for “${query}”` : 'Explore the catalog'} count={counted(total, 'song')} />
          {page && total === 0 ? (
            <div className="hub-empty">
              <h2>No songs match</h2>
              <p>Try another search or clear the filters.</p>
              <button type="button" onClick={clearAll}>
                Clear search and filters
              </button>
            </div>
          ) : page && page.items.length === 0 ? (
            <div className="hub-empty">
              <h2>No songs on this page</h2>
              <p>The catalog may have changed. Go to the previous page to keep browsing.</p>
            </div>
          ) : page ? (
            <SongGrid songs={page.items} />
          ) : null}
          {total > 0 ? <Pager label="Song pages" offset={offset} page={page} onOffset={setOffset} /> : null}
        </PageFrame>
      </div>
    </div>
  );
}

/** "Not checked", the Hub's value, or "Not reported" when it gave none. */
export function aiVerificationText(value: string): string {
  if (value === 'not_checked') return 'Not checked';
  return value !== '' ? value : 'Not reported';
}

export function SongPage(props: { shell: Shell; id: string }) {
  const { shell, id } = props;
  const navigation = useHubNavigation();
  const { state, retry } = useHubPage(shell, `/songs/${encodeURIComponent(id)}`);
  const failure = state && 'error' in state ? state.error : null;
  const read = state && 'data' in state ? readSong(state.data) : null;
  const song = read?.item ?? null;
  const unreadable = read !== null && song === null;
  return (
    <PageFrame
      loading={read === null}
      failure={failure ?? (unreadable ? { title: 'Could not read the Hub response', message: 'The Hub returned an unexpected response. Try again in a moment.', retryable: true } : null)}
      retry={retry}
    >
      {song ? (
        <article className="hub-detail hub-song-page">
          <SongCover song={song} large />
          <div className="hub-detail-body">
            <p className="eyebrow">{`SONG DETAILS · VERSION ${song.version}`}</p>
            <h1>{song.title}</h1>
            <button type="button" className="hub-artist-link" onClick={() => navigation?.openPage({ kind: 'artist', id: song.artistId })} disabled={song.artistId === ''}>
              {`${song.artist} →`}
            </button>
            <ul className="hub-tags">
              {song.tags.map((tag, i) => (
                <li key={`${i}:${tag}`}>{tag}</li>
              ))}
              <li>{kindLabel(song)}</li>
              {read?.demo ? <li>Demo metadata</li> : null}
            </ul>
            <p>{song.description}</p>
            <dl className="hub-facts">
              <div>
                <dt>Instrument</dt>
                <dd>{song.instrument}</dd>
              </div>
              <div>
                <dt>Tuning</dt>
                <dd>{song.tuning}</dd>
              </div>
              <div>
                <dt>Difficulty</dt>
                <dd>{difficultyName(song.difficulty)}</dd>
              </div>
              <div>
                <dt>Tempo</dt>
                <dd>{`${song.tempo} BPM`}</dd>
              </div>
              {song.containsAi ? (
                <div>
                  <dt>AI verification</dt>
                  <dd>{aiVerificationText(song.aiVerification)}</dd>
                </div>
              ) : null}
            </dl>
            <div className="hub-notice">
              <h2>{song.packageAvailable || song.previewUrl !== '' ? 'Available media' : 'No package or preview attached'}</h2>
              <p>
                {song.packageAvailable ? 'Song package listed. ' : 'No song package listed. '}
                {song.previewUrl !== '' ? 'Audio preview listed. ' : 'No audio preview listed. '}
                Download and preview controls are not available in this view yet.
              </p>
            </div>
            <h2>Arrangement</h2>
            <ol className="hub-track-list">
              {song.tracks.map((track, i) => (
                <li key={`${i}:${track}`}>
                  <span>{String(i + 1).padStart(2, '0')}</span> {track}
                </li>
              ))}
            </ol>
            <h2>Player reviews</h2>
            <ReviewsSection shell={shell} songId={song.id} />
            <ReportControl shell={shell} targetType="song" targetId={song.id} />
          </div>
        </article>
      ) : null}
    </PageFrame>
  );
}
