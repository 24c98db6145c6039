// The toolbar's "+ Track" menu: a tab track like the cursor's at the end, an audio track
// linked to the cursor's tab track with the default rig for its instrument, or a MIDI track after
// it; then the new row is scrolled into view.

import { useEffect, useRef, useState } from 'react';
import type { DocumentClient } from '../document/client';
import type { Song } from '../document/types';
import { defaultRigFor } from '../mirror/macros';
import type { WindowStore } from '../document/store';
import type { ArrangementReply } from '../generated/commands';
import { errorText } from '../shell/client';
import { GUITAR, MAX_TRACKS } from './tracks';

export const TRACKS_FULL = 'A song holds at most 15 tracks.';
export const NO_RIG = 'No rig loaded.';

export interface AddTrackContext {
  song: Song;
  session: Pick<DocumentClient, 'edit' | 'command'>;
  /** The window's store: the arrangement as it is once its reads after the last write are in. */
  store: Pick<WindowStore, 'settled'>;
  /** The cursor's tab track. */
  track: number;
  onTrack(index: number): void;
  /** Brings a new arrangement row into view (by its track id). */
  scrollTo(id: string): void;
}

/** Tab track: the cursor track's kind (a 6-string guitar without one), at the end. */
export async function addTabTrack(ctx: AddTrackContext): Promise<void> {
  const { song } = ctx;
  // Refusals are thrown as their sentence, which the error reporter shows as it stands.
  if (song.tracks.length >= MAX_TRACKS) throw TRACKS_FULL;
  const kind = song.tracks[ctx.track]?.settings?.kind ?? GUITAR;
  await ctx.session.edit([{ op: 'addTrack', kind, after: null }]);
  ctx.onTrack(song.tracks.length);
}

const ids = (arrangement: ArrangementReply | null, key: 'audioTracks' | 'midiTracks') => (arrangement?.[key] ?? []).map((t) => t.id ?? '');

/** The set-up id of the cursor's tab track, which the arrangement links by; null without one. */
function setupId(ctx: AddTrackContext): string | null {
  const id = ctx.song.tracks[ctx.track]?.id;
  return typeof id === 'string' && id !== '' ? id : null;
}

/**
 * Audio track "Audio <n+1>" linked to the cursor's tab track, with its instrument's default rig.
 * The reply names no id: the new track is the one the store's arrangement after the write holds
 * and the one before did not.
 */
export async function addAudioTrack(ctx: AddTrackContext): Promise<void> {
  const before = await ctx.store.settled();
  const known = new Set(ids(before.arrangement, 'audioTracks'));
  await ctx.session.command({ name: 'add_audio_track', args: { name: `Audio ${known.size + 1}`, linkedTrack: setupId(ctx) } });
  const after = await ctx.store.settled();
  const made = ids(after.arrangement, 'audioTracks').find((id) => !known.has(id));
  if (made !== undefined) {
    const rig = defaultRigFor(ctx.song.tracks[ctx.track]?.settings?.kind);
    if (rig) {
      // The rig is a convenience: a track without it is still the track asked for.
      await ctx.session
        .command({ name: 'load_chain_preset', args: { chain: { audioTrack: made }, name: rig, factory: true } })
        .then((reply) => {
          if (!reply || typeof reply !== 'object' || !('song' in reply)) throw NO_RIG;
        })
        .catch(() => null);
    }
  }
  if (made !== undefined) ctx.scrollTo(made);
}

/** MIDI track "MIDI <n+1>", program 0, after the cursor's tab track (its id found as the audio track's is). */
export async function addMidiTrack(ctx: AddTrackContext): Promise<void> {
  const before = await ctx.store.settled();
  const known = new Set(ids(before.arrangement, 'midiTracks'));
  await ctx.session.command({ name: 'add_midi_track', args: { name: `MIDI ${known.size + 1}`, program: 0, drums: false, after: setupId(ctx) } });
  const after = await ctx.store.settled();
  const made = ids(after.arrangement, 'midiTracks').find((id) => !known.has(id));
  if (made !== undefined) ctx.scrollTo(made);
}

/**
 * Brings the arrangement row of a track into view: waits up to 20 frames for it, then two more;
 * inside the tab host's scroll area the row stays below the 40 px ruler and above the bottom less
 * 14 px; elsewhere it is scrolled into view. Tried again after 250 ms.
 */
export function scrollToRow(id: string, doc: Document = document, frame: (run: () => void) => void = (run) => void requestAnimationFrame(run)): void {
  const find = () => [...doc.querySelectorAll<HTMLElement>('.arrange-row')].find((r) => r.dataset.track === id) ?? null;
  const place = () => {
    const row = find();
    if (!row) return;
    const scroller = row.closest<HTMLElement>('.tab-scroll');
    if (!scroller) {
      row.scrollIntoView({ block: 'nearest' });
      return;
    }
    const box = scroller.getBoundingClientRect();
    const r = row.getBoundingClientRect();
    const top = box.top + 40;
    const bottom = box.bottom - 14;
    if (r.top < top) scroller.scrollTop -= top - r.top;
    else if (r.bottom > bottom) scroller.scrollTop += Math.min(r.bottom - bottom, r.top - top);
  };
  const wait = (frames: number) => {
    if (find()) frame(() => frame(place));
    else if (frames < 20) frame(() => wait(frames + 1));
  };
  wait(0);
  setTimeout(place, 250);
}

export function AddTrackMenu(props: {
  song: Song | null;
  session: AddTrackContext['session'] & Pick<DocumentClient, 'changingDocument'>;
  store: AddTrackContext['store'];
  track: number;
  onTrack(index: number): void;
  onError(text: string): void;
  disabled: boolean;
  busy: boolean;
}) {
  const [open, setOpen] = useState(false);
  const wrap = useRef<HTMLSpanElement | null>(null);
  useEffect(() => {
    if (!open) return;
    const away = (e: Event) => {
      if (wrap.current && !wrap.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', away, true);
    return () => document.removeEventListener('pointerdown', away, true);
  }, [open]);
  const song = props.song;
  const off = props.disabled || props.busy || !song || props.session.changingDocument;
  const choose = (add: (ctx: AddTrackContext) => Promise<void>) => {
    setOpen(false);
    if (!song) return;
    add({ song, session: props.session, store: props.store, track: props.track, onTrack: props.onTrack, scrollTo: (id) => scrollToRow(id) }).catch((f: unknown) => props.onError(errorText(f)));
  };
  return (
    <span className="add-track" data-help="addTrack" ref={wrap}>
      <button type="button" aria-label="Add track" title="Add a track: Tab, Audio or MIDI" aria-haspopup="menu" aria-expanded={open} disabled={off} onClick={() => setOpen((o) => !o)}>
        + Track
      </button>
      {open && !off ? (
        <div
          className="menu"
          role="menu"
          aria-label="Add a track"
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.stopPropagation();
              setOpen(false);
            }
          }}
        >
          <button type="button" role="menuitem" className="menu-item" title="Add Tab track (a notation track like the current one, at the end)" onClick={() => choose(addTabTrack)}>
            Tab track
          </button>
          <button type="button" role="menuitem" className="menu-item" title="Add Audio track (records against the current tab track; arm it and press Record)" onClick={() => choose(addAudioTrack)}>
            Audio track
          </button>
          <button type="button" role="menuitem" className="menu-item" title="Add MIDI track (keys, synths or programmed drums; connect a keyboard to it with its arm button)" onClick={() => choose(addMidiTrack)}>
            MIDI track
          </button>
        </div>
      ) : null}
    </span>
  );
}
