// The arrangement's rows: one per audio or MIDI track (header and clip lane, then take lanes),
// and the bus and master rows under the last tab track.

import type { DragEvent, PointerEvent as ReactPointerEvent, ReactNode } from 'react';
import type { AutoRow } from '../automation/lanes';
import type { Song } from '../document/types';
import { buses, routing, type Lane } from '../mirror/lanes';
import type { MirrorState } from '../mirror/mirror';
import type { ArrangementReply, ProjectAudioTrack, ProjectBus, ProjectMidiTrack } from '../generated/commands';
import type { MixContext, Strip } from '../mirror/strips';
import { clipBlocks } from './blocks';
import { ClipLane } from './ClipLane';
import { FoldButton, LaneHandle, LaneResize, type MenuItem } from './handles';
import { HeaderBlocks, HeaderButtons, HeaderTools, MasterGain, type DevicePlacing, type HeaderContext, type HeaderOptions } from './headers/TrackHeader';
import type { LaneSizes } from './laneSizes';
import type { OpsClient } from './ops';
import type { ArrangementState, ArrangementStore, ClipRef } from './store';
import { AtScrollLeft, type ScrollPlace } from './scrollPlace';
import { TakeLanes } from './TakeLanes';

export const HEADER_PX = 196;

export interface DropProps {
  onDragOver(e: DragEvent<HTMLElement>): void;
  onDragLeave(e: DragEvent<HTMLElement>): void;
  onDrop(e: DragEvent<HTMLElement>): void;
}

export interface RowShared {
  song: Song;
  client: OpsClient & { shell?: MixContext['shell'] | null };
  mix: MixContext;
  onError(text: string): void;
  zoom: number;
  /** The editor's scroll: the clip lanes follow it, drawn again on their own. */
  place: ScrollPlace;
  store: ArrangementStore;
  state: ArrangementState;
  sizes: LaneSizes;
  order: readonly Lane[];
  arrangement: ArrangementReply | null;
  strips: readonly Strip[];
  recording: boolean;
  toSession?(ref: ClipRef): void;
  /** Opens a clip (or, with none, the track) in the clip detail panel. */
  onOpenClip?(track: string, clip: string | null): void;
  /** Opens the track in the clip detail panel with one of its clip tools. */
  openTool?(kind: 'audio' | 'midi', track: string, tool: 'import' | 'bounce' | 'tab' | 'remove' | 'newClip'): void;
  /** The automation buttons of a row's header and its lanes under it. */
  auto?: RowAutomation;
  header: RowHeader;
}

/** What the header controls of every row share. */
export interface RowHeader {
  ctx: HeaderContext;
  options: HeaderOptions;
  placing: DevicePlacing;
  /** The master's automation mode, for its gain button. */
  masterMode(): string;
}

export interface RowAutomation {
  buttons(row: AutoRow): ReactNode;
  lanes(row: AutoRow): ReactNode;
}

export interface ArrangementRowProps extends RowShared {
  strip: Strip;
  /** This track's place among the session's tracks. */
  sessionTrack: number;
  handle: { index: number; count: number; move(to: number): void; grab(e: ReactPointerEvent<HTMLButtonElement>): void };
  selected: boolean;
  onSelect(): void;
  drop: DropProps;
  dropping: boolean;
  /** The row's place in its group, for drawing only the rows in view. */
  windowIndex?: number;
}

/** The track menu's items: each opens the track in the clip detail panel with that tool. */
function trackItems(kind: 'audio' | 'midi', track: string, openTool: RowShared['openTool']): MenuItem[] {
  if (!openTool) return [];
  const item = (label: string, tool: Parameters<NonNullable<RowShared['openTool']>>[2]): MenuItem => ({ label, run: () => openTool(kind, track, tool) });
  return kind === 'audio'
    ? [item('Import WAV…', 'import'), item('Bounce in place…', 'bounce'), item('Take to tab…', 'tab'), item('Remove track…', 'remove')]
    : [item('New MIDI clip', 'newClip'), item('Bounce in place…', 'bounce'), item('Remove track…', 'remove')];
}

export function ArrangementRow(props: ArrangementRowProps) {
  const { strip, song, sizes, state } = props;
  const kind = strip.kind === 'audio' ? 'audio' : 'midi';
  const tracks: ReadonlyArray<ProjectAudioTrack | ProjectMidiTrack> = (kind === 'audio' ? props.arrangement?.audioTracks : props.arrangement?.midiTracks) ?? [];
  const track = tracks.find((t) => t.id === strip.id) ?? null;
  const folded = sizes.folded(strip.id);
  const extra = sizes.extra(strip.id);
  const takes = track !== null && 'takes' in track ? (track.takes ?? []) : [];
  const showTakes = kind === 'audio' && !folded && takes.length > 0 && state.takes.includes(strip.id);
  const classes = ['arrange-row', kind, showTakes && 'with-lanes', props.selected && 'selected', props.dropping && 'drop-target', folded && 'folded'].filter(Boolean).join(' ');
  return (
    <div
      className={classes}
      data-track={strip.id}
      data-lane={`${kind}:${strip.id}`}
      data-window-item={props.windowIndex}
      data-help={kind === 'audio' ? 'audioLane' : 'midiLane'}
      style={{ ['--lane-colour' as string]: strip.color }}
      onPointerDown={(e) => {
        if (!(e.target as Element).closest('button, select, input, [role=menu], .lane-resize, .take-lanes')) props.onSelect();
      }}
      {...props.drop}
    >
      <div
        className="arrange-row-header"
        style={{ borderLeftColor: strip.color, paddingBottom: folded ? undefined : `${5 + extra}px` }}
        onDoubleClick={(e) => {
          if (!(e.target as Element).closest('button, select, input')) props.onOpenClip?.(strip.id, null);
        }}
      >
          <div className="arrange-row-top">
            <span className="arrange-row-kind">{kind === 'audio' ? 'AUDIO' : 'MIDI'}</span>
            {folded ? (
              <span className="arrange-row-name">{strip.name}</span>
            ) : (
              <LaneHandle name={strip.name} index={props.handle.index} count={props.handle.count} move={props.handle.move} grab={props.handle.grab} items={trackItems(kind, strip.id, props.openTool)} />
            )}
            <FoldButton name={strip.name} folded={folded} onToggle={() => sizes.set(strip.id, { folded: !folded })} />
          </div>
          {folded ? null : (
            <div className="arrange-row-name-line">
              <span className="arrange-row-name">{strip.name}</span>
              <HeaderTools strip={strip} ctx={props.header.ctx} placing={props.header.placing} />
            </div>
          )}
          <div className="arrange-row-controls">
            <HeaderButtons strip={strip} all={props.strips} ctx={props.header.ctx} placing={props.header.placing} />
            {props.auto && !folded ? props.auto.buttons({ id: strip.id, kind, name: strip.name, index: strip.index }) : null}
            {kind === 'audio' && !folded && takes.length > 0 ? (
              <button
                type="button"
                className="takes-toggle toggle"
                data-help="takeLanes"
                aria-pressed={state.takes.includes(strip.id)}
                aria-label={`${strip.name} take lanes`}
                title="Show each recording on its own lane: drag across one to comp it in"
                onClick={() => props.store.toggleTakes(strip.id)}
              >
                Takes
              </button>
            ) : null}
          </div>
          {folded ? null : <HeaderBlocks strip={strip} ctx={props.header.ctx} options={props.header.options} />}
        </div>
        <div className="clip-lane-host">
          <ClipLane
            song={song}
            kind={kind}
            track={strip.id}
            name={strip.name}
            colour={track?.color || undefined}
            client={props.client}
            onError={props.onError}
            zoom={props.zoom}
            place={props.place}
            folded={folded}
            blocks={clipBlocks(song, track, kind)}
            arrangement={props.arrangement}
            order={props.order}
            store={props.store}
            state={state}
            sessionTrack={props.sessionTrack}
            toSession={props.toSession}
            onOpenClip={(clip) => props.onOpenClip?.(strip.id, clip)}
          />
      </div>
      {folded ? null : <LaneResize id={strip.id} name={strip.name} sizes={sizes} />}
      {showTakes && track && 'takes' in track ? (
        <AtScrollLeft place={props.place}>
          {(left) => <TakeLanes song={song} track={track} client={props.client} onError={props.onError} zoom={props.zoom} scroll={left} store={props.store} state={state} />}
        </AtScrollLeft>
      ) : null}
      {props.auto && !folded ? props.auto.lanes({ id: strip.id, kind, name: strip.name, index: strip.index }) : null}
    </div>
  );
}

/** The buses that get rows: groups and other buses before returns, each in bus lane order. */
export function busRows(mirror: Pick<MirrorState, 'arrangement'>): ProjectBus[] {
  const list = buses(mirror);
  return [...list.filter((b) => b.kind !== 'return'), ...list.filter((b) => b.kind === 'return')];
}

/** The tracks whose output is a bus: tab lanes by id, audio and MIDI tracks by id. */
export function routedTo(mirror: Pick<MirrorState, 'arrangement'>, order: readonly Lane[], bus: string): string[] {
  return order.filter((l) => l.type !== 'bus' && routing(mirror, l.id).output === bus).map((l) => l.id);
}

export function BusRows(props: {
  mirror: Pick<MirrorState, 'arrangement'>;
  order: readonly Lane[];
  sizes: LaneSizes;
  drop(target: { kind: 'bus'; id: string } | { kind: 'master' }): DropProps;
  dropping: string | null;
  auto?: RowAutomation;
  header?: RowHeader;
}) {
  const { sizes } = props;
  const rows = [...busRows(props.mirror).map((b) => ({ id: b.id ?? '', name: b.name ?? '', kind: b.kind ?? '' })), { id: 'master', name: 'Master', kind: 'master' }];
  return (
    <div className="arrange-rows" aria-label="Buses and the master">
      {rows.map((row) => {
        const master = row.kind === 'master';
        const laneId = `bus:${row.id}`;
        const folded = sizes.folded(laneId);
        const extra = sizes.extra(laneId);
        const dropKey = master ? 'master' : laneId;
        return (
          <div
            key={laneId}
            className={`arrange-row bus-row ${master ? 'master' : 'bus'}${folded ? ' folded' : ''}${props.dropping === dropKey ? ' drop-target' : ''}`}
            data-bus={row.id}
            data-lane={master ? undefined : laneId}
            data-help={master ? 'masterLane' : 'busLane'}
            {...props.drop(master ? { kind: 'master' } : { kind: 'bus', id: row.id })}
          >
              <div className="arrange-row-header" style={extra > 0 ? { minHeight: `${66 + extra}px` } : undefined}>
                <span className="arrange-row-kind">{master ? 'MASTER' : row.kind === 'return' ? 'RETURN' : 'BUS'}</span>
                {row.kind === 'group' ? (
                  <FoldButton
                    group
                    name={row.name}
                    folded={folded}
                    onToggle={() => sizes.setMany([laneId, ...routedTo(props.mirror, props.order, row.id)], { folded: !folded })}
                  />
                ) : null}
                <span className="arrange-bus-name">{row.name}</span>
                {master && props.header && !folded ? <MasterGain ctx={props.header.ctx} mode={props.header.masterMode()} /> : null}
                {props.auto && !folded ? props.auto.buttons({ id: laneId, kind: master ? 'master' : 'bus', name: row.name, index: 0 }) : null}
              </div>
              <div className="arrange-row-body" />
            <LaneResize id={laneId} name={row.name} sizes={sizes} />
            {props.auto && !folded ? props.auto.lanes({ id: laneId, kind: master ? 'master' : 'bus', name: row.name, index: 0 }) : null}
          </div>
        );
      })}
    </div>
  );
}
