// The Clip face of the detail pane: whatever was last opened for detail. An audio clip with its
// region in the recording and its gain and fades, a MIDI clip's header, a tab track as a clip
// with its own tab editor, or a session slot's settings; above each the clip tools and the
// toolbar that MIDI step entry renders into.

import { useState, useSyncExternalStore, type ReactNode } from 'react';
import type { ArrangementReply } from '../generated/commands';
import type { Song } from '../document/types';
import type { ArrangementStore } from '../arrangement/store';
import type { SelectedLaneStore } from '../practice/actions';
import type { Layout } from '../settings/layout';
import type { Shell } from '../shell/client';
import { barAt } from '../tab/geometry';
import type { TransportStore } from '../transport/store';
import type { Section } from '../transport/controls';
import { AudioClipEditor, GainFadesForm, type Runner } from './AudioClip';
import { ClipTools, type ToolsClient } from './ClipTools';
import { audioHeader, chooseView, midiHeader, tabClipHeader } from './model';
import { SlotClipForm } from './SlotClipForm';
import type { ClipTargetStore, ClipTool } from './target';
import { MidiClipView, TAB_CLIP_LABELS, TabClipView, midiViewLabels } from './NoteViews';

export interface ClipDetailProps {
  song: Song;
  shell: Pick<Shell, 'command' | 'on' | 'openDialog'>;
  client: ToolsClient & { readonly document: { status: unknown } | null };
  /** The tab cursor's track. */
  tabTrack: number;
  sections: readonly Section[];
  disabled: boolean;
  /** Runs a change through the document client; it ends once the window store's reads after it are in. */
  run: Runner;
  selectTabTrack(index: number): void;
  focusTabEditor(): void;
  layout: { change(patch: Partial<Layout>): void };
  playhead: number | null;
  arrangement: ArrangementReply | null;
  store: ArrangementStore;
  target: ClipTargetStore;
  lane: SelectedLaneStore;
  /** The tab editor of one track, for the tab clip view. */
  tabEditor(index: number): ReactNode;
  /** Receives the toolbar's step slot element (null when there is none). */
  stepSlot?(element: HTMLElement | null): void;
  extras?: ReactNode;
}

function ViewSwitch(props: { labels: readonly string[]; current: number; choose(i: number): void }) {
  return (
    <div className="clip-view-switch" role="group" aria-label="View">
      {props.labels.map((label, i) => (
        <button key={label} type="button" aria-pressed={i === props.current} onClick={() => props.choose(i)}>
          {label}
        </button>
      ))}
    </div>
  );
}

export function ClipDetail(props: ClipDetailProps) {
  const { song, target: targetStore, lane: laneStore } = props;
  const target = useSyncExternalStore(
    (l) => targetStore.subscribe(l),
    () => targetStore.snapshot(),
  );
  const lane = useSyncExternalStore(
    (l) => laneStore.subscribe(l),
    () => laneStore.get(),
  );
  const view2 = chooseView(target, lane, props.arrangement, song, props.tabTrack);
  // The chosen view belongs to the clip it was chosen on: another clip or track starts on its first view.
  const viewKey = view2.kind === 'tab' ? `tab:${view2.index}` : view2.kind === 'slot' ? 'slot' : `${view2.kind}:${view2.track.id ?? ''}:${view2.clip?.id ?? ''}`;
  const [chosenView, setChosenView] = useState({ key: '', view: 0 });
  const view = chosenView.key === viewKey ? chosenView.view : 0;
  const setView = (i: number) => setChosenView({ key: viewKey, view: i });
  const toolbar = (withSlot: boolean) =>
    withSlot || props.extras ? (
      <div className="clip-toolbar">
        {withSlot ? <div className="clip-step-slot" ref={(el) => props.stepSlot?.(el)} /> : null}
        {props.extras}
      </div>
    ) : null;
  const done = () => {
    targetStore.clear();
    laneStore.set(null);
  };
  const tools = (kind: 'audio' | 'midi' | 'tab', track: string, clip: string | null, tool: ClipTool, key: string, tabIndex?: number) => (
    <ClipTools
      key={key}
      song={song}
      shell={props.shell}
      client={props.client}
      kind={kind}
      track={track}
      tabIndex={tabIndex}
      clip={clip}
      tool={tool}
      playhead={props.playhead}
      store={props.store}
      done={done}
    />
  );

  if (view2.kind === 'slot') {
    return (
      <section className="clip-detail slot-detail" aria-label="Session slot">
        <SlotClipForm key={`${view2.track}:${view2.row}`} client={props.client} track={view2.track} row={view2.row} />
      </section>
    );
  }

  if (view2.kind === 'midi') {
    const { track, clip } = view2;
    const id = track.id ?? '';
    return (
      <section className="clip-detail" aria-label="MIDI clip" data-help="clipView">
        <div className="clip-detail-head">
          <strong>{track.name ?? ''}</strong>
          <span>{midiHeader(clip)}</span>
        </div>
        {toolbar(true)}
        {tools('midi', id, clip ? (clip.id ?? '') : null, view2.tool, `midi:${id}:${view2.seq}`)}
        {clip ? (
          <>
            <ViewSwitch labels={midiViewLabels(track.drums === true)} current={view} choose={setView} />
            <MidiClipView
              view={midiViewLabels(track.drums === true)[view] ?? ''}
              song={song}
              track={track}
              clip={clip}
              arrangement={props.arrangement}
              sections={props.sections}
              disabled={props.disabled}
              run={props.run}
              shell={props.shell}
            />
          </>
        ) : null}
      </section>
    );
  }

  if (view2.kind === 'audio') {
    const { track, clip } = view2;
    const id = track.id ?? '';
    const take = clip ? ((track.takes ?? []).find((t) => t.id === clip.take) ?? null) : null;
    return (
      <section className="clip-detail" aria-label="Audio clip" data-help="clipView">
        <div className="clip-detail-head">
          <strong>{track.name ?? ''}</strong>
          <span>{audioHeader(clip)}</span>
        </div>
        {toolbar(false)}
        {tools('audio', id, clip ? (clip.id ?? '') : null, view2.tool, `audio:${id}:${view2.seq}`)}
        {clip ? (
          <div className="clip-detail-body" key={clip.id ?? ''}>
            <AudioClipEditor shell={props.shell} track={id} clip={clip} take={take} disabled={props.disabled} run={props.run} />
            <GainFadesForm track={id} clip={clip} disabled={props.disabled} run={props.run} cancel={() => props.layout.change({ detailTab: 'devices' })} />
          </div>
        ) : null}
      </section>
    );
  }

  if (view2.kind !== 'tab') return null;
  const index = view2.index;
  const tabTrack = song.tracks[index];
  if (!tabTrack) return <p className="muted pane-empty">Open a song to get started.</p>;
  const head = tabClipHeader(song, index);
  const total = Math.max(1, song.length);
  const tabId = tabTrack.id === undefined || tabTrack.id === null ? '' : String(tabTrack.id);
  return (
    <section className="clip-detail tab-clip" aria-label="Tab clip" data-help="clipView">
      <div className="clip-detail-head">
        <strong>{head.title}</strong>
        <span>{head.summary}</span>
      </div>
      {toolbar(true)}
      {props.sections.length > 0 ? (
        <div className="clip-sections" role="list" aria-label="Sections">
          {props.sections.map((s, i) => (
            <span
              key={`${s.name}:${s.from}`}
              role="listitem"
              className="clip-section"
              data-colour={i % 8}
              style={{ flexGrow: Math.max(1, s.to - s.from) / total }}
              title={`${s.name}: bars ${barAt(song.bars, s.from) + 1}–${barAt(song.bars, Math.max(s.from, s.to - 1)) + 1}`}
            >
              {s.name}
            </span>
          ))}
        </div>
      ) : null}
      <ViewSwitch labels={TAB_CLIP_LABELS} current={view} choose={setView} />
      {view === 1 ? (
        <TabClipView song={song} track={index} disabled={props.disabled} run={props.run} />
      ) : (
        <div className="tab-clip-editor" data-help="tabClipEditor">
          {props.tabEditor(index)}
        </div>
      )}
      <div className="clip-detail-actions">
        <button
          type="button"
          data-help="tabEditorMax"
          onClick={() => {
            props.selectTabTrack(index);
            props.layout.change({ tabEditor: true, view: 'arrangement', detail: false });
            props.focusTabEditor();
          }}
        >
          Edit full size (View › Tab Editor)
        </button>
        <button
          type="button"
          onClick={() => {
            props.selectTabTrack(index);
            props.focusTabEditor();
          }}
        >
          Go to the track
        </button>
      </div>
      {tabId ? tools('tab', tabId, null, '', `tab:${tabId}`, index) : null}
    </section>
  );
}

/**
 * The panel following the transport's position for its playhead: only a MIDI clip's tools use
 * it, so other views do not render again with every transport report.
 */
export function LiveClipDetail(props: Omit<ClipDetailProps, 'playhead'> & { transport: TransportStore }) {
  const { transport, ...rest } = props;
  const target = useSyncExternalStore(
    (l) => props.target.subscribe(l),
    () => props.target.snapshot(),
  );
  const lane = useSyncExternalStore(
    (l) => props.lane.subscribe(l),
    () => props.lane.get(),
  );
  const midi = chooseView(target, lane, props.arrangement, props.song, props.tabTrack).kind === 'midi';
  const playhead = useSyncExternalStore(
    (l) => transport.subscribe('position', l),
    () => (midi ? (transport.position?.seconds ?? null) : null),
  );
  return <ClipDetail {...rest} playhead={playhead} />;
}
