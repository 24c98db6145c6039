// Ask's search: the tokenizer, the synonym table, a BM25 ranking over the answer index, the
// prompt the optional local model gets, the reading of its reply, the palette entries an answer
// names ("Show me") and the Help text index that gives each answer's Help topic its title.

import { ANSWERS, type Answer } from './answers';
import { topicMarkup, TOPICS } from './topics';

const STOP_WORDS: ReadonlySet<string> = new Set(
  'a an the i to do how can is it in on of for and or my me with what where does from at be this that you your there when'.split(' '),
);

/** Stemmed query words and the phrases added for them at half weight. */
export const SYNONYMS: Readonly<Record<string, readonly string[]>> = {
  record: ['recording', 'take', 'arm', 'capture'],
  slow: ['speed', 'slower', 'tempo'],
  slower: ['speed'],
  faster: ['speed'],
  speed: ['tempo', 'slow'],
  repeat: ['loop'],
  loop: ['repeat', 'cycle'],
  tune: ['tuner', 'tuning'],
  tuner: ['tune', 'set up my guitar'],
  amp: ['rig', 'rigs', 'amplifier'],
  tone: ['rig', 'amp', 'sound'],
  pedal: ['effect', 'effects', 'rig'],
  effect: ['effects', 'chain', 'device', 'pedal'],
  plugin: ['plugins', 'vst3', 'clap', 'vst'],
  vst: ['plugin', 'plugins', 'vst3'],
  volume: ['meter', 'pan', 'mixer', 'level'],
  loud: ['volume', 'meter', 'loudness'],
  quiet: ['volume', 'meter'],
  mix: ['mixer', 'export audio'],
  mp3: ['export audio', 'mp3'],
  wav: ['export audio', 'wav'],
  render: ['export audio', 'bounce'],
  export: ['export audio', 'mp3', 'wav'],
  save: ['export', 'tnv', 'kve'],
  import: ['open', 'guitar pro', 'musicxml', 'midi'],
  guitarpro: ['guitar pro', 'gp5', 'gpx', 'import'],
  drum: ['drums', 'beat', 'kit', 'drummer'],
  part: ['drummer', 'fill'],
  beat: ['drum', 'drums', 'beat lane'],
  click: ['metronome'],
  metronome: ['click', 'count-in'],
  shortcut: ['keys', 'key'],
  undo: ['undo', 'ctrl+z'],
  share: ['shared', 'share live', 'together', 'collaborate'],
  latency: ['delay', 'buffer', 'audio setup'],
  delay: ['latency'],
  lag: ['latency'],
  twice: ['monitor', 'hear', 'directly'],
  echo: ['monitor', 'latency'],
  hear: ['hear', 'monitor'],
  middle: ['punch'],
  ableton: ['set up tunvale for me', 'workspaces', 'keys', 'daw'],
  logic: ['set up tunvale for me', 'keys', 'daw'],
  reaper: ['set up tunvale for me', 'keys', 'daw'],
  layout: ['customise', 'workspaces'],
  window: ['customise', 'workspaces'],
  rig: ['rigs', 'my rigs', 'chain', 'preset'],
  sound: ['rig', 'rigs'],
  invite: ['join', 'invite code', 'share live'],
  friend: ['share live', 'invite'],
  bandmate: ['share live', 'invite'],
  interface: ['audio', 'input', 'device'],
  midi: ['keyboard', 'piano roll', 'notes'],
  bpm: ['tempo'],
  chord: ['chords'],
  transpose: ['key', 'capo'],
  theme: ['themes', 'colours', 'look'],
};

function stem(word: string): string {
  if (word.length > 5 && word.endsWith('ing')) return word.slice(0, -3);
  if (word.length > 4 && word.endsWith('ed')) return word.slice(0, -2);
  if (word.length > 3 && word.endsWith('s') && !word.endsWith('ss')) return word.slice(0, -1);
  return word;
}

/** The search terms of a text: lower case, split, stop words dropped, stemmed. */
export function tokenize(text: string): string[] {
  const pieces = text.toLowerCase().replaceAll('guitar pro', 'guitarpro').split(/[^a-z0-9+%]+/);
  const terms: string[] = [];
  for (const piece of pieces) {
    if (piece === '' || STOP_WORDS.has(piece)) continue;
    terms.push(stem(piece));
  }
  return terms;
}

const unbraced = (text: string) => text.replace(/[{}]/g, '');

export interface AnswerIndex {
  docs: Array<Map<string, number>>;
  lengths: number[];
  average: number;
  df: Map<string, number>;
}

let built: AnswerIndex | null = null;

/** The answers' documents and their statistics, built on first use. */
function index(): AnswerIndex {
  built ??= buildAnswerIndex();
  return built;
}

/** The documents of the answers and their statistics (the ranking builds them once per page). */
export function buildAnswerIndex(): AnswerIndex {
  const docs: Array<Map<string, number>> = [];
  const lengths: number[] = [];
  const df = new Map<string, number>();
  for (const answer of ANSWERS) {
    const head = tokenize(`${answer.title} ${answer.words}`);
    const terms = [...head, ...head, ...tokenize(unbraced(answer.steps.join(' ')))];
    const tf = new Map<string, number>();
    for (const term of terms) tf.set(term, (tf.get(term) ?? 0) + 1);
    for (const term of tf.keys()) df.set(term, (df.get(term) ?? 0) + 1);
    docs.push(tf);
    lengths.push(terms.length);
  }
  const average = lengths.reduce((a, b) => a + b, 0) / Math.max(1, lengths.length);
  return { docs, lengths, average, df };
}

/** The weighted terms of a question: its own at 1, its synonyms' at 0.5 unless already higher. */
export function queryTerms(question: string): Map<string, number> {
  const terms = new Map<string, number>();
  const own = tokenize(question);
  for (const term of own) terms.set(term, 1);
  for (const term of own) {
    for (const phrase of SYNONYMS[term] ?? []) {
      for (const added of tokenize(phrase)) {
        if ((terms.get(added) ?? 0) < 0.5) terms.set(added, 0.5);
      }
    }
  }
  return terms;
}

/** Every answer scoring above 0 with its index and score, best first; equal scores keep the index's order. */
export function scored(question: string): Array<{ i: number; score: number }> {
  const { docs, lengths, average, df } = index();
  const n = docs.length;
  const terms = [...queryTerms(question)];
  const found: Array<{ i: number; score: number }> = [];
  docs.forEach((doc, i) => {
    let score = 0;
    const norm = 1.2 * (0.25 + (0.75 * lengths[i]!) / average);
    for (const [term, weight] of terms) {
      const tf = doc.get(term);
      if (tf === undefined) continue;
      const d = df.get(term) ?? 0;
      const idf = Math.log(1 + (n - d + 0.5) / (d + 0.5));
      score += (weight * idf * (tf * 2.2)) / (tf + norm);
    }
    if (score > 0) found.push({ i, score });
  });
  found.sort((a, b) => b.score - a.score || a.i - b.i);
  return found;
}

/** Up to `k` answers for the question, best first. */
export function rank(question: string, k = 8): Answer[] {
  return scored(question)
    .slice(0, k)
    .map((s) => ANSWERS[s.i]!);
}

export const SYSTEM_PROMPT =
  "You are the help inside Tunvale, a guitar tab editor and DAW. Below are numbered help answers and a user's question. Reply with the number of the answer that answers the question. Reply 0 if none of them answers it, for example a question that is not about using Tunvale. Reply with the number only.";

/** The model's system and user texts for a question and its numbered candidates. */
export function prompt(question: string, candidates: readonly Answer[]): { system: string; user: string } {
  const lines = candidates.map((a, i) => `${i + 1}. ${a.title}: ${unbraced(a.steps[0] ?? '')}`);
  return { system: SYSTEM_PROMPT, user: `Answers:\n${lines.join('\n')}\n\n\nQuestion: ${question}` };
}

/** The candidate the model's reply names, "none" for 0, or null when the reply cannot be read. */
export function readReply(reply: string, candidates: readonly Answer[]): Answer | 'none' | null {
  const text = reply.replace(/<think>[\s\S]*?<\/think>/g, '').trim();
  const found = /^\D{0,12}(\d{1,2})\b/.exec(text);
  if (!found) return null;
  const n = Number(found[1]);
  if (n === 0) return 'none';
  return candidates[n - 1] ?? null;
}

/** Lower case, no "…" or "...", single spaces, trimmed. */
export function normalise(text: string): string {
  return text.toLowerCase().replaceAll('…', '').replaceAll('...', '').replace(/\s+/g, ' ').trim();
}

export interface RunnableEntry {
  id: string;
  label: string;
  disabled: boolean;
  run: () => void;
}

/** The first three enabled palette entries whose label (5 characters or more) the answer's steps name. */
export function commandsFor<E extends RunnableEntry>(answer: Answer, entries: readonly E[]): E[] {
  const text = normalise(unbraced(answer.steps.join(' ')));
  const shown: E[] = [];
  for (const entry of entries) {
    if (shown.length === 3) break;
    if (entry.disabled) continue;
    const label = normalise(entry.label);
    if (label.length >= 5 && text.includes(label)) shown.push(entry);
  }
  return shown;
}

export interface HelpTextEntry {
  topic: string;
  topicTitle: string;
  heading: string;
  text: string;
}

const ENTITIES: Readonly<Record<string, string>> = { '&gt;': '>', '&lt;': '<', '&amp;': '&', '&quot;': '"', '&#39;': "'", '&apos;': "'", '&nbsp;': '\u00a0' };

/** Markup made plain: tags removed, the six entities decoded, white space collapsed, trimmed. */
export function plainText(markup: string): string {
  return markup
    .replace(/<[^>]*>/g, '')
    .replace(/&(?:gt|lt|amp|quot|#39|apos|nbsp);/g, (e) => ENTITIES[e]!)
    .replace(/\s+/g, ' ')
    .trim();
}

/** The entries of one topic's markup, in order. */
export function helpTextEntries(topic: string, topicTitle: string, markup: string): HelpTextEntry[] {
  const entries: HelpTextEntry[] = [];
  let heading = '';
  for (const m of markup.matchAll(/<(h4|p|li)(?:\s[^>]*)?>([\s\S]*?)<\/\1>/g)) {
    const text = plainText(m[2]!);
    if (m[1] === 'h4') heading = text;
    else if (text.length > 12) entries.push({ topic, topicTitle, heading, text });
  }
  return entries;
}

let helpIndex: HelpTextEntry[] | null = null;

/** The Help text index over every topic (built once per page by helpText). */
export function buildHelpText(): HelpTextEntry[] {
  return TOPICS.flatMap((t) => helpTextEntries(t.id, t.title, topicMarkup(t)));
}

/** The Help text index, built on first use. */
export function helpText(): readonly HelpTextEntry[] {
  helpIndex ??= buildHelpText();
  return helpIndex;
}

/** The title of a Help topic, or "Help topics" for an id that names none. */
export function topicTitle(id: string): string {
  return helpText().find((e) => e.topic === id)?.topicTitle ?? 'Help topics';
}
