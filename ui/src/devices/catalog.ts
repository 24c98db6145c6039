// What the device views derive from the declared effect catalogue (`effect_catalog`'s entries):
// an effect's shown name and family, a parameter's value, the EQ's bands.

import { isRecord } from '../settings/store';
import type { EffectInfo, EffectSpec, ParamSpec, PluginRef } from '../generated/commands';

export type { EffectInfo, EffectSpec, ParamSpec };

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function catalogEntry(catalog: readonly EffectInfo[] | null, kind: unknown): EffectInfo | null {
  return catalog?.find((e) => e.kind === kind) ?? null;
}

export function pluginOf(effect: EffectSpec): PluginRef | null {
  return effect.plugin ?? null;
}

/** The name an effect shows without its own name: the plug-in's, else the catalogue's, else the kind. */
export function defaultEffectName(effect: EffectSpec, catalog: readonly EffectInfo[] | null): string {
  const plugin = pluginOf(effect);
  if (plugin && typeof plugin.name === 'string' && plugin.name !== '') return plugin.name;
  const entry = catalogEntry(catalog, effect.kind);
  if (entry) return entry.name;
  return String(effect.kind ?? '');
}

/** The name an effect shows: its own, else its default name. */
export function effectName(effect: EffectSpec, catalog: readonly EffectInfo[] | null): string {
  return typeof effect.name === 'string' && effect.name !== '' ? effect.name : defaultEffectName(effect, catalog);
}

/** "plugin" for a plug-in, else the kind's prefix before the first dot. */
export function effectFamily(effect: EffectSpec): string {
  if (pluginOf(effect)) return 'plugin';
  const kind = String(effect.kind ?? '');
  const dot = kind.indexOf('.');
  return dot < 0 ? kind : kind.slice(0, dot);
}

/** A plug-in's state key, or '' without one. */
export function stateKey(effect: EffectSpec): string {
  const plugin = pluginOf(effect);
  return plugin && typeof plugin.state === 'string' ? plugin.state : '';
}

/** "<vendor> · <FORMAT>" of a plug-in. */
export function pluginLine(plugin: PluginRef): string {
  const vendor = plugin.vendor ?? '';
  const format = plugin.format?.toUpperCase() ?? '';
  return [vendor, format].filter((s) => s !== '').join(' · ');
}

/** A parameter's value: the effect's own, else the default, else the minimum. */
export function paramValue(effect: EffectSpec, spec: ParamSpec): number {
  const params = isRecord(effect.params) ? effect.params : {};
  const v = params[spec.id];
  if (finite(v)) return v;
  return finite(spec.default) ? spec.default : spec.min;
}

/** Band parameters of the EQ: ids starting with "b" and a digit. */
export function isBandParam(id: string): boolean {
  return /^b\d/.test(id);
}

/** The band a band parameter belongs to, or null. */
export function bandOf(id: string): number | null {
  const m = /^b(\d+)/.exec(id);
  return m ? Number(m[1]) : null;
}

/** The parameters shown under an EQ: every non-band parameter, then the selected band's. */
export function eqShownParams(params: readonly ParamSpec[], band: number): ParamSpec[] {
  return [...params.filter((p) => !isBandParam(p.id)), ...params.filter((p) => bandOf(p.id) === band)];
}

/** A deep copy with an empty id, so that the back end gives it one. */
export function copiedEffect(effect: EffectSpec): EffectSpec {
  const copy = JSON.parse(JSON.stringify(effect)) as EffectSpec;
  copy.id = '';
  return copy;
}
