// The arrangement mirror: the slice of the window's store (document/store.ts) the mixer, the
// arrangement and the recording views were written against (project settings, the arrangement,
// the armed audio tracks and the MIDI keyboard input), with the page event `tunvale-mix`.

import { MIX_EVENT, WindowStore, type MidiInput, type PART_COMMANDS, type WindowState } from '../document/store';
import type { ArrangementReply, Project, Reply } from '../generated/commands';
import { Shell } from '../shell/client';
import { isRecord } from '../settings/store';

export type { MidiInput };

export interface MirrorState {
  /** The reply of `project_settings`, or null. */
  readonly project: Project | null;
  /** The reply of `get_arrangement`, or null. */
  readonly arrangement: ArrangementReply | null;
  /** The armed audio track ids; empty when they could not be read. */
  readonly armed: readonly string[];
  readonly midi: MidiInput | null;
  /** Rises each time one of the parts changed. */
  readonly generation: number;
}

export const EMPTY_MIRROR: Readonly<MirrorState> = Object.freeze({ project: null, arrangement: null, armed: [], midi: null, generation: 0 });

/** The page event that tells the window's views the mirror changed. */
export { MIX_EVENT };

/** The mirror's slice of a store state. */
function sliceOf(state: WindowState): MirrorState {
  return { project: state.project, arrangement: state.arrangement, armed: state.armed, midi: state.midi, generation: state.generation };
}

const sameSlice = (a: MirrorState, b: MirrorState) => a.project === b.project && a.arrangement === b.arrangement && a.armed === b.armed && a.midi === b.midi;

export class ArrangementMirror {
  readonly store: WindowStore;
  private state: MirrorState = EMPTY_MIRROR;

  constructor(
    source: Shell | WindowStore,
    private readonly win: Pick<Window, 'dispatchEvent'> | null = typeof window === 'undefined' ? null : window,
  ) {
    this.store = source instanceof Shell ? new WindowStore(source, { events: null }) : source;
  }

  /** The slice; the same object while none of its parts changed. */
  snapshot(): MirrorState {
    const next = sliceOf(this.store.snapshot());
    if (!sameSlice(this.state, next)) this.state = next;
    return this.state;
  }

  /** Follows changes of the slice (not of the rest of the store). */
  subscribe(listener: (state: MirrorState) => void): () => void {
    let last = this.snapshot();
    return this.store.subscribe(() => {
      const next = this.snapshot();
      if (next === last) return;
      last = next;
      listener(next);
    });
  }

  /**
   * Reads the parts again through the store: at most one read of each runs, and a request made
   * meanwhile shares the one after it.
   */
  async refresh(): Promise<MirrorState> {
    await this.store.readParts();
    return this.snapshot();
  }

  /** Takes the reply of an arming or keyboard-input write as the armed tracks or the input. */
  take<P extends 'armed' | 'midi'>(part: P, reply: Reply[(typeof PART_COMMANDS)[P]]): void {
    this.store.takePart(part, reply);
  }

  /** Refreshes, then fires `tunvale-mix`. */
  async refreshAndAnnounce(): Promise<MirrorState> {
    const state = await this.refresh();
    this.win?.dispatchEvent(new Event(MIX_EVENT));
    return state;
  }
}

/** A text member, or "". */
export function textOf(record: unknown, key: string): string {
  return isRecord(record) && typeof record[key] === 'string' ? (record[key] as string) : '';
}

/** A finite number member, or the fallback. */
export function numberOf(record: unknown, key: string, fallback: number): number {
  if (!isRecord(record)) return fallback;
  const value = record[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}
