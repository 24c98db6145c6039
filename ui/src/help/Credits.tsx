// Help > Credits…: the instruments, effects and tabs that come with the program with their makers,
// licences, links and licence texts, and the paged, searchable viewer of the open-source notices.

import { useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { TABAREA_SITE } from '../app/sites';
import { useCatalogueFailure } from '../controls/catalogueFailure';
import { useCatalogue, useCommand } from '../document/hooks';
import { errorText } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import { builtinCredits, bundledCredits, byKind, linkable, type BuiltinCredit, type BundledCredit, type CreditList } from './credits';
import { findAll, nextMatch, pageCount, pageOf, pagePieces, prepareLicenceText, queryLength, type FindDirection, type LicenceText } from './licenceSearch';

/** Opens an outside address in the system's browser (the shell's link.open). */
type OpenLink = (url: string) => Promise<unknown>;

const NO_LICENCE_TEXT = 'Licence text was not provided by this installation.';
const TAPE_SAMPLES = 'VSCO 2 Community Edition by Versilian Studios · CC0.';
const TAPE_USED_BY = 'Used by Tape Strings, Tape Cello, Tape Flute and Tape Brass.';

/** An address as a link when it qualifies, opened through the shell, never by the page. */
function OutsideLink(props: { url: string; open: OpenLink; onError(text: string): void; children: ReactNode }) {
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    props.open(props.url).catch((failure: unknown) => props.onError(errorText(failure)));
  };
  return (
    <a href={props.url} target="_blank" rel="noopener noreferrer" referrerPolicy="no-referrer" onClick={onClick}>
      {props.children}
    </a>
  );
}

function Collapsible(props: { title: string; text: string }) {
  return (
    <details className="credit-licence">
      <summary>{props.title}</summary>
      <pre>{props.text === '' ? NO_LICENCE_TEXT : props.text}</pre>
    </details>
  );
}

function BuiltinArticle(props: { plugin: BuiltinCredit; link: (url: string, text: ReactNode) => ReactNode }) {
  const p = props.plugin;
  return (
    <article className="credit">
      <h4>
        {p.name} <span className="muted">{p.version}</span>
      </h4>
      <p>{`${p.name} ${p.copyright}, ${p.licence}`}</p>
      <p>{`Built into Tunvale. ${p.description}`}</p>
      <p>
        {'Source: '}
        {p.sourcePublished && linkable(p.source) ? props.link(p.source, p.source) : <span className="credit-placeholder">{p.source}</span>}
      </p>
      {p.components.length > 0 ? (
        <>
          <p>Built with:</p>
          <ul className="credit-components">
            {p.components.map((c, i) => (
              <li key={i}>
                {c.name}
                {c.version !== '' ? ` ${c.version}` : ''}
                {` · ${c.licence}`}
                {c.note !== '' ? ` (${c.note})` : ''}
                {linkable(c.url) ? (
                  <>
                    {' '}
                    {props.link(c.url, 'Website')}
                  </>
                ) : null}
              </li>
            ))}
          </ul>
        </>
      ) : null}
      <Collapsible title={`Licence text for ${p.name} (${p.licence})`} text={p.licenceText} />
      {p.components
        .filter((c) => c.licenceText !== '')
        .map((c, i) => (
          <Collapsible key={i} title={`Licence text for ${c.name} (${c.licence})`} text={c.licenceText} />
        ))}
    </article>
  );
}

function BundledArticle(props: { plugin: BundledCredit; link: (url: string, text: ReactNode) => ReactNode }) {
  const p = props.plugin;
  const links = (
    [
      [p.website, 'Website'],
      [p.source, 'Source code'],
      [p.donate, 'Support the authors'],
    ] as const
  ).filter(([url]) => linkable(url));
  return (
    <article className="credit">
      <h4>
        {p.name} <span className="muted">{p.version}</span>
      </h4>
      <p>{`By ${p.by}`}</p>
      <p>{p.licence}</p>
      {links.length > 0 ? (
        <nav className="credit-links" aria-label={`${p.name} links`}>
          {links.map(([url, text]) => (
            <span key={text}>{props.link(url, text)}</span>
          ))}
        </nav>
      ) : null}
      <Collapsible title={`Licence text for ${p.name}`} text={p.licenceText} />
    </article>
  );
}

export function CreditsDialog(props: {
  openLink: OpenLink;
  /** The TabArea site the build names (empty: no link). */
  tabAreaSite?: string;
  onClose(): void;
}) {
  const [view, setView] = useState<'plugins' | 'licences'>('plugins');
  const [licencesShown, setLicencesShown] = useState(false);
  const [linkError, setLinkError] = useState('');
  const [reload, setReload] = useState(0);
  useFocusTrap(true);

  // The program's own plug-ins from the window's catalogue; the shipped ones read on every opening
  // and retry. Each fails on its own.
  const builtinReply = useCatalogue('builtin_plugins');
  const builtinFailure = useCatalogueFailure('builtin_plugins', reload);
  const builtin = useMemo<CreditList<BuiltinCredit> | null>(() => (builtinReply ? builtinCredits(builtinReply) : null), [builtinReply]);
  const shipped = useCommand('bundled_credits', {}, { key: reload });
  const bundled = useMemo<CreditList<BundledCredit> | null>(() => (shipped.value && !shipped.error ? bundledCredits(shipped.value) : null), [shipped.value, shipped.error]);
  const error = shipped.error;
  const loading = shipped.loading || (builtinReply === null && builtinFailure === '');

  const site = props.tabAreaSite ?? TABAREA_SITE;
  const link = (url: string, text: ReactNode) => (
    <OutsideLink url={url} open={props.openLink} onError={setLinkError}>
      {text}
    </OutsideLink>
  );

  return (
    <div className="scrim">
      <section
        className="dialog plugin-credits"
        role="dialog"
        aria-modal="true"
        aria-labelledby="plugin-credits-heading"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          e.preventDefault();
          props.onClose();
        }}
      >
        <header className="credits-head">
          <h2 id="plugin-credits-heading">Credits and licences</h2>
          <button type="button" onClick={() => props.onClose()}>
            Close credits
          </button>
        </header>
        <nav className="dialog-tabs" aria-label="Credits views">
          <button type="button" aria-pressed={view === 'plugins'} onClick={() => setView('plugins')}>
            Included plugins
          </button>
          <button
            type="button"
            aria-pressed={view === 'licences'}
            onClick={() => {
              setView('licences');
              setLicencesShown(true);
            }}
          >
            Open-source licences
          </button>
        </nav>
        {error !== '' ? (
          <div className="dialog-error credits-error" role="alert">
            <span>{`Could not read credits: ${error}`}</span>{' '}
            <button type="button" disabled={loading} onClick={() => setReload((n) => n + 1)}>
              Retry credits
            </button>
          </div>
        ) : null}
        {linkError !== '' ? (
          <p className="dialog-error" role="alert">
            {linkError}
          </p>
        ) : null}
        <div className="credits-view" hidden={view !== 'plugins'}>
          <p className="credits-intro">Instruments, effects and tabs made by the open-source and TabArea communities, included with Tunvale.</p>
          {loading ? (
            <p role="status">Reading installed plugin credits…</p>
          ) : (
            <div className="credits-list" role="region" aria-label="Plugin authors and licences" tabIndex={0}>
              {builtin && builtin.plugins.length > 0 ? (
                <section className="credits-builtin">
                  <h3>Tunvale instruments</h3>
                  {builtin.plugins.map((p, i) => (
                    <BuiltinArticle key={`${p.id}:${i}`} plugin={p} link={link} />
                  ))}
                  {builtin.problems.length > 0 ? (
                    <ul className="credit-problems">
                      {builtin.problems.map((t, i) => (
                        <li key={i}>{t}</li>
                      ))}
                    </ul>
                  ) : null}
                </section>
              ) : null}
              <section className="credits-tabarea">
                <h3>TabArea tabs</h3>
                <p>The TabArea library in Library &gt; TabArea holds tabs written and shared by the TabArea community.</p>
                <p>Thank you to the TabArea site for its kind permission to include them with Tunvale.</p>
                {linkable(site) ? (
                  <nav className="credit-links" aria-label="TabArea links">
                    {link(site, 'TabArea')}
                  </nav>
                ) : null}
              </section>
              <section className="credits-tape">
                <h3>Tape keyboard samples</h3>
                <p>{TAPE_SAMPLES}</p>
                <p>{TAPE_USED_BY}</p>
              </section>
              {bundled && bundled.problems.length > 0 ? (
                <section className="credits-problems">
                  <h3>Installation needs attention</h3>
                  <ul className="credit-problems">
                    {bundled.problems.map((t, i) => (
                      <li key={i}>{t}</li>
                    ))}
                  </ul>
                </section>
              ) : null}
              {bundled && bundled.plugins.length === 0 ? <p>No bundled plugin credits were reported by this installation.</p> : null}
              {bundled
                ? byKind(bundled.plugins).map((section) => (
                    <section key={section.title} className="credits-kind">
                      <h3>{section.title}</h3>
                      {section.plugins.map((p, i) => (
                        <BundledArticle key={`${p.id}:${i}`} plugin={p} link={link} />
                      ))}
                    </section>
                  ))
                : null}
            </div>
          )}
        </div>
        {licencesShown ? (
          <div className="credits-view" hidden={view !== 'licences'}>
            <LicenceViewer />
          </div>
        ) : null}
      </section>
    </div>
  );
}

/** The open-source notices, a page at a time, with a search over the whole text. */
export function LicenceViewer() {
  const [reload, setReload] = useState(0);
  const notices = useCommand('third_party_notices', {}, { key: reload });
  const doc = useMemo<LicenceText | null>(() => (notices.value !== null ? prepareLicenceText(notices.value) : null), [notices.value]);
  const loading = notices.loading;
  const error = notices.error;
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(-1);
  const [page, setPage] = useState(0);
  const found = useRef<{ query: string; matches: number[] } | null>(null);
  const block = useRef<HTMLPreElement>(null);

  // A new text starts at its first page with nothing found.
  useEffect(() => {
    found.current = null;
    setSelected(-1);
    setPage(0);
  }, [doc]);

  const length = queryLength(query);
  const pieces = useMemo(() => (doc ? pagePieces(doc, page, selected, length) : null), [doc, page, selected, length]);

  useEffect(() => {
    // The mark is scrolled into view; without one the block starts at its top.
    const pre = block.current;
    if (!pre) return;
    const mark = pre.querySelector('mark');
    if (mark && typeof mark.scrollIntoView === 'function') mark.scrollIntoView({ block: 'center', inline: 'nearest' });
    else if (!mark) pre.scrollTop = 0;
  }, [pieces]);

  const find = (text: string, direction: FindDirection) => {
    setQuery(text);
    if (!doc || text === '') {
      setSelected(-1);
      return;
    }
    if (found.current?.query !== text) found.current = { query: text, matches: findAll(doc, text) };
    const at = nextMatch(found.current.matches, direction === 'typing' ? -1 : selected, direction);
    setSelected(at);
    if (at >= 0) setPage(pageOf(at));
  };

  if (loading) {
    return (
      <section className="third-party-notices" aria-label="Open-source licences">
        <p role="status">Reading open-source licences…</p>
      </section>
    );
  }
  if (error !== '' || !doc) {
    return (
      <section className="third-party-notices" aria-label="Open-source licences">
        <div className="dialog-error" role="alert">
          <span>{`Could not read licences: ${error}`}</span>{' '}
          <button type="button" disabled={loading} onClick={() => setReload((n) => n + 1)}>
            Retry licences
          </button>
        </div>
      </section>
    );
  }
  if (doc.length === 0) {
    return (
      <section className="third-party-notices" aria-label="Open-source licences">
        <p>This build does not include open-source notices. Development builds may omit them.</p>
      </section>
    );
  }
  const pages = pageCount(doc);
  const status =
    query === ''
      ? 'Full notices are available across the pages below.'
      : selected < 0
        ? 'No matches.'
        : `Selected match starts on page ${pageOf(selected) + 1}. Enter finds next; Shift+Enter finds previous.`;
  const stepDisabled = query === '' || selected < 0;
  return (
    <section className="third-party-notices" aria-label="Open-source licences">
      <div className="licence-search">
        <label>
          {'Find in licences '}
          <input
            type="search"
            value={query}
            onChange={(e) => find(e.target.value, 'typing')}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              find(query, e.shiftKey ? 'backward' : 'forward');
            }}
          />
        </label>
        <button type="button" disabled={stepDisabled} onClick={() => find(query, 'backward')}>
          Previous match
        </button>
        <button type="button" disabled={stepDisabled} onClick={() => find(query, 'forward')}>
          Next match
        </button>
      </div>
      <p className="licence-status" role="status">
        {status}
      </p>
      <nav className="licence-pages" aria-label="Licence pages">
        <button type="button" disabled={page === 0} onClick={() => setPage((p) => Math.max(0, p - 1))}>
          Previous page
        </button>
        <span>{`Page ${page + 1} of ${pages}`}</span>
        <button type="button" disabled={page >= pages - 1} onClick={() => setPage((p) => Math.min(pages - 1, p + 1))}>
          Next page
        </button>
      </nav>
      <pre className="licence-text" tabIndex={0} aria-label="Licence text" ref={block}>
        {pieces!.before}
        {pieces!.mark !== '' ? <mark>{pieces!.mark}</mark> : null}
        {pieces!.after}
      </pre>
    </section>
  );
}
