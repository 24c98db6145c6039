// The recording panels' and step entry's texts and rules, kept free of the page.

import { noteName, plural } from '../clips/model';
import type { MidiInputState, MidiRecordReply, RecordStopResult } from '../generated/commands';
import type { TransportSnapshot } from '../transport/store';

export { noteName };

export const AUDIO_TEXTS = {
  midiFirst: 'Stop and keep MIDI before starting an audio recording.',
  model12: 'Model 12 DI uses input channel 3.',
  noTracks: 'Add an audio track in Arrangement to begin.',
  noInputs: 'No input channels reported. Choose an input-capable interface in audio settings, then refresh recording inputs.',
} as const;

export const MIDI_TEXTS = {
  explain:
    'Choose a MIDI track and its instrument in Arrangement. Connect your keyboard to play it live; record captures after the count-in. Stop and keep MIDI writes the take as a clip.',
  noPorts: 'No MIDI inputs found. Connect the keyboard, then refresh.',
  noTracks: 'Add a MIDI track in Arrangement first.',
  retry: ' · Refresh MIDI inputs to retry.',
} as const;

export const STEP_TEXTS = {
  explain:
    'Play a note or chord on a MIDI keyboard or e-drums: it is written at the cursor and the cursor moves on by the step. Each entry is one undo step; whatever was at the cursor on that track is replaced.',
  wait: 'Wait for the document to finish opening, then play again.',
  choose: 'Choose a MIDI keyboard first.',
  off: 'Step entry off.',
  closed: 'Step entry off: the Clip editor was closed.',
} as const;

/** Step sizes in spaces. */
export const STEP_SIZES = [
  ['Sixteenth', 1],
  ['Eighth', 2],
  ['Quarter', 4],
  ['Half', 8],
  ['Whole', 16],
] as const;

export const MIDI_PORT_KEY = 'tunvale.midiPort';
export { STEP_ENTRY_SHOW_EVENT as STEP_ENTRY_SHOW } from '../clips/target';

export type InputState = Required<MidiInputState>;

/** The MIDI input state of a reply, no port as null whether the reply leaves it out or sends "". */
export function toInputState(reply: MidiInputState): InputState {
  return { port: reply.port ? reply.port : null, track: reply.track ?? null, recording: reply.recording, step: reply.step };
}

export function audioStatusLine(s: { recording: boolean; countingIn: boolean; busy: boolean; armed: number }): string {
  if (s.recording) return s.countingIn ? 'Count-in…' : 'Recording…';
  if (s.busy) return 'Working…';
  if (s.armed > 0) return `${plural(s.armed, 'track', 'tracks')} armed`;
  return 'Arm an audio track below to record';
}

/** The stop's text: what was kept, then the back end's warning in its own words (a take that could not be written in full), the latency note and the dropouts. */
export function keptTakeText(reply: Pick<RecordStopResult, 'takes' | 'passes' | 'latencyMeasured' | 'dropouts' | 'warning'>): string {
  let text = `${reply.takes} takes recorded · ${reply.passes} passes.`;
  if (reply.warning) text += ` ${reply.warning}`;
  if (!reply.latencyMeasured) text += ' Latency has not been measured; use Detect latency in audio settings.';
  if (reply.dropouts > 0) text += ` ${reply.dropouts} input dropouts — try a larger buffer and record again.`;
  return text;
}

export function keptMidiText(reply: Pick<MidiRecordReply, 'notes' | 'skipped' | 'clip'>): string {
  return `Wrote ${reply.notes} notes${reply.skipped > 0 ? ` · ${reply.skipped} could not be placed` : ''}${reply.clip ? ` · clip ${reply.clip}` : ''}.`;
}

export function midiRecordingLine(position: TransportSnapshot | null): string {
  const phase = position?.countingIn ? 'Count-in' : position?.playing ? 'Playing' : 'Playback stopped; keep the take to finish';
  return `Capturing MIDI · ${phase}`;
}

export const midiLoadError = (text: string) => `${text}${MIDI_TEXTS.retry}`;

/**
 * The input channel choices: a stored channel the interface lacks first ("<n> · unavailable"),
 * then channels 1..count (stored from 0), channel 3 naming the Model 12's DI input.
 */
export function channelChoices(stored: number, channels: number): Array<{ value: number; label: string }> {
  const out: Array<{ value: number; label: string }> = [];
  if (stored >= channels && stored >= 0) out.push({ value: stored, label: `${stored + 1} · unavailable` });
  for (let c = 0; c < channels; c++) out.push({ value: c, label: `${c + 1}${c === 2 ? ' · Model 12 DI' : ''}` });
  return out;
}

export function stepWrittenText(keys: readonly number[], space: number, skipped: number): string {
  const names = keys.map(noteName).join(' ');
  const missed = skipped > 0 ? ` · ${skipped} ${skipped === 1 ? 'note had' : 'notes had'} no place` : '';
  return `Wrote ${names} at space ${space + 1}${missed}.`;
}

export const POPOVER_LEFT_ROOM = 8;
export const POPOVER_RIGHT_ROOM = 368;
export const POPOVER_FLIP_AT = 320;
export const POPOVER_GAP = 6;

/**
 * Where the step-entry popover goes: at the summary's left (at least 8 px from the window's left
 * and 368 px from its right), below the summary, or above it when the summary's top is more than
 * 320 px down the window.
 */
export function popoverPlace(summary: { left: number; top: number; bottom: number }, win: { width: number; height: number }): { left: number; top?: number; bottom?: number } {
  const left = Math.max(POPOVER_LEFT_ROOM, Math.min(summary.left, win.width - POPOVER_RIGHT_ROOM));
  if (summary.top > POPOVER_FLIP_AT) return { left, bottom: win.height - summary.top + POPOVER_GAP };
  return { left, top: summary.bottom + POPOVER_GAP };
}
