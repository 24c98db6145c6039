// The texts of mix values: decibels, MIDI volumes, pan positions, note names and input names.
// Formatting never fails: any number, finite or not, gives a text.

export type StripKind = 'tab' | 'audio' | 'midi';

function oneDecimal(value: number): string {
  const rounded = Math.round(value * 10) / 10;
  // -0.04 rounds to -0: it reads 0.0 like +0.04 does.
  return (rounded === 0 ? 0 : rounded).toFixed(1);
}

/** "+1.5 dB", "-3.0 dB", "0.0 dB". */
export function dbText(value: number): string {
  if (Number.isNaN(value) || value === -Infinity) return '-inf dB';
  if (value === Infinity) return '+inf dB';
  const text = oneDecimal(value);
  return `${Number(text) > 0 ? '+' : ''}${text} dB`;
}

/** A MIDI volume (0–127) as decibels: 0 gives "-inf dB", 127 "0.0 dB". */
export function midiVolumeText(level: number): string {
  const v = Math.round(level);
  if (!(v > 0)) return '-inf dB';
  const db = 40 * Math.log10(v / 127);
  return db > -0.05 ? '0.0 dB' : `${oneDecimal(db)} dB`;
}

/** An audio strip's level is in decibels; tab and MIDI strips' levels are MIDI volumes. */
export function levelText(kind: StripKind, level: number): string {
  return kind === 'audio' ? dbText(level) : midiVolumeText(level);
}

/** "C", "50L", "12R": audio pan is −1…1, tab and MIDI pan 0…127 with 64 the centre. */
export function panText(kind: StripKind, pan: number): string {
  const raw = kind === 'audio' ? pan * 50 : ((pan - 64) / 63) * 50;
  const n = Math.round(Number.isFinite(raw) ? raw : 0);
  if (n === 0) return 'C';
  return n < 0 ? `${-n}L` : `${n}R`;
}

const FLATS = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];
const SHARPS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

/** A MIDI note number's name: "C4", or with both spellings "Db4 / C#4". */
export function noteName(note: number): string {
  if (!Number.isFinite(note)) return '';
  const n = Math.round(note);
  const pc = ((n % 12) + 12) % 12;
  const octave = Math.floor(n / 12) - 1;
  const flat = `${FLATS[pc]}${octave}`;
  return FLATS[pc] === SHARPS[pc] ? flat : `${flat} / ${SHARPS[pc]}${octave}`;
}

/** What an audio status tells of the inputs. */
export interface InputNames {
  inputNames?: unknown;
  inputDevice?: unknown;
  deviceName?: unknown;
}

function ownName(status: InputNames | null | undefined, i: number): string {
  const names = status?.inputNames;
  const name = Array.isArray(names) ? names[i] : undefined;
  return typeof name === 'string' ? name.trim() : '';
}

/** An input's name: its own, else "Input " and its number. */
export function inputName(status: InputNames | null | undefined, i: number): string {
  return ownName(status, i) || `Input ${i + 1}`;
}

/** An input's name in lists: "2 · Mic", else "Input 2 · Device", else "Input 2". */
export function inputListName(status: InputNames | null | undefined, i: number): string {
  const own = ownName(status, i);
  if (own) return `${i + 1} · ${own}`;
  const device = [status?.inputDevice, status?.deviceName].find((d): d is string => typeof d === 'string' && d.trim() !== '');
  return device ? `Input ${i + 1} · ${device.trim()}` : `Input ${i + 1}`;
}
