// What every audio, MIDI, bus and tab row of the track host shares: its header controls' context,
// the automation buttons and lanes, where a device from a header goes, and the clip lanes' inputs.

import { useMemo, type RefObject } from 'react';
import { AutoButtons, AutoLanes, type AutomationContext } from '../../automation/AutomationLanes';
import { automationCaches } from '../../automation/caches';
import { MASTER_ROW } from '../../automation/targets';
import { slotDrags } from '../../browser/drag';
import type { WindowStore } from '../../document/store';
import type { Song } from '../../document/types';
import type { Lane } from '../../mirror/lanes';
import { projectTracks, type MixContext, type Strip } from '../../mirror/strips';
import type { Layout } from '../../settings/layout';
import { dropTargetOf } from '../dropTarget';
import type { HeaderContext } from '../headers/controls';
import { deviceCaches, type DevicePlacing } from '../headers/TrackHeader';
import type { RowAutomation, RowHeader } from '../rows';
import type { ScrollPlace } from '../scrollPlace';
import type { ArrangementState, ClipRef } from '../store';
import type { TrackHostProps } from './props';

export function useRowContext(o: {
  props: TrackHostProps;
  /** The song as the host draws it. */
  song: Song;
  live: RefObject<TrackHostProps>;
  windowStore: WindowStore;
  onError(text: string): void;
  place: ScrollPlace;
  order: readonly Lane[];
  allStrips: readonly Strip[];
  state: ArrangementState;
  recording: boolean;
  layout: Layout;
  mix: MixContext;
  lastTabId: string | null;
}) {
  const { props, live, onError, place, order, allStrips, mix, recording, lastTabId } = o;
  const { mirrorState, store, sizes } = props;
  const song = o.song;
  const arrangement = mirrorState.arrangement;

  const toSession = (ref: ClipRef) => {
    const index = allStrips.filter((s) => s.kind !== 'tab').findIndex((s) => s.kind === ref.kind && s.id === ref.track);
    slotDrags.set({ from: 'arrangement', track: Math.max(0, index), clip: { from: 'arrangement', ...ref } });
    props.layoutStore.change({ view: 'session', tabEditor: false });
  };
  // The clip detail panel shows the chosen clip: open it on the Clip tab.
  const onOpenClip = (track: string, clip: string | null) => {
    const kind = order.find((l) => l.id === track)?.type;
    if (clip && (kind === 'audio' || kind === 'midi')) store.update({ selection: [{ kind, track, clip }] });
    const open = live.current.openDetail;
    if (open && (kind === 'audio' || kind === 'midi')) open(kind, track, clip);
    else props.layoutStore.change({ detail: true, detailTab: 'clip' });
  };
  const automation = props.automation;
  const autoCtx: AutomationContext | null = automation
    ? {
        song,
        mirrorState,
        client: props.client,
        shell: props.shell,
        view: automation.view,
        recorder: automation.recorder,
        caches: automationCaches(props.shell, o.windowStore),
        zoom: props.zoom,
        // Each row's open lanes of points take the editor's left edge as it moves (place below).
        scroll: 0,
        onError,
      }
    : null;
  const auto: RowAutomation | undefined = autoCtx
    ? {
        buttons: (row) => <AutoButtons row={row} view={autoCtx.view} recorder={autoCtx.recorder} />,
        lanes: (row) => <AutoLanes row={row} ctx={autoCtx} place={place} />,
      }
    : undefined;
  const openTool = props.openDetail ? (kind: 'audio' | 'midi', track: string, tool: 'import' | 'bounce' | 'tab' | 'remove' | 'newClip') => live.current.openDetail?.(kind, track, null, tool) : undefined;
  // The same context while what it holds is the same, so that the rows' header controls are not
  // drawn again with every render of the window (the cursor moving on, for one).
  const recorder = automation?.recorder ?? null;
  const transport = props.transport ?? null;
  const headerCtx: HeaderContext = useMemo(
    () => ({ song, mirrorState, mix, devices: deviceCaches(props.shell), onError, recorder, transport, recording }),
    [song, mirrorState, mix, props.shell, onError, recorder, transport, recording],
  );
  const placing: DevicePlacing = {
    shell: props.shell,
    client: props.client,
    target: (strip) =>
      dropTargetOf(
        strip.kind === 'tab' ? { kind: 'tab', track: strip.index } : { kind: strip.kind, id: strip.id },
        props.mirror.snapshot().arrangement,
        lastTabId,
        strip.kind === 'tab' ? (projectTracks(song, props.mirror.snapshot().project)?.[strip.index] ?? null) : null,
      ),
    placed: (strip) => {
      if (strip.kind !== 'tab') props.selectedLane.set({ kind: strip.kind, id: strip.id });
    },
  };
  const layout = o.layout;
  const header: RowHeader = { ctx: headerCtx, options: { io: layout.io, sends: layout.sends, mixer: layout.mixer }, placing, masterMode: () => automation?.view.mode(MASTER_ROW) ?? 'read' };
  const shared = { song, client: props.client, mix, onOpenClip, openTool, onError, zoom: props.zoom, place, store, state: o.state, sizes, order, arrangement, strips: allStrips, recording, toSession, auto, header };
  return { auto, headerCtx, placing, header, shared };
}
