// The credits of what comes with the program, as the Credits and licences dialog lists them: the
// replies of `builtin_plugins` and `bundled_credits` without nameless entries, the plug-ins by
// kind and the rule for which addresses become links.

import type { BuiltinPluginEntry, BuiltinPluginsReply, BundledCredit as BundledCreditReply, BundledCreditsReply } from '../generated/commands';
import { pageLinkAllowed } from '../shell/links';

export type BuiltinCredit = BuiltinPluginEntry;

/** A shipped plug-in's credit as the dialog lists it: no donation address is the empty text. */
export type BundledCredit = Omit<BundledCreditReply, 'donate'> & { donate: string };

/** A reply's plug-ins and the problems met reading their credits. */
export type CreditList<T> = Omit<BuiltinPluginsReply, 'plugins'> & { plugins: T[] };

/** The built-in plug-ins as the dialog lists them: those without a name are left out. */
export function builtinCredits(reply: BuiltinPluginsReply): CreditList<BuiltinCredit> {
  return { plugins: reply.plugins.filter((p) => p.name !== ''), problems: reply.problems };
}

/** The shipped plug-ins as the dialog lists them: those without a name are left out, no donation address is the empty text. */
export function bundledCredits(reply: BundledCreditsReply): CreditList<BundledCredit> {
  return { plugins: reply.plugins.filter((p) => p.name !== '').map((p) => ({ ...p, donate: p.donate ?? '' })), problems: reply.problems };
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
