// The sound browser's lists, one per category: what each shows under the search, drawn from the
// controller in useSoundBrowser.ts. A category's list stands alone, or under its heading among
// the search results.

import type { DragEvent, ReactNode } from 'react';
import { errorText } from '../shell/client';
import { effectDrag, midiEffectDrag, pluginDrag, sampleDrag, songDrag, soundDrag, sourceDrag, startDrag, type DragData } from './drag';
import { PluginBrowser } from './PluginBrowser';
import { fileName } from './pluginTree';
import { RIG_TAGS, TABAREA_MIN_CHARS, joined, songDisplayName, type Category } from './sounds';
import type { SoundBrowserController } from './useSoundBrowser';

/**
 * The full-width plus of the browser's texts. The text keeps the character; the style sheet
 * draws it as a plain plus, since the fonts on this system lack the full-width one.
 */
export function Plus() {
  return <span className="add-mark">＋</span>;
}

/** One item of a list: a click uses it, a drag (when it has one) puts it on a track, and its data feed the preview. */
export function browserItem(key: string, label: ReactNode, small: string, p: { name: string; kind: string; text: string; sample?: string }, onClick: () => void, drag: DragData | null, extra?: { title?: string; disabled?: boolean; pressed?: boolean; className?: string }) {
  return (
    <button
      key={key}
      type="button"
      className={`browser-item${extra?.className ? ` ${extra.className}` : ''}`}
      data-preview-name={p.name}
      data-preview-kind={p.kind}
      data-preview-text={p.text}
      data-preview-sample={p.sample}
      title={extra?.title}
      disabled={extra?.disabled}
      aria-pressed={extra?.pressed}
      draggable={drag !== null && !extra?.disabled}
      onDragStart={drag ? (e: DragEvent) => startDrag(e.dataTransfer, drag) : undefined}
      onClick={onClick}
    >
      <span className="browser-item-name">{label}</span>
      {small ? <small>{small}</small> : null}
    </button>
  );
}

/** The lists of what gives a track its sound: Tunvale's instruments, rigs, and sampled instruments with MIDI out. */
function soundSections(b: SoundBrowserController): Pick<Record<Category, () => ReactNode>, 'Tunvale instruments' | 'Rigs' | 'Instruments'> {
  const { props, lists, ownPlugins, off, trackText, setSource, search, rigTag, setRigTag, rigs, favourites, hearing, startAudition, endAudition, forgetAudition, target, run, toggleFavourite, setSampling, midiOutputs, readMidiOutputs, source } = b;
  const { shell } = props;
  const item = browserItem;
  return {
    'Tunvale instruments': () => (
      <>
        {lists.ownRows.length > 0 ? (
          <div className="tunvale-instruments" role="group" aria-label="Tunvale instruments">
            {lists.ownRows.map((p) => {
              const b = ownPlugins.builtins.get(p.builtin ?? '');
              return (
                <div key={p.path + p.cid} className="plugin-row draggable builtin" draggable={!off} title={b?.description || b?.blurb || p.name} data-preview-name={p.name} data-preview-kind="Tunvale instrument" data-preview-text={b?.description || b?.blurb || ''} onDragStart={(e) => startDrag(e.dataTransfer, pluginDrag(p.raw, p.name))}>
                  <span className="plugin-name">
                    <span className="plugin-badge" title="Built into Tunvale">
                      Tunvale
                    </span>
                    {p.name}
                    {b?.by ? <span className="muted"> by {b.by}</span> : null}
                  </span>
                  {b?.blurb ? <span className="plugin-blurb">{b.blurb}</span> : null}
                  <span className="plugin-row-actions">
                    {b?.hasGuide ? (
                      <button type="button" aria-label={`Help: ${p.name} user guide`} title={`Open the ${p.name} user guide (PDF)`} onClick={() => shell.command('open_builtin_guide', { id: p.builtin! }).catch((f) => window.alert(errorText(f)))}>
                        Help
                      </button>
                    ) : null}
                    <button type="button" disabled={off} aria-label={`Use instrument: ${p.name}`} title="Make this the track's sound source" onClick={() => props.insertPlugin(p)}>
                      Use instrument
                    </button>
                  </span>
                </div>
              );
            })}
          </div>
        ) : null}
        {lists.builtinRows.map((i) => {
          const src = { type: 'instrument' as const, kind: i.kind, settings: {} };
          return item(
            `bi:${i.kind}`,
            i.name,
            'Tunvale instrument',
            { name: i.name, kind: 'Tunvale instrument', text: `Tunvale's own ${i.name.toLowerCase()}: click to play ${trackText} with it, or drag it onto any tab or MIDI track.` },
            () => setSource(src),
            sourceDrag(i.name, src),
            { disabled: off },
          );
        })}
        {lists.tunvaleSounds
          ? item(
              'tunvale-sounds',
              'Tunvale sounds',
              'The instrument set in the tab',
              {
                name: 'Tunvale sounds',
                kind: 'Tunvale instrument',
                text: 'The sounds that come with Tunvale: each track plays the instrument set for it in the tab (guitar, bass, drums and so on; Track Properties > Playback). Click to use them, or drag onto any tab or MIDI track.',
              },
              () => setSource({ type: 'builtIn' }),
              sourceDrag('Tunvale sounds', { type: 'builtIn' }),
              { disabled: off },
            )
          : null}
      </>
    ),
    Rigs: () => (
      <>
        {search === '' ? (
          <div className="rig-tags" role="group" aria-label="Rig tags">
            {RIG_TAGS.map((t) => (
              <button key={t} type="button" aria-pressed={rigTag === t} onClick={() => setRigTag(t)}>
                {t}
              </button>
            ))}
          </div>
        ) : null}
        {rigs === null ? <p className="muted">Reading rigs…</p> : null}
        {rigs !== null && lists.shownRigs.length === 0 ? (
          <p className="muted">{rigTag === 'Favourites' && search === '' ? "No favourites yet: the star on a rig's row makes it one." : search === '' ? 'No rigs match.' : 'No rigs match your search.'}</p>
        ) : null}
        {lists.shownRigs.map((rig) => {
          const fav = favourites.has(rig.key);
          return (
            <div
              key={rig.key}
              className="rig-row"
              data-hearing={hearing === rig.key ? 'true' : undefined}
              onPointerEnter={() => startAudition(rig, target.chain)}
              onPointerLeave={() => endAudition()}
            >
              {item(
                rig.key,
                rig.name,
                rig.factory ? rig.tags.join(' · ') || 'Chain' : 'My rig',
                {
                  name: rig.name,
                  kind: rig.factory ? `Rig · ${rig.tags.join(', ')}` : 'Rig · My rigs',
                  text: `Hover to hear it on ${target.name} while the song plays or while you play (nothing changes until you click). Click: ${target.name} gets this whole chain (its effects are replaced; one undo step).`,
                },
                () => {
                  forgetAudition();
                  run((c) => c.command({ name: 'load_chain_preset', args: { chain: target.chain, name: rig.name, factory: rig.factory } }));
                },
                null,
                { disabled: off, className: 'rig-load' },
              )}
              <button
                type="button"
                className="rig-fav"
                aria-label={`Favourite: ${rig.name}`}
                aria-pressed={fav}
                title={fav ? 'A favourite: listed first. Click to take the star off.' : 'Star this rig: favourites are listed first.'}
                onClick={() => toggleFavourite(rig)}
              >
                {fav ? '★' : '☆'}
              </button>
            </div>
          );
        })}
        {search === '' && rigs !== null && !rigs.some((r) => !r.factory) ? <p className="muted">Save your own from Devices › Chain presets: they show here first.</p> : null}
      </>
    ),
    Instruments: () => (
      <>
        <p className="browser-heading">Your sampled guitars and basses</p>
        {search === '' ? (
          <button type="button" className="browser-item browser-action" disabled={off || props.songTrack?.percussion === true || !props.songTrack} onClick={() => setSampling(true)}>
            <span className="browser-item-name">
              <Plus /> Sample DI instrument
            </span>
          </button>
        ) : null}
        {lists.sampled.map((i) => {
          const src = { type: 'sampler' as const, profile: i.id };
          return item(
            `si:${i.id}`,
            i.name,
            `${i.notes} notes · ${i.layers} layers`,
            { name: i.name, kind: 'Sampled instrument', text: `${i.notes} notes in ${i.layers} layers, sampled from your own playing. Drag onto a tab or MIDI track.` },
            () => setSource(src),
            sourceDrag(i.name, src),
            { disabled: off },
          );
        })}
        {lists.sampled.length === 0 ? <p className="muted">{search === '' ? 'No instruments sampled yet.' : 'No instruments match your search.'}</p> : null}
        <section className="midi-out" aria-label="MIDI out">
          <p className="browser-heading">MIDI out: a hardware or software synth plays the track (it goes silent in Tunvale’ mix)</p>
          <button type="button" className="link-button" onClick={() => void readMidiOutputs()}>
            Refresh MIDI outputs
          </button>
          {midiOutputs?.error ? <p className="muted">Couldn’t list MIDI outputs: {midiOutputs.error}</p> : null}
          {midiOutputs && !midiOutputs.error && midiOutputs.ports.length === 0 ? <p className="muted">No MIDI outputs found. Connect a synth or start a virtual MIDI port, then refresh.</p> : null}
          {lists.ports.map((port) =>
            item(
              `mo:${port}`,
              port,
              'MIDI out · the track’s own channels',
              { name: port, kind: 'MIDI out', text: 'A hardware or software synth plays the track.' },
              () => setSource({ type: 'midiOut', port, channel: null }),
              null,
              { disabled: off, pressed: source?.type === 'midiOut' && source.port === port },
            ),
          )}
          {search !== '' && midiOutputs && midiOutputs.ports.length > 0 && lists.ports.length === 0 && lists.sampled.length === 0 ? <p className="muted">No sounds match your search.</p> : null}
        </section>
      </>
    ),
  };
}

/** The lists of effects, plug-ins, General MIDI sounds, samples and songs. */
function otherSections(b: SoundBrowserController): Omit<Record<Category, () => ReactNode>, 'Tunvale instruments' | 'Rigs' | 'Instruments'> {
  const { props, lists, off, trackText, setSource, setSound, search, midiEffects, addMidiEffect, openFolder, setOpenFolder, importSample, library, tabArea, hits, openTab } = b;
  const { shell } = props;
  const item = browserItem;
  return {
    'Audio Effects': () => (
      <>
        {lists.fx.map((e) =>
          item(
            `fx:${e.kind}`,
            <>
              <small>{e.group}</small> {e.name} <Plus />
            </>,
            '',
            { name: e.name, kind: `Audio effect · ${e.group ?? ''}`, text: e.description ?? '' },
            () => props.addEffect(e.kind, e.name),
            effectDrag(e.kind),
            { title: e.description, disabled: off },
          ),
        )}
        {search !== '' && lists.fx.length === 0 ? <p className="muted">No effects match your search.</p> : null}
      </>
    ),
    'MIDI Effects': () => (
      <>
        {search === '' ? <p className="muted">They shape what a MIDI track plays before its instrument.</p> : null}
        {midiEffects === null ? <p className="muted">Loading MIDI effects…</p> : null}
        {lists.midiFx.map((e) =>
          item(
            `mfx:${e.kind}`,
            <>
              <small>MIDI</small> {e.name} <Plus />
            </>,
            '',
            { name: e.name, kind: 'MIDI effect', text: `${e.description ?? ''} Drag it onto a MIDI track.` },
            () => addMidiEffect(e),
            midiEffectDrag(e.name, e.kind),
            { disabled: off },
          ),
        )}
      </>
    ),
    'Plug-ins': () => <PluginBrowser shell={shell} search={search} disabled={off} inserting={props.inserting} insert={props.insertPlugin} offerInstruments popOut={props.popOut} openPacks={props.openPacks} />,
    Sounds: () => (
      <>
        {search === '' ? <p className="muted">General MIDI sounds on the built-in SoundFont</p> : null}
        {lists.folders.map((f) => {
          const open = search !== '' || openFolder === f.id;
          return (
            <div key={f.id} className="browser-folder">
              <button type="button" className="browser-folder-toggle" aria-expanded={open} onClick={() => setOpenFolder(openFolder === f.id ? null : f.id)}>
                <span aria-hidden="true">{open ? '▾' : '▸'}</span> {f.label}
              </button>
              {open
                ? f.sounds.map((s) =>
                    item(
                      `snd:${f.id}:${s.program}`,
                      s.name,
                      '',
                      f.drums
                        ? { name: s.name, kind: 'Drum kit', text: 'A General MIDI drum kit: drag it onto a MIDI track, or under the tracks for a new drum track.' }
                        : {
                            name: s.name,
                            kind: `Sound · ${s.family}`,
                            text: `General MIDI program ${s.program + 1} on the built-in SoundFont. Click: ${trackText} plays it; drag onto a tab or MIDI track, or under the tracks for a new MIDI track.`,
                          },
                      () => (f.drums ? undefined : setSound(s.program)),
                      soundDrag(s.name, s.program, f.drums),
                      { disabled: off, className: 'browser-leaf' },
                    ),
                  )
                : null}
            </div>
          );
        })}
        {search !== '' && lists.folders.length === 0 ? <p className="muted">No sounds match your search.</p> : null}
      </>
    ),
    Samples: () => (
      <>
        {search === ''
          ? item(
              'import-sample',
              <>
                <Plus /> Sample instrument from a WAV…
              </>,
              `${trackText} plays it across the keys`,
              { name: 'Sample instrument', kind: 'Samples', text: `Choose a WAV file: ${trackText} plays it across the keyboard (the sample instrument in Devices shapes it).` },
              () => void importSample(),
              null,
              { disabled: off, className: 'browser-action' },
            )
          : null}
        {lists.samples.map((path) =>
          item(
            `smp:${path}`,
            fileName(path),
            'Sample',
            { name: fileName(path), kind: 'Sample', text: "A sample this song uses. Click to play it on the cursor's track, drag it onto a tab or MIDI track, or onto an empty audio slot in the Session.", sample: path },
            () => setSource({ type: 'sample', file: path, settings: {} }),
            sampleDrag(path, fileName(path)),
            { disabled: off },
          ),
        )}
        {search === '' && lists.samples.length === 0 ? <p className="muted">Samples this song uses show here.</p> : null}
      </>
    ),
    'Songs & tabs': () => (
      <>
        {lists.recent.length > 0 ? <p className="browser-heading">Recent</p> : null}
        {lists.recent.map((path) =>
          item(`rs:${path}`, songDisplayName(path), 'Recent', { name: songDisplayName(path), kind: 'Recent song', text: `${path} · click to open, or drag onto the Arrangement.` }, () => props.openSong(path), songDrag(path, songDisplayName(path))),
        )}
        {library === null ? <p className="muted">Reading your library…</p> : null}
        {lists.libraryItems.length > 0 ? <p className="browser-heading">Your Library</p> : null}
        {lists.libraryItems.map((i) =>
          item(
            `lib:${i.path}`,
            i.title || i.name,
            joined(i.artist, i.kind),
            { name: i.title || i.name, kind: i.kind, text: joined(i.artist, i.instrument, i.path) },
            () => props.openSong(i.path),
            songDrag(i.path, i.title || i.name),
          ),
        )}
        {tabArea.available ? (
          <>
            <p className="browser-heading">TabArea</p>
            {search.length < TABAREA_MIN_CHARS ? <p className="muted">Type in the search to find a tab among {tabArea.count.toLocaleString('en-US')}.</p> : null}
            {search.length >= TABAREA_MIN_CHARS
              ? hits.map((h) =>
                  item(`tab:${String(h.id)}`, h.title || h.name, joined(h.artist, h.instruments), { name: h.title || h.name, kind: 'TabArea tab', text: joined(h.artist, h.instruments, h.by ? `transcribed by ${h.by}` : '') }, () => void openTab(h.id), null, {
                    className: 'tabarea-hit',
                  }),
                )
              : null}
          </>
        ) : null}
        {library !== null && lists.recent.length + lists.libraryItems.length + hits.length === 0 ? (
          <p className="muted">{search !== '' ? 'No songs match your search.' : 'Open a song once, or add folders in Library › Your Library, and they show here.'}</p>
        ) : null}
      </>
    ),
  };
}

/** Each category's list, and whether it has anything under the search. */
export function browserSections(b: SoundBrowserController): { sections: Record<Category, () => ReactNode>; hasResults: Record<Category, boolean> } {
  const { lists, hits } = b;
  const hasResults: Record<Category, boolean> = {
    'Tunvale instruments': lists.ownRows.length + lists.builtinRows.length > 0 || lists.tunvaleSounds,
    Rigs: lists.shownRigs.length > 0,
    Instruments: lists.sampled.length + lists.ports.length > 0,
    'Audio Effects': lists.fx.length > 0,
    'MIDI Effects': lists.midiFx.length > 0,
    'Plug-ins': true,
    Sounds: lists.folders.length > 0,
    Samples: lists.samples.length > 0,
    'Songs & tabs': lists.recent.length + lists.libraryItems.length + hits.length > 0,
  };
  return { sections: { ...soundSections(b), ...otherSections(b) }, hasResults };
}
