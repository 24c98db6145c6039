// What the track host lays over the tab editor: the section locators on the ruler, then, below
// the ruler, the tab tracks' headers and lanes, the audio and MIDI rows, the lanes' notice, the
// line a dragged lane would land on and the highlight of a browser drop.

import { DismissableNotice } from '../../shell/notices';
import { HEADER_PX } from '../rows';
import { AtScrollLeft } from '../scrollPlace';
import { RULER_PX, sectionColour } from './geometry';
import { FollowingLayer } from './LaneGroup';
import { LaneRows } from './LaneRows';
import { FoldedSections, TabAutomation, TabHeaders } from './TabHeaders';
import type { TrackHostModel } from './useTrackHost';

export const EMPTY_DROP = 'Drop an instrument here for a new MIDI track';

export function HostOverlays({ m }: { m: TrackHostModel }) {
  const { props, place, unit, tabOver, reorder } = m;
  const { rows } = props;
  const song = m.song;
  return (
    <>
      {props.sections.length > 0 ? (
        <div className="ruler-locators" role="group" aria-label="Locators" data-help="sections" style={{ left: `${HEADER_PX}px` }} onKeyDown={m.keepKeys}>
          <AtScrollLeft place={place}>
            {(left) => props.sections.map((s) => {
              const bar = song.bars.filter((b) => b.space <= s.from).length || 1;
              // The flag starts at the section's bar line and its name after that bar's number;
              // the name stops before the next bar line, whose number the ruler draws there.
              const nextBar = song.bars.find((b) => b.space > s.from)?.space ?? s.to;
              const room = (Math.min(nextBar, s.to) - s.from) * unit - 4;
              return (
                <button
                  key={`${s.name}-${s.from}`}
                  type="button"
                  className="ruler-locator"
                  style={{ left: `${s.from * unit - left + 3}px`, maxWidth: `${Math.max(28, room)}px`, ['--section' as string]: sectionColour(s.name) }}
                  title={`${s.name}: bar ${bar}. Click to go there.`}
                  onClick={() => m.live.current.onGoTo(s.from)}
                >
                  {s.name}
                </button>
              );
            })}
          </AtScrollLeft>
        </div>
      ) : null}

      <div className="track-overlays" style={{ top: `${RULER_PX}px` }}>
        <TabHeaders m={m} />
        <TabAutomation m={m} />
        <FoldedSections m={m} />
        <LaneRows m={m} />

        {m.notice !== '' ? <DismissableNotice className="lane-notice notice" label="Clip lanes" text={m.notice} onDismiss={() => m.setNotice('')} /> : null}

        {reorder ? <div className="lane-drop-line" style={{ top: `${reorder.line - RULER_PX}px` }} /> : null}

        {tabOver ? (
          <FollowingLayer place={place} className="track-drop-overlay" aria-hidden="true">
            {tabOver.kind === 'tab' && rows[tabOver.track] ? (
              <div className="track-drop-highlight" style={{ top: `${rows[tabOver.track]!.top - RULER_PX}px`, height: `${rows[tabOver.track]!.height}px` }} />
            ) : tabOver.kind === 'empty' ? (
              <div className="track-drop-highlight empty" style={{ top: `${m.contentBottom - RULER_PX}px` }}>
                {EMPTY_DROP}
              </div>
            ) : null}
          </FollowingLayer>
        ) : null}
      </div>
    </>
  );
}
