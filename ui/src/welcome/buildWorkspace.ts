// A workspace built from the wizard's answers (layout, bars and key set, with a note for every
// choice made), its one-line summary and the boxes of its small picture.

import { keySetById } from '../keys/sets';
import { DEFAULT_BARS, DEFAULT_LAYOUT, MIXER_PLACE_LABELS, tabEditorCovers, type Bars, type Layout } from '../settings/layout';
import type { Setup } from '../settings/setup';
import { BUILT_INS, builtInSetup } from '../workspaces/workspaces';
import { dawById, goalById, normaliseAnswers, type Answers } from './answers';

export interface Built {
  setup: Setup;
  notes: string[];
}

const lower = (text: string) => text.toLowerCase();

function workspaceOf(goal: string): Setup {
  return builtInSetup(BUILT_INS.find((b) => b.id === goal)!);
}

function aboutOf(goal: string): string {
  return lower(BUILT_INS.find((b) => b.id === goal)!.about);
}

export const KEYS_KELVANE = "Keys: Tunvale's own, because you're coming from Kelvane (its F5, F6 and F8 stay). Tools > Options > Keys has the other sets.";
export const KEYS_OWN = "Keys: Tunvale's own (Kelvane's keys in the tab editor, F5 / F6 / F8 to play and stop).";
export const NO_GOALS = "Tunvale's standard layout: the tab and the control bar, every panel a click away.";

/** Builds the workspace the answers ask for. */
export function buildWorkspace(given: Answers): Built {
  const answers = normaliseAnswers(given);
  const goals = answers.goals;
  let layout: Layout = { ...DEFAULT_LAYOUT };
  let bars: Bars = { ...DEFAULT_BARS };
  const notes: string[] = [];

  if (goals.length === 0) {
    notes.push(NO_GOALS);
  } else {
    const first = workspaceOf(goals[0]!);
    layout = { ...first.layout };
    bars = { ...first.bars };
    notes.push(`${goalById(goals[0]!)!.label}: ${aboutOf(goals[0]!)}.`);
    for (const goal of goals.slice(1)) {
      const more = workspaceOf(goal);
      const m = more.layout;
      for (const field of ['browser', 'detail', 'io', 'sends', 'mixer', 'tempoLane'] as const) if (m[field]) layout[field] = true;
      if (m.detail && !first.layout.detail && layout.detailTab === DEFAULT_LAYOUT.detailTab) layout.detailTab = m.detailTab;
      if (m.mixerPlace !== 'detail' && layout.mixerPlace === 'detail' && !first.layout.detail) layout.mixerPlace = m.mixerPlace;
      if (more.bars.mainToolbar) bars.mainToolbar = true;
      notes.push(`${goalById(goal)!.label} adds: ${aboutOf(goal)}.`);
    }
  }

  const daw = dawById(answers.daw)!;
  if (answers.daw !== 'none' && answers.keep !== 'none') {
    const arrangementLayout = layout.view === 'arrangement' && !layout.tabEditor;
    switch (answers.daw) {
      case 'logic':
        layout = { ...layout, controlBar: 'top', browser: true, browserSide: 'left', io: true, detail: true, mixerPlace: 'detail' };
        notes.push('Like Logic or GarageBand: the control bar on top, inputs and outputs on the track headers, the mixer and editors in the bottom panel.');
        break;
      case 'protools':
        layout = { ...layout, mixerPlace: 'window', io: true, browser: false, detailTab: layout.detailTab === 'mixer' ? 'devices' : layout.detailTab };
        notes.push('Like Pro Tools: the mixer in a window of its own beside the editing window, inputs and outputs on every track, the browser hidden until you ask.');
        break;
      case 'fl':
        layout = { ...layout, browser: true, browserSide: 'left', mixerPlace: 'window', detail: true, detailTab: 'clip', view: arrangementLayout ? 'session' : layout.view };
        notes.push(
          'Like FL Studio: ' +
            (arrangementLayout ? 'the Session (patterns to launch) opens first, ' : '') +
            'the browser on the left, the mixer in its own window, the note editor at the bottom.',
        );
        break;
      case 'reaper':
        layout = { ...layout, mixerPlace: 'detail', detail: true, detailTab: 'mixer', browser: false, density: 'compact' };
        notes.push('Like Reaper: the mixer docked at the bottom, the browser hidden until you ask, compact rows.');
        break;
      case 'cubase':
        layout = { ...layout, io: true, mixerPlace: 'detail', detail: true, detailTab: 'mixer', browser: true, browserSide: 'right' };
        notes.push('Like Cubase or Studio One: inputs and outputs on the track headers, the mixer in the lower zone, the browser on the right.');
        break;
      case 'guitarpro':
        layout = { ...layout, browser: true, browserSide: 'right', io: false, sends: false, mixer: false, tempoLane: false, mixerPlace: 'detail' };
        if (arrangementLayout) layout = { ...layout, tabEditor: true, overview: false };
        notes.push('Like Guitar Pro: ' + (arrangementLayout ? 'the tab over the whole window first, ' : '') + 'the sounds panel on the right, no studio panels until you ask.');
        break;
      case 'ableton':
        if (answers.headers === 'right') layout = { ...layout, headerSide: 'right' };
        notes.push("Like Ableton Live: Tunvale's standard layout already is (browser on the left, the detail view at the bottom, Tab between the Arrangement and the Session).");
        if (answers.headers === 'right') {
          notes.push('Track headers on the right of the lanes, as you asked: the tab, the clips and the rulers start at the left edge. Customise moves them back.');
        }
        break;
    }
  }

  if (layout.mixerPlace === 'session' && layout.view !== 'session') layout = { ...layout, mixerPlace: 'detail' };

  let keySet = 'tunvale';
  if (answers.daw !== 'none' && answers.keep === 'both' && daw.keySet !== null) {
    if (goals.includes('kelvane') && daw.keySet !== 'tunvale') {
      notes.push(KEYS_KELVANE);
    } else {
      keySet = daw.keySet;
      if (keySet !== 'tunvale') {
        notes.push(`Keys: the ${daw.label} habits, with Kelvane's typing keys untouched in the tab editor. Tools > Options > Keys shows and changes every key.`);
      }
    }
  }
  if (keySet === 'tunvale' && !notes.some((n) => n.startsWith('Keys:'))) notes.push(KEYS_OWN);

  return { setup: { layout, bars, practiceMode: false, theme: null, keySet }, notes };
}

function headerParts(layout: Layout): string[] {
  const parts: string[] = [];
  if (layout.io) parts.push('inputs and outputs');
  if (layout.sends) parts.push('sends');
  if (layout.mixer) parts.push('volume and pan');
  return parts;
}

/** The set-up in one line: what it opens with, the browser, mixer, control bar, headers, density and keys. */
export function summary(setup: Setup): string {
  const { layout } = setup;
  const parts: string[] = [];
  parts.push('Opens with ' + (layout.view === 'session' ? 'the Session' : tabEditorCovers(layout) ? 'the tab over the whole window' : 'the Arrangement'));
  parts.push(layout.browser ? `browser on the ${layout.browserSide}` : 'browser hidden');
  parts.push('mixer ' + lower(MIXER_PLACE_LABELS[layout.mixerPlace]));
  parts.push(`control bar at the ${layout.controlBar}`);
  const shown = headerParts(layout);
  parts.push(shown.length > 0 ? `track headers with ${shown.join(', ')}` : 'slim track headers');
  if (layout.headerSide === 'right') parts.push('track headers on the right of the lanes');
  parts.push(`${layout.density} rows`);
  const set = setup.keySet ?? 'tunvale';
  parts.push(set === 'tunvale' ? "Tunvale's own keys" : 'keys ' + (keySetById(set)?.name ?? set).replace(/^Like\b/, 'like'));
  return parts.join('; ') + '.';
}

export type BoxKind = 'controlBar' | 'browser' | 'headers' | 'main' | 'detail' | 'mixerWindow';

export interface PictureBox {
  kind: BoxKind;
  text: string;
  /** The side or end it sits at. */
  place?: 'top' | 'bottom' | 'left' | 'right';
  /** A box drawn inside this one. */
  inner?: string;
}

/** The picture's label and boxes, in drawing order. */
export function picture(setup: Setup): { label: string; boxes: PictureBox[] } {
  const { layout, bars } = setup;
  const covers = tabEditorCovers(layout);
  const session = layout.view === 'session';
  const boxes: PictureBox[] = [];
  if (bars.playToolbar) boxes.push({ kind: 'controlBar', text: 'Control bar', place: layout.controlBar });
  if (layout.browser && !covers) boxes.push({ kind: 'browser', text: 'Browser', place: layout.browserSide });
  if (!covers && !session) {
    const parts = [layout.io ? 'In/Out' : '', layout.sends ? 'Sends' : '', layout.mixer ? 'Vol' : ''].filter((p) => p !== '');
    boxes.push({ kind: 'headers', text: parts.length > 0 ? parts.join(' · ') : 'Tracks', place: layout.headerSide });
  }
  const main: PictureBox = { kind: 'main', text: session ? 'Session' : covers ? 'Tab editor' : 'Arrangement' };
  if (session && layout.mixerPlace === 'session' && layout.mixer) main.inner = 'Mixer';
  boxes.push(main);
  if (layout.detail && !covers) {
    boxes.push({ kind: 'detail', text: layout.detailTab === 'mixer' ? 'Mixer' : layout.detailTab === 'clip' ? 'Clip editor' : 'Devices', place: 'bottom' });
  }
  if (layout.mixerPlace === 'window') boxes.push({ kind: 'mixerWindow', text: 'Mixer', inner: 'its own window' });
  return { label: `A drawing of the window: ${summary(setup)}`, boxes };
}
