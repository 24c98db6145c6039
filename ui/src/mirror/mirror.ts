// The arrangement mirror: the window's copy of the project around the song (project settings,
// the arrangement, the armed audio tracks and the MIDI keyboard input), refreshed on demand and
// announced with the page event `tunvale-mix`.

import type { MidiInputState } from '../generated/commands';
import type { Shell } from '../shell/client';
import { isRecord } from '../settings/store';

export type Json = Record<string, unknown>;

/** The MIDI keyboard input: its port, the engine track it plays (tab tracks first) and whether it records. */
export interface MidiInput {
  port: string | null;
  track: number | null;
  recording: boolean;
}

export interface MirrorState {
  /** The reply of `project_settings`, or null. */
  project: Json | null;
  /** The reply of `get_arrangement`, or null. */
  arrangement: Json | null;
  /** The armed audio track ids; empty when they could not be read. */
  armed: string[];
  midi: MidiInput | null;
  /** Rises with every refresh. */
  generation: number;
}

export const EMPTY_MIRROR: Readonly<MirrorState> = Object.freeze({ project: null, arrangement: null, armed: [], midi: null, generation: 0 });

/** The page event that tells the window's views the mirror changed. */
export const MIX_EVENT = 'tunvale-mix';

/** The MIDI keyboard input as the mirror keeps it, from the reply of `midi_input_state`. */
function toMidiInput(state: MidiInputState): MidiInput {
  return { port: state.port ?? null, track: state.track ?? null, recording: state.recording };
}

/** A reply, or null when the command failed or its reply was not of its declared type. */
const orNull = <T>(reply: Promise<T>): Promise<T | null> => reply.catch(() => null);

export class ArrangementMirror {
  private state: MirrorState = EMPTY_MIRROR;
  private running: Promise<MirrorState> | null = null;
  private waiting: Promise<MirrorState> | null = null;
  private readonly listeners = new Set<(state: MirrorState) => void>();

  constructor(
    private readonly shell: Shell,
    private readonly win: Pick<Window, 'dispatchEvent'> | null = typeof window === 'undefined' ? null : window,
  ) {}

  snapshot(): MirrorState {
    return this.state;
  }

  subscribe(listener: (state: MirrorState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /**
   * Reads the four replies again. At most one refresh runs; a request made meanwhile waits for
   * it and then shares the one refresh that follows.
   */
  refresh(): Promise<MirrorState> {
    if (!this.running) {
      this.running = this.read().finally(() => {
        this.running = null;
      });
      return this.running;
    }
    if (!this.waiting) {
      this.waiting = this.running
        .catch(() => this.state)
        .then(() => {
          this.waiting = null;
          return this.refresh();
        });
    }
    return this.waiting;
  }

  /** Refreshes, then fires `tunvale-mix`. */
  async refreshAndAnnounce(): Promise<MirrorState> {
    const state = await this.refresh();
    this.win?.dispatchEvent(new Event(MIX_EVENT));
    return state;
  }

  private async read(): Promise<MirrorState> {
    const [project, arrangement, armed, midi] = await Promise.all([
      orNull(this.shell.command('project_settings')),
      orNull(this.shell.command('get_arrangement')),
      orNull(this.shell.command('armed_tracks')),
      orNull(this.shell.command('midi_input_state')),
    ]);
    this.state = {
      project: isRecord(project) ? project : null,
      // The views read the arrangement member by member (listOf, textOf), as a plain record: the
      // checked reply is kept as one, an interface type TypeScript will not widen by itself.
      arrangement: arrangement as Json | null,
      armed: armed ?? [],
      midi: midi === null ? null : toMidiInput(midi),
      generation: this.state.generation + 1,
    };
    for (const listener of [...this.listeners]) listener(this.state);
    return this.state;
  }
}

/** A list member of a record, or an empty list. */
export function listOf(record: unknown, key: string): Json[] {
  if (!isRecord(record)) return [];
  const value = record[key];
  return Array.isArray(value) ? value.filter(isRecord) : [];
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
