// One slot of the clip launcher: its state, clip name, practice badge, best result and
// progress, the launch, record or stop button, and the drags and drops it takes.

import { memo, useEffect, useRef } from 'react';
import { DRAG, slotDrags } from '../browser/drag';
import { bestBadge, type Best } from '../practice/playAlong';
import type { TransportStore } from '../transport/store';
import { badgeText, launchTitle, liveOf, practiceTexts, releases, slotLabel, type SessionSlot, type SessionTrack } from './session';
import { readPath, readSlotPayload } from './drops';
import type { SectionBests, SlotActions } from './types';

/** A playing slot's progress bar, written straight from each snapshot. */
function SlotProgress(props: { transport: TransportStore; track: string }) {
  const el = useRef<HTMLSpanElement | null>(null);
  useEffect(() => {
    const bar = el.current;
    if (!bar) return;
    let last = -1;
    const show = () => {
      const v = Math.round((liveOf(props.transport.position?.session, props.track)?.progress ?? 0) * 100);
      if (v === last) return;
      last = v;
      bar.style.width = `${v}%`;
    };
    show();
    return props.transport.subscribe('position', show);
  }, [props.transport, props.track]);
  return <span className="slot-progress" ref={el} />;
}

export interface SlotProps {
  trackId: string;
  kind: SessionTrack['kind'];
  name: string;
  index: number;
  row: number;
  slot: SessionSlot | null;
  playing: boolean;
  queued: boolean;
  recording: boolean;
  pass: number;
  transport: TransportStore;
  chosen: boolean;
  dropHere: boolean;
  carrying: string | null;
  recordable: boolean;
  /** The track's number in slot drags. */
  dragTrack: number;
  launchKey: string;
  quantise: string;
  disabled: boolean;
  actions: SlotActions;
  bests: SectionBests | null;
}

export const SlotCell = memo(function SlotCell(p: SlotProps) {
  const { trackId, kind, slot, row, name, actions: a } = p;
  const state = { playing: p.playing, queued: p.queued, recording: p.recording };
  const classes = ['session-slot', slot ? 'filled' : '', p.playing ? 'playing' : '', p.queued ? 'queued' : '', p.recording ? 'recording' : '', p.chosen ? 'chosen' : '', p.dropHere ? 'drop-target' : ''].filter(Boolean).join(' ');
  const empty = !slot;
  const practice = slot ? practiceTexts(slot) : null;
  const badge = slot ? badgeText(slot, p.playing, p.pass) : null;
  const best = slot && slot.kind === 'section' ? (p.bests?.scores.get(slot.name) ?? null) : null;
  return (
    <div
      className={classes}
      role="gridcell"
      aria-label={slotLabel(name, row, slot, state)}
      data-row={row}
      style={slot?.color ? ({ ['--clip' as string]: slot.color } as React.CSSProperties) : undefined}
      draggable={!!slot?.id && !p.disabled}
      onClick={(e) => {
        if ((e.target as Element).closest('button')) return;
        a.choose(p.index, row);
      }}
      onDoubleClick={(e) => {
        if ((e.target as Element).closest('button') || !empty || kind !== 'audio') return;
        a.importAt(p.index, row);
      }}
      onDragStart={(e) => {
        if (!slot?.id) return;
        // The arrangement's lanes know a session track by its place among the audio and MIDI strips.
        e.dataTransfer.setData(DRAG.slot, JSON.stringify({ track: p.dragTrack, row, trackId: trackId }));
        e.dataTransfer.effectAllowed = 'copyMove';
        a.dragged.current = { track: trackId, row };
        slotDrags.set({ from: 'session', track: p.dragTrack, row });
      }}
      onDragEnd={() => {
        a.dragged.current = null;
        slotDrags.set(null);
        a.setDrop(null);
      }}
      onDragOver={(e) => {
        if (!empty || p.disabled) return;
        const types = Array.from(e.dataTransfer.types);
        const sample = types.includes(DRAG.sample) && kind === 'audio';
        const moving = types.includes(DRAG.slot);
        if (!sample && !moving) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = sample ? 'copy' : 'move';
        if (!p.dropHere) a.setDrop({ track: p.index, row });
      }}
      onDragLeave={() => {
        if (p.dropHere) a.setDrop(null);
      }}
      onDrop={(e) => {
        if (!empty || p.disabled) return;
        const types = Array.from(e.dataTransfer.types);
        if (types.includes(DRAG.sample) && kind === 'audio') {
          e.preventDefault();
          a.setDrop(null);
          const path = readPath(e);
          if (path) a.importAt(p.index, row, path);
          return;
        }
        if (types.includes(DRAG.slot)) {
          e.preventDefault();
          a.setDrop(null);
          const from = readSlotPayload(e) ?? a.dragged.current;
          a.dragged.current = null;
          slotDrags.set(null);
          if (from) a.move(p.index, from, row);
        }
      }}
      onPointerEnter={() => {
        if (p.carrying === null) return;
        a.setDrop(p.carrying === trackId && empty ? { track: p.index, row } : null);
      }}
      onPointerUp={() => {
        if (p.carrying !== null) a.carryRelease(p.index, row);
      }}
    >
      {slot ? (
        <button
          type="button"
          className="slot-launch"
          aria-label={`Launch ${name} ${slot.name}`}
          title={launchTitle(slot, p.quantise, p.launchKey)}
          onPointerDown={(e) => {
            if (e.button === 0) a.launch(trackId, row, true);
          }}
          onPointerUp={(e) => {
            if (e.button === 0 && releases(slot)) a.launch(trackId, row, false);
          }}
          onKeyDown={(e) => {
            if ((e.key === 'Enter' || e.key === ' ') && !e.repeat) {
              e.preventDefault();
              a.launch(trackId, row, true);
            }
          }}
          onKeyUp={(e) => {
            if ((e.key === 'Enter' || e.key === ' ') && releases(slot)) a.launch(trackId, row, false);
          }}
        >
          ▶
        </button>
      ) : p.recordable ? (
        <button type="button" className="slot-record" aria-label={`Record into ${name} slot ${row + 1}`} title="Record into this slot from the next launch step" onClick={() => a.direct('record_slot', { track: trackId, row })}>
          ●
        </button>
      ) : (
        <button
          type="button"
          className="slot-stop"
          aria-label={`Stop ${name} (slot ${row + 1})`}
          title={kind === 'audio' ? 'Stops the track. Double-click the slot to import a WAV into it.' : 'Stops the track'}
          onClick={() => a.direct('launch_clip', { track: trackId, row, down: true })}
        >
          ■
        </button>
      )}
      {slot ? <span className="slot-name">{slot.name}</span> : null}
      {best && p.bests ? <SlotBest best={best} section={slot!.name} track={p.bests.track} /> : null}
      {slot && badge ? (
        <span className="slot-badge" title={practice?.long ?? badge} aria-label={`Practice: ${practice?.long ?? badge}`}>
          {badge}
        </span>
      ) : null}
      {slot && p.playing ? <SlotProgress transport={p.transport} track={trackId} /> : null}
    </div>
  );
});

/** A section slot's best play-along result: its stars and rank, the whole result in its title. */
function SlotBest(p: { best: Best; section: string; track: string }) {
  const badge = bestBadge(p.best, p.section, p.track);
  return (
    <span className="slot-best" role="img" aria-label={badge.title} title={badge.title}>
      {badge.text}
    </span>
  );
}

