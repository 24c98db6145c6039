// The set-up wizard's questions and answers, the stored set-up record (`tunvale.setup`) and the
// welcome flag (`tunvale.welcomeSeen`).

import { SETTING_KEYS, readWelcomeSeen } from '../settings/registry';
import { isRecord, readJson, writeText } from '../settings/store';

export const GOALS = [
  { id: 'practise', label: 'Learn and practise songs', about: 'Loop a part, slow it down, play along' },
  { id: 'write', label: 'Write tab', about: 'Type tab fast, with sounds for every track' },
  { id: 'record', label: 'Record my guitar', about: 'Plug in, pick a rig, record takes' },
  { id: 'produce', label: 'Produce full songs', about: 'Tracks, clips, the mixer, effects, export' },
  { id: 'jam', label: 'Jam with loops', about: 'Launch sections and loops in any order' },
  { id: 'kelvane', label: "I'm coming from Kelvane", about: "My .kve songs and Kelvane's keys, as they were" },
] as const;

export type GoalId = (typeof GOALS)[number]['id'];

export const DAWS = [
  { id: 'none', label: "None, or I'm new to this", description: "Tunvale's own layout: calm to start with, every panel a click away", keySet: null },
  {
    id: 'ableton',
    label: 'Ableton Live',
    description: "Tunvale's standard layout is already like it: browser on the left, the detail view at the bottom, Session and Arrangement on Tab",
    keySet: 'tunvale',
  },
  {
    id: 'logic',
    label: 'Logic or GarageBand',
    description: 'Control bar on top, the library on the left, track inputs and outputs on the headers, the mixer and editors in the bottom panel',
    keySet: 'logic',
  },
  {
    id: 'protools',
    label: 'Pro Tools',
    description: 'Two windows, one for editing and one for the mix; inputs and outputs shown on every track; no browser until you ask',
    keySet: 'protools',
  },
  {
    id: 'fl',
    label: 'FL Studio',
    description: 'Patterns first: the Session opens first, the browser on the left, the mixer in its own window, the note editor at the bottom',
    keySet: 'fl',
  },
  { id: 'reaper', label: 'Reaper', description: 'Track panel on the left, the mixer docked at the bottom, no browser until you ask, compact rows', keySet: 'reaper' },
  {
    id: 'cubase',
    label: 'Cubase or Studio One',
    description: 'Track inputs and outputs on the left, the mixer and editor in the lower zone, the browser on the right',
    keySet: 'cubase',
  },
  {
    id: 'guitarpro',
    label: 'Guitar Pro (tab software)',
    description: 'The tab over the whole window first, the sounds panel on the right, no studio panels until you ask',
    keySet: 'guitarpro',
  },
] as const;

export type DawId = (typeof DAWS)[number]['id'];

export const KEEP_OPTIONS = [
  { id: 'both', label: 'Yes, the layout and the shortcuts' },
  { id: 'layout', label: 'Just the layout' },
  { id: 'none', label: "No, use Tunvale's own" },
] as const;

export type KeepId = (typeof KEEP_OPTIONS)[number]['id'];

export interface Answers {
  /** In the order picked: the first decides what opens first. */
  goals: GoalId[];
  daw: DawId;
  keep: KeepId;
  /** "right" only, and only with Ableton Live. */
  headers?: 'right';
}

export type SetupState = 'due' | 'done' | 'skipped';

export interface SetupRecord {
  state: SetupState;
  answers: Answers;
}

export const SETUP_KEY = SETTING_KEYS.setup;
export const WELCOME_SEEN_KEY = SETTING_KEYS.welcomeSeen;

export function goalById(id: string) {
  return GOALS.find((g) => g.id === id);
}

export function dawById(id: string) {
  return DAWS.find((d) => d.id === id);
}

export function defaultAnswers(): Answers {
  return { goals: [], daw: 'none', keep: 'both' };
}

/** Answers read field by field: known goals without repeats in their order, known DAW and keep values, headers only as allowed. */
export function normaliseAnswers(value: unknown): Answers {
  const source = isRecord(value) ? value : {};
  const goals: GoalId[] = [];
  if (Array.isArray(source.goals)) {
    for (const g of source.goals) {
      const goal = typeof g === 'string' ? goalById(g) : undefined;
      if (goal && !goals.includes(goal.id)) goals.push(goal.id);
    }
  }
  const daw = typeof source.daw === 'string' ? (dawById(source.daw)?.id ?? 'none') : 'none';
  const keep = KEEP_OPTIONS.find((k) => k.id === source.keep)?.id ?? 'both';
  const answers: Answers = { goals, daw, keep };
  if (daw === 'ableton' && source.headers === 'right') answers.headers = 'right';
  return answers;
}

/** A stored record, or null when there is none or its state is not one of the three. */
export function parseSetupRecord(value: unknown): SetupRecord | null {
  if (!isRecord(value)) return null;
  const state = value.state;
  if (state !== 'due' && state !== 'done' && state !== 'skipped') return null;
  return { state, answers: normaliseAnswers(value.answers) };
}

export function readSetupRecord(storage: Storage | null): SetupRecord | null {
  return parseSetupRecord(readJson(storage, SETUP_KEY));
}

export function writeSetupRecord(storage: Storage | null, record: SetupRecord): void {
  writeText(storage, SETUP_KEY, JSON.stringify({ state: record.state, answers: normaliseAnswers(record.answers) }));
}

export function welcomeSeen(storage: Storage | null): boolean {
  return readWelcomeSeen(storage);
}

export function markWelcomeSeen(storage: Storage | null): void {
  writeText(storage, WELCOME_SEEN_KEY, '1');
}

/** Whether the answers call for the guitar set-up: no goals, or practise, record or jam among them. */
export function needsGuitar(goals: readonly GoalId[]): boolean {
  return goals.length === 0 || goals.some((g) => g === 'practise' || g === 'record' || g === 'jam');
}

/** The answers with a DAW chosen: the headers answer goes unless it is Ableton Live. */
export function chooseDaw(answers: Answers, daw: DawId): Answers {
  const next: Answers = { ...answers, daw };
  if (daw !== 'ableton') delete next.headers;
  return next;
}

/** A goal card clicked: added at the end, or removed (the others keep their order). */
export function toggleGoal(answers: Answers, goal: GoalId): Answers {
  return { ...answers, goals: answers.goals.includes(goal) ? answers.goals.filter((g) => g !== goal) : [...answers.goals, goal] };
}
