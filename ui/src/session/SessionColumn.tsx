// One track's column of the clip launcher: its title, the slots drawn (the rows in view), and
// under them the stop button and the column's mixer.

import { memo, useMemo, useRef, useSyncExternalStore, type ReactNode } from 'react';
import { MuteSolo, ArmButton, HeaderMixer, type HeaderContext } from '../arrangement/headers/controls';
import type { Song } from '../document/types';
import { stripColor, type Strip } from '../mirror/strips';
import { chainChoices, chainOf, MixStripTools, useStripDrop, type MixStrip, type StripContext } from '../mixer/stripTools';
import type { TransportStore } from '../transport/store';
import { columnTitle, liveOf, slotState, trackLiveKey, type SessionTrack } from './session';
import { SlotCell, type SlotProps } from './SlotCell';
import { sameData } from './steady';
import type { SectionBests, SlotActions } from './types';

export interface ColumnProps {
  transport: TransportStore;
  dragTrack: number;
  track: SessionTrack;
  index: number;
  /** How many scenes the session has. */
  scenes: number;
  quantise: string;
  rows: number;
  /** The rows drawn, [firstRow, pastRows); the others keep their room. */
  firstRow: number;
  pastRows: number;
  rowPitch: number;
  rowGap: number;
  strip: Strip | null;
  header: HeaderContext | null;
  tools: StripContext | null;
  mixer: boolean;
  all: readonly Strip[];
  choices: ReturnType<typeof chainChoices>;
  /** The chosen slot's row when it is in this column. */
  chosenRow: number | null;
  /** The row a drop would land in, in this column. */
  dropRow: number | null;
  carrying: string | null;
  launchKey: string;
  disabled: boolean;
  actions: SlotActions;
  /** A tab column's best play-along results per section name. */
  bests: SectionBests | null;
}

/** One track's column: drawn again when its props change or a snapshot moves its track's launcher state. */
export const SessionColumn = memo(function SessionColumn(p: ColumnProps) {
  const { track: t, transport } = p;
  useSyncExternalStore(
    (l) => transport.subscribe('position', l),
    () => trackLiveKey(liveOf(transport.position?.session, t.id)),
  );
  const live = liveOf(transport.position?.session, t.id);
  const name = columnTitle(t.name);
  const color = t.color || (p.strip ? p.strip.color : '') || (t.kind !== 'tab' ? stripColor(t.kind, t.id, p.index) : '');
  const mixStrip = useMemo<MixStrip | null>(() => (p.strip ? { kind: p.strip.kind, id: p.strip.id, name: p.strip.name, index: p.strip.index } : null), [p.strip]);
  const strips = p.tools;
  const dropper = useStripDrop(strips ?? NO_STRIPS, mixStrip ?? { kind: 'tab', id: '', name: '' }, strips && mixStrip ? chainOf(mixStrip) : null, null);
  const armed = p.strip?.armed === true;
  // A slot whose props are the same as in the column's last draw keeps its element, so a
  // snapshot that moves this track's playing row touches only the two slots concerned. What
  // every slot of the column shares is compared once.
  const shared = { trackId: t.id, kind: t.kind, name, index: p.index, transport, carrying: p.carrying, dragTrack: p.dragTrack, launchKey: p.launchKey, quantise: p.quantise, disabled: p.disabled, actions: p.actions, bests: p.bests };
  const drawn = useRef<{ shared: typeof shared | null; slots: ({ props: SlotProps; node: ReactNode } | undefined)[] }>({ shared: null, slots: [] });
  if (!drawn.current.shared || !sameData(drawn.current.shared, shared, false)) drawn.current = { shared, slots: [] };
  const kept = drawn.current.slots;
  const slots: ReactNode[] = [];
  const pastRows = Math.min(p.pastRows, p.rows);
  for (let row = p.firstRow; row < pastRows; row++) {
    const state = slotState(live, row);
    const slot = t.slots[row] ?? null;
    const pass = state.playing ? (live?.pass ?? 1) : 1;
    const chosen = p.chosenRow === row;
    const dropHere = p.dropRow === row;
    const recordable = armed && (t.kind === 'audio' || t.kind === 'midi') && row < p.scenes;
    const before = kept[row]?.props;
    if (
      before &&
      before.slot === slot &&
      before.playing === state.playing &&
      before.queued === state.queued &&
      before.recording === state.recording &&
      before.pass === pass &&
      before.chosen === chosen &&
      before.dropHere === dropHere &&
      before.recordable === recordable
    ) {
      slots.push(kept[row]!.node);
      continue;
    }
    const props: SlotProps = { ...shared, row, slot, playing: state.playing, queued: state.queued, recording: state.recording, pass, chosen, dropHere, recordable };
    const node = <SlotCell key={row} {...props} />;
    kept[row] = { props, node };
    slots.push(node);
  }
  // Rows scrolled out of the drawn part are let go.
  kept.length = pastRows;
  kept.fill(undefined, 0, Math.min(p.firstRow, pastRows));
  return (
    <div
      className={`session-column${dropper.over ? ' drop-target' : ''}`}
      role="row"
      data-track={t.id}
      data-kind={t.kind}
      style={{ ['--track' as string]: color || 'var(--muted)' } as React.CSSProperties}
      {...(strips && mixStrip ? dropper.handlers : {})}
    >
      <div className="session-title" title={t.name}>
        {name}
        {live?.offArrangement ? (
          <span className="session-off" title="Playing clips, not the Arrangement (Back to Arrangement brings it back)">
            {' '}
            ●
          </span>
        ) : null}
      </div>
      <div className="session-slots" style={p.firstRow > 0 || pastRows < p.rows ? { paddingTop: p.firstRow * p.rowPitch, paddingBottom: Math.max(0, (p.rows - pastRows) * p.rowPitch - (pastRows > p.firstRow ? 0 : p.rowGap)) } : undefined}>
        {slots}
      </div>
      <ColumnFoot trackId={t.id} name={name} index={p.index} strip={p.strip} mixStrip={mixStrip} header={p.header} tools={strips} all={p.all} choices={p.choices} mixer={p.mixer} disabled={p.disabled} actions={p.actions} />
    </div>
  );
});

interface FootProps {
  trackId: string;
  name: string;
  index: number;
  strip: Strip | null;
  mixStrip: MixStrip | null;
  header: HeaderContext | null;
  tools: StripContext | null;
  all: readonly Strip[];
  choices: ReturnType<typeof chainChoices>;
  mixer: boolean;
  disabled: boolean;
  actions: SlotActions;
}

const ColumnFoot = memo(function ColumnFoot(p: FootProps) {
  return (
    <div className="session-foot">
      <button type="button" className="session-stop" aria-label={`Stop ${p.name}`} title="Stop this track's clip (at the launch quantise)" onClick={() => p.actions.direct('stop_track', { track: p.trackId })}>
        ■
      </button>
      {p.header && p.strip ? (
        <div className="session-mixer" role="group" aria-label={`${p.name} mixer`}>
          {p.tools && p.mixStrip ? <MixStripTools ctx={p.tools} strip={p.mixStrip} chain={chainOf(p.mixStrip)} choices={p.choices} disabled={p.disabled} /> : null}
          {p.mixer ? <HeaderMixer strip={p.strip} ctx={p.header} /> : null}
          <div className="session-buttons">
            <MuteSolo strip={p.strip} all={p.all} ctx={p.header} />
            {p.strip.kind !== 'tab' ? <ArmButton strip={p.strip} ctx={p.header} /> : null}
          </div>
        </div>
      ) : null}
      <span className="session-number">{p.index + 1}</span>
    </div>
  );
});

// Columns without strip tools still call the drop hook (hooks run in a fixed order); this
// context takes nothing, as the document always counts as changing.
const EMPTY_STATE = { project: null, arrangement: null, armed: [], midi: null, generation: 0 };
const NO_STRIPS: StripContext = {
  song: { tracks: [] } as unknown as Song,
  shell: { command: (() => Promise.resolve(null)) as never },
  client: { changingDocument: true, command: (() => Promise.resolve(null)) as never },
  mirror: { snapshot: () => EMPTY_STATE, refreshAndAnnounce: () => Promise.resolve(EMPTY_STATE) },
  onError: () => {},
};
