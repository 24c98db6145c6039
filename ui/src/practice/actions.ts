// The practice actions shared by the keyboard, a foot controller and the command list: play or
// stop, loop the section, step the speed, move between sections and restart; a foot switch can
// also switch a block of the guitar track's rig. Also the selected-lane store the foot switch
// reads and the key hook that runs the practice keys before anything else in the main window.

import type { Writer } from '../document/store';
import type { Song } from '../document/types';
import type { MirrorState } from '../mirror/mirror';
import { errorText, type Shell } from '../shell/client';
import { ListenerGroup } from '../shell/listeners';
import type { Section } from '../transport/controls';
import type { Loop, TransportSettings, TransportSnapshot } from '../transport/store';

export type PracticeAction = 'playStop' | 'loop' | 'speedDown' | 'speedUp' | 'prevSection' | 'nextSection' | 'restartSection' | 'practiceMode';

export const SHORTCUT_ACTIONS: Readonly<Record<string, PracticeAction>> = {
  'play.playStop': 'playStop',
  'practice.loop': 'loop',
  'practice.slower': 'speedDown',
  'practice.faster': 'speedUp',
  'practice.prevSection': 'prevSection',
  'practice.nextSection': 'nextSection',
  'practice.restartSection': 'restartSection',
  'view.practiceMode': 'practiceMode',
};

export interface PracticeContext {
  song: Song | null;
  settings: TransportSettings | null;
  position: TransportSnapshot | null;
  sections: readonly Section[];
  update(patch: Partial<TransportSettings>): Promise<void> | void;
  play(fromSpace: number, tracks: number[] | null): Promise<void> | void;
  stop(): Promise<void> | void;
}

/** The named sections, else groups of four bars ("Bars 1-4", …, the last ending at the song's end). */
export function practiceSections(song: Pick<Song, 'bars'>, named: readonly Section[]): Section[] {
  if (named.length > 0) return [...named];
  const out: Section[] = [];
  const entries = song.bars.length;
  for (let i = 0; i + 1 < entries; i += 4) {
    const j = Math.min(i + 4, entries - 1);
    out.push({ name: `Bars ${i + 1}-${j}`, from: song.bars[i]!.space, to: song.bars[j]!.space });
  }
  return out;
}

/** The index of the current practice section: the one holding the loop start, else the playhead, else 0. */
export function currentSection(sections: readonly Section[], loop: Loop | null, position: TransportSnapshot | null): number {
  const s = loop?.start ?? position?.space ?? 0;
  const at = sections.findIndex((x) => x.from <= s && s < x.to);
  return at < 0 ? 0 : at;
}

/** The last loop the loop action switched off; one for the whole front end. */
let rememberedLoop: Loop | null = null;

export function forgetRememberedLoop(): void {
  rememberedLoop = null;
}

const clampSpeed = (v: number) => Math.min(2, Math.max(0.25, v));

export async function runPracticeAction(action: PracticeAction, ctx: PracticeContext): Promise<void> {
  const { song, settings, position } = ctx;
  if (!song || !settings) return;
  const sections = practiceSections(song, ctx.sections);
  const playing = position?.playing === true;
  switch (action) {
    case 'playStop':
      if (playing) await ctx.stop();
      else await ctx.play(settings.loop?.start ?? position?.space ?? 0, null);
      return;
    case 'loop':
      if (settings.loop) {
        rememberedLoop = settings.loop;
        await ctx.update({ loop: null });
      } else {
        const section = sections[currentSection(sections, null, position)];
        const next = rememberedLoop ?? (section ? { start: section.from, end: section.to } : null);
        if (next) await ctx.update({ loop: next });
      }
      return;
    case 'speedDown':
    case 'speedUp': {
      const step = action === 'speedUp' ? 0.05 : -0.05;
      await ctx.update({ speed: clampSpeed(Math.round((settings.speed + step) * 100) / 100) });
      return;
    }
    case 'prevSection':
    case 'nextSection': {
      if (sections.length === 0) return;
      const at = currentSection(sections, settings.loop, position);
      const index = Math.min(sections.length - 1, Math.max(0, at + (action === 'nextSection' ? 1 : -1)));
      const section = sections[index]!;
      await ctx.update({ loop: { start: section.from, end: section.to } });
      if (playing) await ctx.play(section.from, null);
      return;
    }
    case 'restartSection': {
      const section = sections[currentSection(sections, settings.loop, position)];
      await ctx.play(settings.loop?.start ?? section?.from ?? 0, null);
      return;
    }
    case 'practiceMode':
      return;
  }
}

// Selected lane --------------------------------------------------------------------------------

export const LANE_SELECTED_EVENT = 'tunvale-lane-selected';

export interface SelectedLane {
  kind: 'audio' | 'midi' | 'bus' | 'tab';
  id: string;
}

export class SelectedLaneStore {
  private value: SelectedLane | null = null;
  private listeners = new Set<() => void>();

  constructor(private readonly events: EventTarget | null = typeof window === 'undefined' ? null : window) {}

  get(): SelectedLane | null {
    return this.value;
  }

  set(next: SelectedLane | null): void {
    if (next === this.value || (next && this.value && next.kind === this.value.kind && next.id === this.value.id)) return;
    this.value = next;
    for (const l of [...this.listeners]) l();
    if (next) this.events?.dispatchEvent(new Event(LANE_SELECTED_EVENT));
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

// Rig blocks from a foot switch -----------------------------------------------------------------

export const NO_GUITAR_TRACK = 'No guitar track for the footswitch: select or arm one.';

export async function toggleRigBlock(
  block: number,
  deps: { shell: Writer; lane: SelectedLane | null; mirror: () => Promise<MirrorState>; refreshAndAnnounce: () => Promise<unknown> },
): Promise<string> {
  const state = await deps.mirror();
  const tracks = state.arrangement?.audioTracks ?? [];
  const track =
    (deps.lane?.kind === 'audio' ? tracks.find((t) => t.id === deps.lane!.id) : undefined) ??
    tracks.find((t) => state.armed.includes(t.id ?? '')) ??
    tracks.find((t) => (t.effects ?? []).some((e) => e.kind === 'amp.amp'));
  if (!track) return NO_GUITAR_TRACK;
  const chain = track.effects ?? [];
  const blocks = chain.map((effect, slot) => ({ effect, slot })).filter(({ effect }) => effect.kind !== 'util.tuner');
  const chosen = blocks[block - 1];
  if (!chosen) return `${track.name ?? ''} has no block ${block}.`;
  await deps.shell.command('set_audio_effect_bypass', { track: track.id ?? '', slot: chosen.slot, bypass: chosen.effect.bypass !== true });
  await deps.refreshAndAnnounce();
  return '';
}

// The practice key hook ------------------------------------------------------------------------

export interface PracticeHookOptions {
  /** The key routing's first step (the practice keys, before any other listener). */
  capture(event: KeyboardEvent): void;
  report(text: string): void;
  toggleBlock(block: number): Promise<string>;
  practice(action: PracticeAction): Promise<void>;
}

/** Installs the practice hook on the main window: a capture key listener and the controller events. */
export function installPracticeHook(shell: Shell, options: PracticeHookOptions, win: Window = window): () => void {
  const onKey = (event: KeyboardEvent) => options.capture(event);
  win.addEventListener('keydown', onKey, true);
  const listeners = new ListenerGroup();
  const hold = (p: Promise<() => void>) => listeners.hold(p);
  hold(
    shell.on('controller-practice', ({ action, block: asked }) => {
      if (action === 'rigBlock') {
        const block = asked !== undefined && asked !== null && asked >= 1 ? asked : 1;
        options.toggleBlock(block).then(
          (text) => {
            if (text) options.report(text);
          },
          (failure: unknown) => options.report(errorText(failure)),
        );
      } else if (Object.values(SHORTCUT_ACTIONS).includes(action as PracticeAction)) {
        options.practice(action as PracticeAction).catch((failure: unknown) => options.report(errorText(failure)));
      }
    }),
  );
  hold(
    shell.on('controller-record', () => {
      win.document.querySelector<HTMLButtonElement>('.transport .record')?.click();
    }),
  );
  return () => {
    win.removeEventListener('keydown', onKey, true);
    listeners.stop();
  };
}
