// The studio window's mixer, routing and session places, built from the window's stores: the
// header-control and strip-tool contexts they share, and the three views with their props.

import { useMemo, type ReactNode } from 'react';
import type { SongSection } from '../arrangement/SectionStrip';
import { MASTER_ROW } from '../automation/targets';
import { showBrowserCategory } from '../browser/SoundBrowser';
import { LiveClipDetail } from '../clips/ClipDetail';
import { ChainView } from '../devices/ChainView';
import { DevicesView } from '../devices/DevicesView';
import { TabEditorHost } from './TabEditorHost';
import type { StudioWindow } from './menus/window';
import { selectedLane } from './root/useWindowObjects';
import type { StudioLayoutProps } from './StudioLayout';
import { runUntilSettled } from './studioLayout';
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

/** The faces of the studio layout's panes and the session place, from the window's state. */
export function useFaces(w: StudioWindow, extra: { keysVersion: number; sections: SongSection[]; setStepSlot(slot: HTMLElement | null): void }) {
  const { objects, song, cursorState, layout, keys, setError, editor } = w;
  const { shell, client, store, mirror, mirrorState, transport, autoRecorder, automation, cursors, input, clipTarget, arrangementStore, layoutStore, tabView } = objects;
  const { keysVersion, sections, setStepSlot } = extra;
  const { zoom, follow, highlight } = w.view;
  const flags = { follow, highlight };
  const setZoom = (z: number) => tabView.setZoom(z);
  // What the mixer, routing and session places are built from.
  // The chain view of an arrangement row: in the devices face, and under a bus strip of the mixer.
  const chainView = (lane: { kind: 'audio' | 'midi' | 'bus'; id: string }, pane: { run: PaneRun; busy: boolean }, heading = true) => (
    <ChainView
      key={`${lane.kind}:${lane.id}`}
      shell={shell}
      client={client}
      kind={lane.kind}
      id={lane.id}
      arrangement={mirrorState.arrangement}
      song={song}
      run={pane.run}
      busy={pane.busy}
      position={() => transport.position}
      subscribePosition={(l) => transport.subscribe('position', l)}
      recorder={autoRecorder}
      openAutomation={(row) => automation.setRow(row, { open: true })}
      heading={heading}
    />
  );
  const stores: StudioStores | null = song
    ? {
        song,
        shell,
        client,
        mirror,
        mirrorState,
        transport,
        recorder: autoRecorder,
        keys,
        selectedLane,
        onError: (t) => setError(t),
        selectTrack: (index) => {
          selectedLane.set(null);
          if (cursors.state.cursor.track !== index) input.moveTo({ track: index, s: 0, g: 0 }, false);
        },
        currentTrack: cursorState.cursor.track,
        chainView: (lane, pane) => chainView(lane, pane),
      }
    : null;

  // The session place is made again only when what it is made from changes: the window renders
  // again whenever the cursor moves, which it does several times a second while it follows the
  // playhead, and drawing the session grid again each time would cost a frame's worth of work.
  const changingDocument = client.changingDocument;
  const recording = transport.position?.recording === true;
  const status = client.document?.status ?? null;
  const sessionShown = useMemo(
    () =>
      layout.view === 'session' && stores
        ? sessionPlace(stores, {
            target: clipTarget,
            store: arrangementStore,
            options: { io: layout.io, sends: layout.sends, mixer: layout.mixer },
            masterMode: () => automation.mode(MASTER_ROW),
          })
        : null,
    // `stores` is made anew on every render; these are what it holds that can change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [layout.view, layout.io, layout.sends, layout.mixer, song, mirrorState, keys, keysVersion, status, changingDocument, recording, shell, client, mirror, transport, autoRecorder, clipTarget, arrangementStore, automation],
  );

  const devicesFace: StudioLayoutProps['devicesFace'] =
    song
      ? (pane) => (
          <DevicesView
            shell={shell}
            client={client}
            song={song}
            track={cursorState.cursor.track}
            trackSettings={pane.trackSettings}
            arrangement={mirrorState.arrangement}
            run={pane.run}
            busy={pane.busy}
            showError={(t) => setError(t)}
            selectedLane={selectedLane}
            position={() => transport.position}
            subscribePosition={(l) => transport.subscribe('position', l)}
            recorder={autoRecorder}
            openAutomation={(row) => automation.setRow(row, { open: true })}
            openEffects={() => {
              layoutStore.change({ browser: true });
              showBrowserCategory('Audio Effects');
            }}
            chainView={(lane) => chainView(lane, pane, false)}
          />
        )
      : undefined;
  const mixerPane: StudioLayoutProps['mixerFace'] = stores ? (pane) => mixerFace(stores, pane) : undefined;
  const routingPane: StudioLayoutProps['routingFace'] = stores ? (pane) => routingFace(stores, pane) : undefined;
  const clipFace: StudioLayoutProps['clipFace'] =
    song
      ? (pane) => (
          <LiveClipDetail
            song={song}
            shell={shell}
            client={client}
            tabTrack={cursorState.cursor.track}
            sections={sections}
            disabled={pane.disabled}
            run={runUntilSettled(pane.run, () => store.settled())}
            selectTabTrack={(index) => {
              selectedLane.set(null);
              const cursor = cursors.state.cursor;
              if (cursor.track !== index) input.moveTo({ track: index, s: 0, g: 0 }, false);
            }}
            focusTabEditor={() => requestAnimationFrame(() => editor.current?.focus())}
            layout={layoutStore}
            transport={transport}
            arrangement={mirrorState.arrangement}
            store={arrangementStore}
            target={clipTarget}
            lane={selectedLane}
            stepSlot={setStepSlot}
            tabEditor={(index) => (
              <TabEditorHost
                transport={transport}
                cursorState={cursorState}
                input={input}
                song={song}
                zoom={zoom}
                follow={flags.follow}
                highlight={flags.highlight}
                arrangement={mirrorState.arrangement}
                clipTrack={index}
                onZoom={setZoom}
              />
            )}
          />
        )
      : undefined;

  return { sessionShown, devicesFace, mixerFace: mixerPane, routingFace: routingPane, clipFace };
}
