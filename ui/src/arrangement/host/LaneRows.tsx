// The audio and MIDI rows over the tab editor: one group after each tab track (the tempo lane
// leading the first, the bus and master rows ending the last), each row with its clip lane.

import { TempoLane } from '../TempoLane';
import { ArrangementRow, BusRows, HEADER_PX } from '../rows';
import { AtScrollLeft } from '../scrollPlace';
import { RULER_PX } from './geometry';
import { LaneGroup } from './LaneGroup';
import type { TrackHostModel } from './useTrackHost';

export function LaneRows({ m }: { m: TrackHostModel }) {
  const { props, place, unit, allStrips, selected, handlers, over } = m;
  const song = m.song;
  const lastGroup = m.groups.length - 1;
  return (
    <div className="lane-rows-overlay" aria-label="Audio and MIDI tracks" tabIndex={-1} ref={m.overlay} onKeyDown={m.onRowsKey} onWheel={m.onWheel}>
      {m.groups.map((lanes, g) => {
        const buses = m.showBuses && g === lastGroup;
        const tempo = g === 0 && m.layout.tempoLane && !props.covers;
        if (lanes.length === 0 && !buses && !tempo) return null;
        const drawn = lanes.flatMap((lane) => {
          const strip = allStrips.find((s) => s.kind === lane.type && s.id === lane.id);
          return strip ? [{ lane, strip }] : [];
        });
        return (
          <LaneGroup
            key={g}
            after={g - 1}
            elRef={(el) => {
              m.groupEls.current[g] = el;
            }}
            top={m.groupTop(g) - RULER_PX}
            place={place}
            lanes={drawn}
            head={
              tempo ? (
                <AtScrollLeft place={place}>
                  {(left) => (
                    <TempoLane
                      song={song}
                      shell={props.shell}
                      disabled={props.client.changingDocument === true}
                      run={(op) => props.client.command(op)}
                      embedded={{ unit, scroll: left, origin: 14, gutter: HEADER_PX, headerOrigin: HEADER_PX }}
                    />
                  )}
                </AtScrollLeft>
              ) : null
            }
            lane={({ lane, strip }, index) => {
              const sessionTrack = allStrips.filter((s) => s.kind !== 'tab').indexOf(strip);
              return (
                <ArrangementRow
                  key={`${lane.type}:${lane.id}`}
                  {...m.shared}
                  strip={strip}
                  sessionTrack={sessionTrack}
                  windowIndex={index}
                  handle={m.handleFor(lane)}
                  selected={selected?.kind === lane.type && selected.id === lane.id}
                  onSelect={() => props.selectedLane.set({ kind: lane.type as 'audio' | 'midi', id: lane.id })}
                  drop={handlers({ kind: lane.type as 'audio' | 'midi', id: lane.id })}
                  dropping={over === `${lane.type}:${lane.id}`}
                />
              );
            }}
            foot={
              buses ? (
                <BusRows
                  mirror={props.mirrorState}
                  order={m.order}
                  sizes={props.sizes}
                  drop={(t) => handlers(t)}
                  dropping={over === 'master' ? 'master' : over?.startsWith('bus:') ? over : null}
                  auto={m.auto}
                  header={m.header}
                />
              ) : null
            }
          />
        );
      })}
    </div>
  );
}
