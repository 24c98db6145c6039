// What the track headers' in/out controls share: the audio status and the MIDI input ports,
// fetched once for every control and forgotten when the window gains focus (a device may have
// come or gone meanwhile); the input channels' labels; the hardware output pairs; and the
// input levels held to 0..1.

import type { Reply } from '../../generated/commands';
import { inputListName } from '../../mirror/format';
import type { Routing } from '../../mirror/lanes';
import { isRecord } from '../../settings/store';

/** Asks one of the two commands the caches read (neither takes arguments), replying its declared type. */
export type DeviceAsk = <K extends 'audio_status' | 'midi_inputs'>(name: K) => Promise<Reply[K]>;

export class DeviceCaches {
  private status: Promise<Record<string, unknown> | null> | null = null;
  private ports: Promise<string[]> | null = null;
  private readonly listeners = new Set<() => void>();
  version = 0;

  constructor(
    private readonly ask: DeviceAsk,
    win: Pick<Window, 'addEventListener'> | null = typeof window === 'undefined' ? null : window,
  ) {
    win?.addEventListener('focus', () => this.forget());
  }

  /** The `audio_status` reply; a failure gives null (and is asked again next time). */
  audioStatus(): Promise<Record<string, unknown> | null> {
    if (!this.status) {
      const asked = this.ask('audio_status').then(
        (r) => (isRecord(r) ? r : null),
        () => {
          if (this.status === asked) this.status = null;
          return null;
        },
      );
      this.status = asked;
    }
    return this.status;
  }

  /** The MIDI input ports by name; a failure gives none. */
  midiPorts(refresh = false): Promise<string[]> {
    if (refresh) this.ports = null;
    if (!this.ports) {
      const asked = this.ask('midi_inputs').then((ports) => ports, () => {
        if (this.ports === asked) this.ports = null;
        return [] as string[];
      });
      this.ports = asked;
    }
    return this.ports;
  }

  forget(): void {
    this.status = null;
    this.ports = null;
    this.version++;
    for (const l of [...this.listeners]) l();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** The declared `input_levels` list with every level held to 0..1 (a non-finite one as 0). */
export function clampedLevels(levels: readonly number[]): number[] {
  return levels.map((v) => (Number.isFinite(v) ? clamp01(v) : 0));
}

export function channelCount(status: Record<string, unknown> | null): number {
  const n = status?.inputChannels;
  return typeof n === 'number' && Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

export function outputChannels(status: Record<string, unknown> | null): number {
  const n = status?.outputChannels;
  return typeof n === 'number' && Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

/** A channel's label in the input list (0-based channel), marking the interface's loopback. */
export function channelLabel(status: Record<string, unknown> | null, channel: number): string {
  const base = inputListName(status as never, channel);
  return status?.loopbackInput === channel ? `${base} · interface mix (no monitoring)` : base;
}

/** The hardware output pairs beyond 1-2: n from 1 to floor(outputs / 2) − 1, plus a stored one past them. */
export function hardwarePairs(outputs: number, stored: string | null): Array<{ value: string; label: string }> {
  const out: Array<{ value: string; label: string }> = [];
  const last = Math.floor(outputs / 2) - 1;
  const label = (n: number) => `Out ${2 * n + 1}-${2 * n + 2}`;
  for (let n = 1; n <= last; n++) out.push({ value: `hw:${n}`, label: label(n) });
  const m = stored ? /^hw:(\d+)$/.exec(stored) : null;
  if (m && !out.some((o) => o.value === stored)) out.push({ value: stored!, label: label(Number(m[1])) });
  return out;
}

/** The output's short name: "Master", the bus, or "Out a-b" for a hardware pair. */
export function outputName(output: string | null, busName: (id: string) => string | null): string {
  if (output === null) return 'Master';
  const m = /^hw:(\d+)$/.exec(output);
  if (m) return `Out ${2 * Number(m[1]) + 1}-${2 * Number(m[1]) + 2}`;
  return busName(output) ?? output;
}

/** Routing with a send's level changed, or a new send at the level added. */
export function withSendLevel(r: Routing, bus: string, levelDb: number): Routing {
  const has = r.sends.some((s) => s.bus === bus);
  return {
    output: r.output,
    sends: has ? r.sends.map((s) => (s.bus === bus ? { ...s, levelDb } : s)) : [...r.sends, { bus, levelDb, preFader: false, mute: false }],
  };
}

/** Where a popover goes: below the anchor when `room` px remain under it, else above; its left edge 4..(width − 250) px. */
export function popoverPlace(anchor: { left: number; top: number; bottom: number }, win: { width: number; height: number }, room: number, keep = 250): { left: number; top?: number; bottom?: number } {
  const left = Math.max(4, Math.min(anchor.left, win.width - keep));
  return win.height - anchor.bottom > room ? { left, top: anchor.bottom + 2 } : { left, bottom: win.height - anchor.top + 2 };
}
