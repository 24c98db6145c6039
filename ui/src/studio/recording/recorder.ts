// The record button's flow: what is armed, the count-in a take needs and puts back, the punch
// range in seconds through the play order, and the sentence shown when a take ends.

import type { ArgsOf, CommandName } from '../../generated/commands';
import type { Song } from '../../document/types';
import type { MirrorState } from '../../mirror/mirror';
import { playOrder, secondsAt } from '../../mirror/songTime';
import { errorText, type Shell } from '../../shell/client';
import { cursorPosition, type Cursor } from '../../tab/cursor';
import type { TransportStore } from '../../transport/store';
import { REFUSALS } from '../runner';

export interface RecordingContext {
  shell: Shell;
  song(): Song | null;
  cursor(): Cursor;
  busy(): boolean;
  audioReady(): boolean;
  transport: TransportStore;
  /** Reads the arrangement, the armed tracks and the MIDI input again. */
  readMirror(): Promise<MirrorState>;
  /** Runs a command through the document client's queue. */
  command<K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<unknown>;
  punch(): boolean;
  overdub(): boolean;
  quantise(): number;
  setStatus(text: string): void;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The recording flow of the record button; one press is handled at a time. */
export class Recorder {
  midiRecording = false;
  private handling = false;
  /** The count-in that was 0 before this take, to put back when it ends. */
  private restoreCountIn = false;
  private sawRecording = false;
  /** The status line shown, and the one that tells a take is under way (null when none is). */
  private shown = '';
  private underWay: string | null = null;

  constructor(private readonly ctx: RecordingContext) {}

  private status(text: string, underWay = false): void {
    this.shown = text;
    this.underWay = underWay ? text : null;
    this.ctx.setStatus(text);
  }

  async press(): Promise<void> {
    const { ctx } = this;
    const song = ctx.song();
    if (!song || ctx.busy() || !ctx.audioReady() || this.handling) return;
    this.handling = true;
    try {
      if (this.midiRecording) await this.stopMidi();
      else if (ctx.transport.position?.recording) await this.stopAudio();
      else await this.start(song);
    } catch (failure) {
      this.status(errorText(failure));
    } finally {
      this.handling = false;
    }
  }

  /** Closing the song forgets the status line and the MIDI recording flag. */
  songClosed(): void {
    this.midiRecording = false;
    this.status('');
  }

  private async putBackCountIn(): Promise<void> {
    if (!this.restoreCountIn) return;
    this.restoreCountIn = false;
    await this.ctx.transport.update({ countInBars: 0 });
  }

  private async stopMidi(): Promise<void> {
    const { ctx } = this;
    await ctx.transport.stop();
    const grid = ctx.quantise();
    try {
      const reply = (await ctx.command('midi_record_stop', { grid: 1, remap: null, overdub: ctx.overdub(), quantize: grid > 0 ? grid : null })) as { notes?: unknown; skipped?: unknown } | null;
      const notes = typeof reply?.notes === 'number' ? reply.notes : 0;
      const skipped = typeof reply?.skipped === 'number' ? reply.skipped : 0;
      this.status(`MIDI kept: ${plural(notes, 'note', 'notes')}${skipped > 0 ? `, ${skipped} could not be placed` : ''}.`);
    } finally {
      this.midiRecording = false;
      await this.putBackCountIn();
    }
  }

  private async stopAudio(): Promise<void> {
    const { ctx } = this;
    try {
      const reply = (await ctx.command('record_stop')) as { takes?: unknown; latencyMeasured?: unknown; dropouts?: unknown; warning?: unknown } | null;
      const takes = typeof reply?.takes === 'number' ? reply.takes : Array.isArray(reply?.takes) ? reply.takes.length : 0;
      const dropouts = typeof reply?.dropouts === 'number' ? reply.dropouts : 0;
      // A take that could not be written in full is kept with the back end's own sentence.
      const warning = typeof reply?.warning === 'string' && reply.warning !== '' ? ` ${reply.warning}` : '';
      this.status(
        `${plural(takes, 'take', 'takes')} recorded${reply?.latencyMeasured === false ? ' (latency not measured: use Detect latency in audio settings)' : ''}${dropouts > 0 ? `, ${dropouts} input dropouts` : ''}.${warning}`,
      );
    } finally {
      await this.putBackCountIn();
    }
  }

  private async start(song: Song): Promise<void> {
    const { ctx } = this;
    const mirror = await ctx.readMirror();
    const present = new Set((mirror.arrangement?.audioTracks ?? []).map((t) => t.id ?? ''));
    const armed = mirror.armed.filter((id) => present.has(id));
    const midi = mirror.midi;
    const midiTracks = mirror.arrangement?.midiTracks ?? [];
    const keyboardTrack = midi && midi.port !== null && midi.track !== null && (midi.track < song.tracks.length || midi.track - song.tracks.length < midiTracks.length) ? midi.track : null;
    if (armed.length === 0 && keyboardTrack === null) {
      this.status(REFUSALS.nothingArmed);
      return;
    }
    if (midi?.recording) {
      this.status(REFUSALS.midiAlreadyRecording);
      return;
    }
    this.sawRecording = false;
    if (ctx.transport.settings?.countInBars === 0) {
      this.restoreCountIn = true;
      await ctx.transport.update({ countInBars: 1 });
    }
    const fromSpace = cursorPosition(song, ctx.cursor());
    try {
      if (armed.length > 0) {
        const loop = ctx.transport.settings?.loop ?? null;
        let punch: [number, number] | null = null;
        if (ctx.punch() && loop) {
          const order = playOrder(song);
          punch = [secondsAt(order, loop.start), secondsAt(order, loop.end)];
        }
        await ctx.command('record_start', { fromSpace, punch });
        this.status(`Count-in, then recording ${armed.length} armed ${armed.length === 1 ? 'track' : 'tracks'}. Press Record again to stop and keep the take.`, true);
      } else {
        const midiTrack = keyboardTrack! >= song.tracks.length ? (midiTracks[keyboardTrack! - song.tracks.length]?.id || null) : null;
        await ctx.command('midi_record_start', { midiTrack });
        this.midiRecording = true;
        await ctx.transport.play(fromSpace, null);
        this.status('Count-in, then recording MIDI from the keyboard. Press Record again to stop and keep it.', true);
      }
    } catch (failure) {
      this.midiRecording = false;
      await this.putBackCountIn();
      throw failure;
    }
  }

  /**
   * A take that ended elsewhere (the recording strip) puts the count-in back too, and the line
   * telling that it was under way goes with it.
   */
  followSnapshot(recording: boolean): void {
    if (recording) this.sawRecording = true;
    else if (this.sawRecording && !this.midiRecording && !this.handling) {
      this.sawRecording = false;
      if (this.underWay !== null && this.shown === this.underWay) this.status('');
      void this.putBackCountIn();
    }
  }
}
