// The credits of what comes with the program, as the Credits and licences dialog reads them:
// the readers of `builtin_plugins`, `bundled_credits` and `third_party_notices` (each takes
// whatever JSON came and never throws, dropping entries it cannot use), the plug-ins by kind and
// the rule for which addresses become links.

import { pageLinkAllowed } from '../shell/links';

export interface BuiltinComponent {
  name: string;
  version: string;
  licence: string;
  note: string;
  url: string;
  licenceText: string;
}

export interface BuiltinCredit {
  id: string;
  name: string;
  version: string;
  copyright: string;
  licence: string;
  description: string;
  source: string;
  sourcePublished: boolean;
  components: BuiltinComponent[];
  licenceText: string;
}

export interface BundledCredit {
  id: string;
  name: string;
  version: string;
  kind: string;
  by: string;
  licence: string;
  website: string;
  source: string;
  donate: string;
  licenceText: string;
}

export interface CreditList<T> {
  plugins: T[];
  problems: string[];
}

type Fields = Record<string, unknown>;

function record(value: unknown): Fields | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Fields) : null;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function list<T>(reply: unknown, item: (fields: Fields) => T | null): CreditList<T> {
  const r = record(reply);
  const plugins = Array.isArray(r?.plugins) ? r!.plugins.flatMap((p) => {
    const fields = record(p);
    const read = fields ? item(fields) : null;
    return read ? [read] : [];
  }) : [];
  return { plugins, problems: texts(r?.problems) };
}

function component(fields: Fields): BuiltinComponent | null {
  const name = text(fields.name);
  if (name === '') return null;
  return { name, version: text(fields.version), licence: text(fields.licence), note: text(fields.note), url: text(fields.url), licenceText: text(fields.licenceText) };
}

/** The reply of `builtin_plugins`: plug-ins without a name are dropped. */
export function readBuiltinPlugins(reply: unknown): CreditList<BuiltinCredit> {
  return list(reply, (f) => {
    const name = text(f.name);
    if (name === '') return null;
    return {
      id: text(f.id),
      name,
      version: text(f.version),
      copyright: text(f.copyright),
      licence: text(f.licence),
      description: text(f.description),
      source: text(f.source),
      sourcePublished: f.sourcePublished === true,
      components: Array.isArray(f.components) ? f.components.flatMap((c) => {
        const fields = record(c);
        const read = fields ? component(fields) : null;
        return read ? [read] : [];
      }) : [],
      licenceText: text(f.licenceText),
    };
  });
}

/** The reply of `bundled_credits`: plug-ins without a name are dropped. */
export function readBundledCredits(reply: unknown): CreditList<BundledCredit> {
  return list(reply, (f) => {
    const name = text(f.name);
    if (name === '') return null;
    return {
      id: text(f.id),
      name,
      version: text(f.version),
      kind: text(f.kind),
      by: text(f.by),
      licence: text(f.licence),
      website: text(f.website),
      source: text(f.source),
      donate: text(f.donate),
      licenceText: text(f.licenceText),
    };
  });
}

/** The reply of `third_party_notices`: its text, empty for anything else. */
export function readNotices(reply: unknown): string {
  return text(reply);
}

/** The sections of the shipped plug-ins, in order, with the kinds each takes. */
export const KIND_SECTIONS: ReadonlyArray<{ title: string; kind: string }> = [
  { title: 'Instruments', kind: 'instrument' },
  { title: 'Effects', kind: 'effect' },
  { title: 'MIDI tools', kind: 'midi' },
];

/**
 * The plug-ins of each kind's section that has any, in the reply's order. A kind the program
 * does not know goes with the effects, where the plug-in browser files an unknown set too, so
 * that no credit is left out.
 */
export function byKind(plugins: readonly BundledCredit[]): Array<{ title: string; plugins: BundledCredit[] }> {
  const known = new Set(KIND_SECTIONS.map((s) => s.kind));
  return KIND_SECTIONS.map((s) => ({
    title: s.title,
    plugins: plugins.filter((p) => p.kind === s.kind || (s.kind === 'effect' && !known.has(p.kind))),
  })).filter((s) => s.plugins.length > 0);
}

/**
 * Whether an address is shown as a link: it starts with "http://" or "https://" in any case, and
 * it is one the shell's link.open takes (so that no link is shown that could not open).
 */
export function linkable(url: string): boolean {
  return /^https?:\/\//i.test(url) && pageLinkAllowed(url);
}
