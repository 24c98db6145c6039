// The arrangement around the tab editor. The tab editor draws the tablature tracks; the host lays
// over it a header block beside every tab track and, between the tab tracks, the rows of the
// audio and MIDI tracks the lane order places after them, then the bus and master rows. It
// measures those rows and hands their heights to the tab layout, which leaves exactly that much
// room, so both scroll as one. It also moves, folds and resizes lanes and takes browser drops.
//
// The controller (host/useTrackHost) holds what the host reads and does; the views in host/ draw.

import { useMemo } from 'react';
import { HostOverlays } from './host/HostOverlays';
import type { TrackHostProps } from './host/props';
import { useTrackHost } from './host/useTrackHost';

export { EMPTY_DROP } from './host/HostOverlays';
export { gapList, RULER_PX, sameInputs, type HostInputs } from './host/geometry';
export type { TrackHostProps } from './host/props';

export function TrackHost(props: TrackHostProps) {
  const m = useTrackHost(props);
  const { tabOver, setTabOver, tabTargetAt, handlers } = m;
  const { rows, editor, store, sizes, mirrorState, automation } = props;

  // The locators and the rows' overlays, made again only when what they show changes: not when
  // the window renders for the cursor or the playhead, which none of them shows.
  const overlays = useMemo(
    () => <HostOverlays m={m} />,
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [m.song, rows, m.windowTop, m.viewHeight, m.sizesVersion, m.order, m.allStrips, m.groups, m.showBuses, m.layout, m.headerCtx, m.selected, m.over, tabOver, m.notice, m.reorder, m.state, mirrorState, m.recording, props.covers, props.zoom, props.sections, props.client, props.client.changingDocument, props.shell, props.mirror, props.selectedLane, props.layoutStore, store, sizes, editor, automation?.view, automation?.recorder, props.openDetail === undefined],
  );

  return (
    <div
      className="track-host"
      ref={m.host}
      onDragOver={(e) => {
        const t = tabTargetAt(e.clientY);
        if (!t) return;
        handlers(t).onDragOver(e);
        if (tabOver?.kind !== t.kind || (t.kind === 'tab' && tabOver.kind === 'tab' && tabOver.track !== t.track)) setTabOver(t);
      }}
      onDragLeave={() => setTabOver(null)}
      onDrop={(e) => {
        const t = tabTargetAt(e.clientY);
        setTabOver(null);
        if (t) handlers(t).onDrop(e);
      }}
    >
      <div className="track-host-tab">{props.children}</div>

      {overlays}
    </div>
  );
}
