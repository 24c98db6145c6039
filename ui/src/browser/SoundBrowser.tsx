// The sound browser beside the score: nine categories of what gives a track its sound or shapes
// it, one search over all of them, a click to use an item on the current track and a drag to put
// it on any track, a preview of the item under the pointer, and rigs heard on hover. The
// controller is useSoundBrowser.ts; each category's list is drawn in BrowserSections.tsx.

import { shownKeys } from '../keys/display';
import { SamplingDialog, type SamplingTrack } from './SamplingDialog';
import { withInstrument } from './sampling';
import { CATEGORIES, searchSections, wavePath } from './sounds';
import { Plus, browserSections } from './BrowserSections';
import { useSoundBrowser, type SoundBrowserProps } from './useSoundBrowser';

export { LIBRARY_CHANGED } from './browserReads';
export { browserLists, rigTarget, songSamples, type BrowserData, type Instrument, type Named } from './browserLists';
export { BROWSER_SHOW_EVENT, showBrowserCategory, type SoundBrowserProps } from './useSoundBrowser';

export function SoundBrowser(props: SoundBrowserProps) {
  const b = useSoundBrowser(props);
  const { shell } = props;
  const { category, choose, typed, setTyped, search, searchField, preview, previewFrom, trackText, sampling, setSampling, setBuilt } = b;
  const { sections, hasResults } = browserSections(b);

  const closeKey = shownKeys('view.browser', props.keys);
  const wave = preview?.peaks ? wavePath(preview.peaks) : null;
  return (
    <aside
      className="sound-browser"
      aria-label="Sound browser"
      tabIndex={0}
      style={props.width !== undefined ? { width: props.width } : undefined}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
        const results = e.currentTarget.querySelector('.browser-results');
        if (e.key === 'Home' || e.key === 'End') {
          e.preventDefault();
          results?.scrollTo?.({ top: e.key === 'Home' ? 0 : results.scrollHeight });
        }
      }}
    >
      <header className="browser-header">
        <span className="eyebrow">BROWSER</span>
        <button type="button" className="browser-close" aria-label="Close browser" title={`Hide the browser${closeKey ? ` (${closeKey})` : ''}`} onClick={props.close}>
          ×
        </button>
      </header>
      <div className="browser-search">
        <input
          ref={searchField}
          type="search"
          placeholder="Search everything"
          aria-label="Search browser"
          value={typed}
          maxLength={200}
          onChange={(e) => setTyped(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape' && typed !== '') {
              e.preventDefault();
              e.stopPropagation();
              setTyped('');
            }
          }}
        />
        {typed !== '' ? (
          <button
            type="button"
            aria-label="Clear browser search"
            onClick={() => {
              setTyped('');
              searchField.current?.focus();
            }}
          >
            Clear
          </button>
        ) : null}
      </div>
      <div className="browser-categories" role="group" aria-label="Browser categories">
        {CATEGORIES.map((c) => (
          <button key={c} type="button" aria-pressed={search === '' && category === c} onClick={() => choose(c)}>
            {c}
          </button>
        ))}
      </div>
      <p className="browser-hint muted">{category === 'Plug-ins' && search === '' ? `Plug-ins → ${trackText}` : `Click: add to ${trackText} · or drag onto any track`}</p>
      <div className="browser-results" onPointerOver={(e) => previewFrom(e.target)} onFocus={(e) => previewFrom(e.target)}>
        {search === ''
          ? sections[category]()
          : searchSections((c) => hasResults[c]).map((c) => (
              <section key={c} className="browser-section" aria-label={`${c} results`}>
                <h3>{c}</h3>
                {sections[c]()}
              </section>
            ))}
      </div>
      <div className="browser-preview" role="status" aria-label="Preview">
        {preview ? (
          <>
            <strong>{preview.name}</strong> <span className="muted">{preview.kind}</span>
            {wave ? (
              <svg className="browser-wave" viewBox={`0 0 ${Math.max(1, wave.width)} 20`} preserveAspectRatio="none" role="img" aria-label={`${(preview.peaks?.seconds ?? 0).toFixed(1)} s`}>
                <path d={wave.d} />
              </svg>
            ) : null}
            <p>{preview.text}</p>
          </>
        ) : (
          <p className="muted">Point at an item to see what it is.</p>
        )}
      </div>
      <footer className="browser-footer">
        <button
          type="button"
          className="link-button"
          disabled={!props.openPacks}
          title="Free instruments and effects in packs by purpose (also Help > Get plugin packs…)"
          onClick={() => props.openPacks?.()}
        >
          <Plus /> Get plugin packs…
        </button>
      </footer>
      {sampling && props.songTrack ? (
        <SamplingDialog
          shell={shell}
          track={samplingTrack(props.songTrack)}
          onBuilt={(made) => {
            setBuilt((list) => withInstrument(list, { id: made.id, name: made.name, notes: made.notes, layers: made.layers }));
          }}
          onClose={() => setSampling(false)}
        />
      ) : null}
    </aside>
  );
}

export function samplingTrack(t: { strings: number; openKeys?: number[]; labels?: string[] }): SamplingTrack {
  return { strings: t.strings, openKeys: t.openKeys ?? [], labels: t.labels ?? [] };
}
