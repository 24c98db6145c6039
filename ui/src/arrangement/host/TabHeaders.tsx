// The layers over the tab tracks: each drawn tab track's header block (fold, handle, mute and
// solo, mixer and sends, devices, automation), the automation lanes under a tab row, and the
// sections drawn along a folded tab row.

import { AddDevice } from '../headers/AddDevice';
import { HeaderMixer, HeaderSends, MixButton, MuteSolo as HeaderMuteSolo } from '../headers/controls';
import { LaneHandle, LaneResize } from '../handles';
import { HEADER_PX } from '../rows';
import { AtScrollLeft } from '../scrollPlace';
import { RULER_PX, sectionColour } from './geometry';
import { FollowingLayer } from './LaneGroup';
import type { TrackHostModel } from './useTrackHost';

export function TabHeaders({ m }: { m: TrackHostModel }) {
  const { props, place } = m;
  const { rows, sizes } = props;
  const { song, layout, headerCtx, order, allStrips, tabIds, auto, placing, onError } = m;
  return (
    <FollowingLayer place={place} className="track-header-overlay" aria-label="Track headers" onKeyDown={m.keepKeys}>
      {m.firstShown > 0 ? <div className="track-header-skipped" tabIndex={0} onFocus={(e) => m.reachHeader(m.firstShown - 1, e)} /> : null}
      {m.shownRows.map((row) => {
        const track = song.tracks[row.track];
        if (!track) return null;
        const id = tabIds[row.track]!;
        const strip = allStrips.find((s) => s.kind === 'tab' && s.id === id);
        const name = `track ${row.track + 1}`;
        const folded = sizes.folded(id);
        return (
          <div
            key={id}
            className={`track-header-block${folded ? ' folded' : ''}`}
            data-lane={`tab:${id}`}
            data-help="tabLane"
            style={{ top: `${row.top - RULER_PX}px`, height: `${row.base}px`, ['--track' as string]: strip?.color }}
          >
            {strip && !folded && (layout.mixer || layout.sends) ? (
              <div className="track-header-mix">
                {layout.mixer ? <HeaderMixer strip={strip} ctx={headerCtx} /> : null}
                {layout.sends ? <HeaderSends strip={strip} ctx={headerCtx} /> : null}
              </div>
            ) : null}
            {/* One row at the foot of the header, below the tuning's last string: the fold and
                lane handle lead it, so that nothing covers the tuning's letters. */}
            <span className="track-header-controls">
              <button
                type="button"
                className="lane-fold"
                aria-label={`${folded ? 'Unfold' : 'Fold'} track ${row.track + 1}`}
                title={folded ? `Unfold track ${row.track + 1}` : `Fold track ${row.track + 1} to a thin lane`}
                onClick={() => sizes.set(id, { folded: !folded })}
              >
                {folded ? '▸' : '▾'}
              </button>
              {!folded && order.length > song.tracks.length ? <LaneHandle name={name} items={[]} {...m.handleFor({ type: 'tab', id })} /> : null}
              {strip ? <HeaderMuteSolo strip={strip} all={allStrips} ctx={headerCtx} /> : null}
              {strip && !folded ? <MixButton strip={strip} ctx={headerCtx} /> : null}
              {strip && !folded ? (
                <AddDevice kind="effect" name={name} shell={props.shell} client={props.client} target={() => placing.target(strip)} onError={onError} placed={() => placing.placed(strip)} />
              ) : null}
              {auto && !folded ? auto.buttons({ id, kind: 'tab', name, index: row.track }) : null}
            </span>
            {folded ? null : <LaneResize id={id} name={name} sizes={sizes} />}
          </div>
        );
      })}
      {m.pastShown < rows.length ? <div className="track-header-skipped" tabIndex={0} onFocus={(e) => m.reachHeader(m.pastShown, e)} /> : null}
    </FollowingLayer>
  );
}

/** The automation lanes under each drawn tab row that has them open. */
export function TabAutomation({ m }: { m: TrackHostModel }) {
  const auto = m.auto;
  if (!auto) return null;
  return (
    <FollowingLayer place={m.place} className="tab-auto-overlay">
      {m.shownRows.map((row) => {
        const id = m.tabIds[row.track];
        if (!id || row.folded || row.height <= row.base) return null;
        return (
          <div key={id} className="tab-auto-lanes" style={{ top: `${row.top + row.base - RULER_PX}px`, height: `${row.height - row.base}px` }}>
            {auto.lanes({ id, kind: 'tab', name: `track ${row.track + 1}`, index: row.track })}
          </div>
        );
      })}
    </FollowingLayer>
  );
}

/** The sections along each drawn folded tab row. */
export function FoldedSections({ m }: { m: TrackHostModel }) {
  const { place, unit } = m;
  return (
    <FollowingLayer place={place} className="track-lane-overlay folded-overlay" aria-hidden="true">
      {m.shownRows
        .filter((row) => row.folded)
        .map((row) => (
          <div key={row.track} className="folded-sections" style={{ top: `${row.top - RULER_PX}px`, left: `${HEADER_PX}px` }}>
            <AtScrollLeft place={place}>
              {(left) =>
                m.props.sections.map((s) => (
                  <span key={`${s.name}-${s.from}`} className="folded-section" style={{ left: `${s.from * unit - left + 3}px`, width: `${Math.max(4, (s.to - s.from) * unit - 2)}px`, ['--section' as string]: sectionColour(s.name) }}>
                    {s.name}
                  </span>
                ))
              }
            </AtScrollLeft>
          </div>
        ))}
    </FollowingLayer>
  );
}
