// The studio window's mixer, routing and session places, built from the window's stores: the
// header-control and strip-tool contexts they share, and the three views with their props.

import type { ReactNode } from 'react';
import type { HeaderContext } from '../arrangement/headers/controls';
import { deviceCaches } from '../arrangement/headers/TrackHeader';
import type { ArrangementStore } from '../arrangement/store';
import type { FaderRecorder } from '../automation/fader';
import type { ClipTargetStore } from '../clips/target';
import type { DocumentClient } from '../document/client';
import type { Song } from '../document/types';
import type { KeyStore } from '../keys/store';
import type { ArrangementMirror, MirrorState } from '../mirror/mirror';
import type { SelectedLaneStore } from '../practice/actions';
import { SessionView } from '../session/SessionView';
import type { Shell } from '../shell/client';
import type { TransportStore } from '../transport/store';
import { MixerView, type PaneRun } from '../mixer/MixerView';
import { RoutingView } from '../mixer/RoutingView';
import { stripDrags, type StripContext } from '../mixer/stripTools';

export interface StudioStores {
  song: Song;
  shell: Shell;
  client: DocumentClient;
  mirror: ArrangementMirror;
  mirrorState: MirrorState;
  transport: TransportStore;
  recorder: FaderRecorder | null;
  keys?: KeyStore;
  selectedLane: SelectedLaneStore;
  onError(text: string): void;
  /** Makes a tab track the current one. */
  selectTrack(index: number): void;
  currentTrack: number;
  /** The chain view of an arrangement row (a bus's under the mixer's bus strips). */
  chainView?(lane: { kind: 'audio' | 'midi' | 'bus'; id: string }, pane: { run: PaneRun; busy: boolean }): ReactNode;
}

export function headerContext(s: StudioStores): HeaderContext {
  return {
    song: s.song,
    mirrorState: s.mirrorState,
    mix: { shell: s.shell, client: s.client, mirror: s.mirror },
    devices: deviceCaches(s.shell),
    onError: s.onError,
    recorder: s.recorder,
    transport: s.transport,
    recording: s.transport.position?.recording === true,
    disabled: s.client.changingDocument,
  };
}

export function stripContext(s: StudioStores): StripContext {
  return {
    song: s.song,
    shell: s.shell,
    client: s.client,
    mirror: s.mirror,
    onError: s.onError,
    selectLane: (strip) => {
      if (strip.kind === 'audio' || strip.kind === 'midi' || strip.kind === 'bus') s.selectedLane.set({ kind: strip.kind, id: strip.id });
    },
    drags: stripDrags,
  };
}

export function mixerFace(s: StudioStores, pane: { run: PaneRun; busy: boolean }): ReactNode {
  return (
    <MixerView
      song={s.song}
      shell={s.shell}
      client={s.client}
      mirror={s.mirror}
      mirrorState={s.mirrorState}
      run={pane.run}
      busy={pane.busy}
      onError={s.onError}
      transport={s.transport}
      recorder={s.recorder}
      currentTrack={s.currentTrack}
      selectTrack={s.selectTrack}
      selectLane={(kind, id) => s.selectedLane.set({ kind, id })}
      keys={s.keys}
      header={headerContext(s)}
      tools={stripContext(s)}
      busChain={s.chainView ? (bus, run, busy) => s.chainView!({ kind: 'bus', id: bus }, { run, busy }) : undefined}
    />
  );
}

export function routingFace(s: StudioStores, pane: { run: PaneRun; busy: boolean }): ReactNode {
  return <RoutingView song={s.song} shell={s.shell} client={s.client} mirror={s.mirror} mirrorState={s.mirrorState} run={pane.run} busy={pane.busy} onError={s.onError} keys={s.keys} />;
}

export function sessionPlace(s: StudioStores, extra: { target: ClipTargetStore; store: ArrangementStore; options: { io: boolean; sends: boolean; mixer: boolean }; masterMode(): string }): ReactNode {
  return (
    <SessionView
      song={s.song}
      shell={s.shell}
      client={s.client}
      transport={s.transport}
      onError={s.onError}
      selectTabTrack={s.selectTrack}
      header={headerContext(s)}
      strip={stripContext(s)}
      keys={s.keys}
      selectedLane={s.selectedLane}
      target={extra.target}
      store={extra.store}
      options={extra.options}
      masterMode={extra.masterMode}
    />
  );
}
