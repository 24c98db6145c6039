// Lesson links: the video id of a link, the start time's text both ways, the dialog's rows from
// the stored lessons and back, what a row teaches, and the lesson entry the control bar's button
// opens for the section being practised.

import type { Lesson, Project } from '../generated/commands';

export const SHORT_HOST = 'youtu.be';
export const MAIN_HOST = 'youtube.com';
export const EMBED_HOST = 'youtube-nocookie.com';
export const EXAMPLE_SHORT = 'https://youtu.be/dQw4w9WgXcQ';
export const EXAMPLE_WATCH = 'https://www.youtube.com/watch?v=dQw4w9WgXcQ';

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;

export const isVideoId = (text: string) => VIDEO_ID.test(text);

/** The short watch link of a video id. */
export const shortLink = (videoId: string) => `https://${SHORT_HOST}/${videoId}`;

const upTo = (text: string, stops: string) => {
  let end = text.length;
  for (const c of stops) {
    const i = text.indexOf(c);
    if (i >= 0 && i < end) end = i;
  }
  return text.slice(0, end);
};

/** The video id a link names, or null when it is not a video link. */
export function videoIdOf(link: string): string | null {
  const trimmed = link.trim();
  if (isVideoId(trimmed)) return trimmed;
  const rest = trimmed.replace(/^https?:\/\//i, '');
  const slash = rest.indexOf('/');
  const host = (slash < 0 ? rest : rest.slice(0, slash)).toLowerCase().replace(/^(www\.|m\.|music\.)/, '');
  const path = slash < 0 ? '' : rest.slice(slash + 1);
  let id: string | null = null;
  if (host === SHORT_HOST) id = upTo(path, '?&#/');
  else if (host === MAIN_HOST || host === EMBED_HOST) {
    const q = path.indexOf('?');
    const before = q < 0 ? path : path.slice(0, q);
    const query = q < 0 ? '' : path.slice(q + 1);
    if (before === 'watch' || before === '') {
      for (const pair of upTo(query, '#').split('&')) {
        const eq = pair.indexOf('=');
        if (eq >= 0 && pair.slice(0, eq) === 'v') {
          id = pair.slice(eq + 1);
          break;
        }
      }
    } else {
      const segments = before.split('/');
      if (['shorts', 'embed', 'live', 'v'].includes(segments[0]!) && segments.length > 1) id = upTo(segments[1]!, '?#');
    }
  }
  return id !== null && isVideoId(id) ? id : null;
}

/** Seconds of a start time ("1:05" = 65, "1:02:03" = 3723, "" = 0), or null when it does not parse. */
export function parseStartTime(text: string): number | null {
  const t = text.trim();
  if (t === '') return 0;
  const m = /^(\d+)(?::(\d{1,2}))?(?::(\d{1,2}))?$/.exec(t);
  if (!m) return null;
  const groups = [m[1], m[2], m[3]].filter((g): g is string => g !== undefined).map(Number);
  if (groups.slice(1).some((g) => g >= 60)) return null;
  const value = groups.reduce((acc, g) => acc * 60 + g, 0);
  return Number.isSafeInteger(value) ? value : null;
}

/** The start time's text: empty for 0, m:ss below an hour, else h:mm:ss. */
export function formatStartTime(seconds: number): string {
  const s = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  if (s === 0) return '';
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const rest = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${rest}` : `${m}:${rest}`;
}

export interface LessonRow {
  url: string;
  videoId: string;
  title: string;
  /** A start space, or null for the whole song. */
  space: number | null;
  at: number;
}

export interface StoredLesson {
  url: string;
  title: string;
  chapters: Array<{ space: number; at: number }>;
}

export interface LessonSection {
  from: number;
  to: number;
  name: string;
  firstBar: number;
  lastBar: number;
}

const whole = (v: number | undefined) => (typeof v === 'number' && Number.isFinite(v) ? Math.max(0, Math.floor(v)) : 0);

/** The stored lessons of a `project_settings` reply (`arrangement.lessons`). */
export function storedLessons(project: Pick<Project, 'arrangement'>): Lesson[] {
  return project.arrangement?.lessons ?? [];
}

/** The dialog's rows of stored lessons; a chapter at space 0 is the whole song unless a section starts there. */
export function rowsFromLessons(lessons: readonly Lesson[], sections: ReadonlyArray<{ from: number }>): LessonRow[] {
  const sectionAtZero = sections.some((s) => s.from === 0);
  const rows: LessonRow[] = [];
  for (const lesson of lessons) {
    const videoId = lesson.videoId !== undefined && isVideoId(lesson.videoId) ? lesson.videoId : null;
    if (videoId === null) continue;
    const base = { url: shortLink(videoId), videoId, title: lesson.title ?? '' };
    const chapters = lesson.chapters ?? [];
    if (chapters.length === 0) rows.push({ ...base, space: null, at: 0 });
    for (const c of chapters) {
      const space = whole(c.space);
      rows.push({ ...base, space: space === 0 && !sectionAtZero ? null : space, at: whole(c.at) });
    }
  }
  return rows;
}

/** The stored lessons the rows write, one lesson per row. */
export function lessonsFromRows(rows: readonly LessonRow[]): StoredLesson[] {
  return rows.map((r) => ({
    url: r.url,
    title: r.title,
    chapters: r.space === null ? (r.at > 0 ? [{ space: 0, at: r.at }] : []) : [{ space: r.space, at: r.at }],
  }));
}

/** What a row teaches: "Whole song", the section starting at its space, else "From bar <n>". */
export function teachesText(space: number | null, sections: readonly LessonSection[], barOf: (space: number) => number): string {
  if (space === null) return 'Whole song';
  const section = sections.find((s) => s.from === space);
  return section ? section.name : `From bar ${barOf(space)}`;
}

/** The "Teaches" choices: the sections and the other start spaces of rows, sorted by space. */
export function teachesChoices(rows: readonly LessonRow[], sections: readonly LessonSection[], barOf: (space: number) => number): Array<{ space: number; label: string }> {
  const choices = sections.map((s) => ({ space: s.from, label: s.firstBar === s.lastBar ? `${s.name} (bar ${s.firstBar})` : `${s.name} (bars ${s.firstBar}–${s.lastBar})` }));
  for (const r of rows) {
    if (r.space === null || choices.some((c) => c.space === r.space)) continue;
    choices.push({ space: r.space, label: `From bar ${barOf(r.space)}` });
  }
  return choices.sort((a, b) => a.space - b.space);
}

export const LINK_PROBLEMS = {
  empty: 'Paste the YouTube link of the lesson first.',
  notVideo: `That isn't a YouTube video link. ${EXAMPLE_SHORT} ${EXAMPLE_WATCH} (Shorts and embed links work too).`,
  time: 'Write the start time as minutes:seconds, like 1:05, or leave it empty to start from the beginning.',
} as const;

/** The row the form makes, or its problem. */
export function rowFromForm(form: { link: string; title: string; teaches: number | null; start: string }): LessonRow | { problem: string } {
  const url = form.link.trim();
  if (url === '') return { problem: LINK_PROBLEMS.empty };
  const videoId = videoIdOf(url);
  if (videoId === null) return { problem: LINK_PROBLEMS.notVideo };
  const at = parseStartTime(form.start);
  if (at === null) return { problem: LINK_PROBLEMS.time };
  return { url, videoId, title: form.title.trim() || 'Lesson', space: form.teaches, at };
}

/** The lesson entry for the section in focus: the loop's section, else the cursor's; else the first whole-song row. */
export function lessonEntry(
  rows: readonly LessonRow[],
  sections: readonly Pick<LessonSection, 'from' | 'to' | 'name'>[],
  loop: { start: number; end: number } | null,
  cursorSpace: number,
): (LessonRow & { section?: string }) | null {
  const focus = (loop ? sections.find((s) => s.from === loop.start && s.to === loop.end) : undefined) ?? sections.find((s) => cursorSpace >= s.from && cursorSpace < s.to) ?? null;
  const forSection = focus ? rows.find((r) => r.space === focus.from) : undefined;
  if (forSection && focus) return { ...forSection, section: focus.name };
  return rows.find((r) => r.space === null) ?? null;
}
