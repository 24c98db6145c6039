// The quick rig macros: four knobs (Gain, Tone, Space, Level) that each turn the parameters of
// the first group of effects they find in a track's chain.

import type { EffectSpec } from '../generated/commands';
import type { Shell } from '../shell/client';
import { isRecord } from '../settings/store';

/** An effect kind, or a kind prefix ending in "."; a parameter; its values at 0 and at 1; its name. */
type Mapping = readonly [kind: string, param: string, at0: number, at1: number, name: string];

export type MacroId = 'gain' | 'tone' | 'space' | 'level';

export const MACROS: ReadonlyArray<{ id: MacroId; label: string; groups: ReadonlyArray<readonly Mapping[]> }> = [
  {
    id: 'gain',
    label: 'Gain',
    groups: [
      [
        ['amp.amp', 'gain', 2, 48, 'Amp gain'],
        ['drive.overdrive', 'gain', 0, 30, 'Overdrive gain'],
        ['drive.distortion', 'gain', 5, 40, 'Distortion gain'],
        ['drive.fuzz', 'gain', 10, 45, 'Fuzz gain'],
        ['drive.boost', 'gain', 0, 24, 'Boost'],
      ],
      [['dyn.compressor', 'threshold', -6, -36, 'Compressor threshold']],
    ],
  },
  {
    id: 'tone',
    label: 'Tone',
    groups: [
      [
        ['amp.amp', 'treble', -8, 8, 'Amp treble'],
        ['amp.amp', 'presence', 0, 10, 'Amp presence'],
        ['drive.overdrive', 'tone', 1500, 6000, 'Overdrive tone'],
        ['drive.distortion', 'tone', 1500, 6000, 'Distortion tone'],
        ['drive.fuzz', 'tone', 1000, 6000, 'Fuzz tone'],
      ],
      [['eq.parametric', 'b5gain', -6, 6, 'EQ 1.8 kHz']],
    ],
  },
  {
    id: 'space',
    label: 'Space',
    groups: [
      [
        ['reverb.', 'mix', 0, 0.5, 'Reverb mix'],
        ['delay.', 'mix', 0, 0.4, 'Delay mix'],
      ],
    ],
  },
  {
    id: 'level',
    label: 'Level',
    groups: [[['amp.amp', 'master', -30, 0, 'Amp master']], [['eq.parametric', 'output', -12, 12, 'EQ output']], [['dyn.compressor', 'makeup', 0, 16, 'Compressor makeup']]],
  },
];

/** An effect of a chain, as the arrangement and the project declare it. */
export type ChainEffect = EffectSpec;

/** The default value of an effect kind's parameter, when the catalogue knows it. */
export type ParamDefault = (kind: string, param: string) => number | undefined;

function kindMatches(pattern: string, kind: unknown): boolean {
  if (typeof kind !== 'string' || kind === 'reverb.convolution') return false;
  return pattern.endsWith('.') ? kind.startsWith(pattern) : kind === pattern;
}

function matchingGroup(macro: (typeof MACROS)[number], chain: readonly ChainEffect[]): readonly Mapping[] | null {
  return macro.groups.find((group) => group.some(([kind]) => chain.some((e) => kindMatches(kind, e.kind)))) ?? null;
}

const clamp01 = (x: number) => Math.min(1, Math.max(0, x));

export interface MacroValue {
  id: MacroId;
  label: string;
  /** 0–1, or null when nothing in the chain answers to the macro. */
  value: number | null;
  /** The names of the parameters it turns, joined by ", ". */
  turns: string;
}

export function macroValues(chain: readonly ChainEffect[], defaults: ParamDefault = () => undefined): MacroValue[] {
  return MACROS.map((macro) => {
    const group = matchingGroup(macro, chain);
    if (!group) return { id: macro.id, label: macro.label, value: null, turns: '' };
    const matched = group.filter(([kind]) => chain.some((e) => kindMatches(kind, e.kind)));
    const [kind, param, a, b] = matched[0]!;
    const effect = chain.find((e) => kindMatches(kind, e.kind))!;
    const current = effect.params?.[param];
    const v = typeof current === 'number' && Number.isFinite(current) ? current : (defaults(effect.kind ?? '', param) ?? null);
    const value = v === null ? 0.5 : clamp01((v - a) / (b - a));
    return { id: macro.id, label: macro.label, value, turns: [...new Set(matched.map((m) => m[4]))].join(', ') };
  });
}

/** One parameter a macro turns: the effect's place in the chain, its id, the parameter and its two ends. */
export interface MacroSetting {
  slot: number;
  effect: string;
  param: string;
  at0: number;
  at1: number;
  /** The parameter's value for the macro's position. */
  value: number;
}

/** Every parameter of the chain that a macro at x (0–1) turns, with the value it gets. */
export function macroSettings(chain: readonly ChainEffect[], macroId: MacroId, x: number): MacroSetting[] {
  const macro = MACROS.find((m) => m.id === macroId);
  const group = macro ? matchingGroup(macro, chain) : null;
  if (!group) return [];
  const t = clamp01(Number.isFinite(x) ? x : 0);
  const out: MacroSetting[] = [];
  for (const [kind, param, a, b] of group) {
    chain.forEach((e, slot) => {
      if (!kindMatches(kind, e.kind)) return;
      out.push({ slot, effect: typeof e.id === 'string' ? e.id : '', param, at0: a, at1: b, value: Math.round((a + (b - a) * t) * 1000) / 1000 });
    });
  }
  return out;
}

/** The shell a macro sends through. */
export type MacroShell = Pick<Shell, 'command'>;

/**
 * Turns a macro to x (0–1): every parameter of its group that the chain has is set to the
 * value between its two ends, one `set_audio_effect_param` after another. Returns the chain
 * with the new values.
 */
export async function setMacro(
  shell: MacroShell,
  track: string,
  chain: readonly ChainEffect[],
  macroId: MacroId,
  x: number,
): Promise<ChainEffect[]> {
  const out = chain.map((e) => ({ ...e, params: { ...e.params } }));
  for (const s of macroSettings(chain, macroId, x)) {
    out[s.slot]!.params[s.param] = s.value;
    const args = { track, slot: s.slot, param: s.param, value: s.value };
    await shell.command('set_audio_effect_param', args);
  }
  return out;
}

/** The factory rig a new track of this instrument starts with. */
export function defaultRigFor(instrument: unknown): string | null {
  const type = isRecord(instrument) ? instrument.type : instrument;
  if (type === 'bass') return 'Bass DI';
  if (type === 'guitar') return 'Crunch';
  return null;
}
