// The song sections strip over the tab editor: the song's sections as coloured blocks aligned
// with the bars. A block goes to its section, loops it, and is added, renamed, moved and deleted
// here; its context menu also chooses the guitar rig the section switches to. Blocks carry the
// rig and lesson badges (and the best play-along score once there is one).

import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent as ReactMouseEvent } from 'react';
import type { Operation } from '../document/client';
import type { CommandName, Reply, RigIn, SectionRigView, SectionView } from '../generated/commands';
import type { Song } from '../document/types';
import { errorText } from '../shell/client';
import type { Section } from '../transport/controls';
import { useDismiss } from '../controls/dismiss';
import { useWindowStore } from '../document/hooks';
import { bestBadge, type Best } from '../practice/playAlong';

export const SECTION_HEAD_PX = 196;
export const NO_COLOUR = '#8a919a';
const MENU_ROOM = 230;
const NAME_LIMIT = 60;

export type SectionRig = SectionRigView;

export interface SongSection extends Section {
  firstBar: number;
  lastBar: number;
  color: string | null;
  rigs: SectionRig[];
}

/** The sections of `song_sections` as the strip holds them; a section without a span is left out. */
export function toSongSections(reply: readonly SectionView[]): SongSection[] {
  return reply.flatMap((s) => {
    if (!(s.to > s.from)) return [];
    const rigs = (s.rigs ?? []).map((r) => ({ track: r.track, name: r.name }));
    return [{ name: s.name, from: s.from, to: s.to, firstBar: s.firstBar, lastBar: s.lastBar, color: s.color ? s.color : null, rigs }];
  });
}

/** The start of the bar holding a space, and its 1-based number. */
export function barAt(song: Pick<Song, 'bars'>, space: number): { start: number; bar: number } {
  let start = 0;
  let bar = 1;
  song.bars.forEach((b, i) => {
    if (b.space <= space) {
      start = b.space;
      bar = i + 1;
    }
  });
  return { start, bar };
}

export type SectionList = Array<{ name: string; space: number; color: string | null }>;

const asList = (sections: readonly SongSection[]): SectionList => sections.map((s) => ({ name: s.name, space: s.from, color: s.color }));

/** The list to send when the name field finishes; null sends nothing. */
export function finishName(sections: readonly SongSection[], field: { mode: 'add'; space: number } | { mode: 'rename'; index: number }, typed: string): SectionList | null {
  const name = typed.trim();
  if (name === '') return null;
  if (field.mode === 'add') return [...asList(sections), { name, space: field.space, color: null }];
  const old = sections[field.index];
  if (!old || old.name === name) return null;
  return asList(sections).map((s, i) => (i === field.index ? { ...s, name } : s));
}

/** Moving a section to a bar start: nothing, a refusal, or the list to send. */
export function moveSection(song: Pick<Song, 'bars'>, sections: readonly SongSection[], index: number, space: number): { list: SectionList } | { error: string } | null {
  const s = sections[index];
  if (!s || s.from === space) return null;
  if (sections.some((o, i) => i !== index && o.from === space)) return { error: `A section already starts at bar ${barAt(song, space).bar}.` };
  return { list: asList(sections).map((o, i) => (i === index ? { ...o, space } : o)) };
}

export function barsText(s: Pick<SongSection, 'firstBar' | 'lastBar'>): string {
  return s.lastBar > s.firstBar ? `bars ${s.firstBar}–${s.lastBar}` : `bar ${s.firstBar}`;
}

interface AudioTrack {
  id: string;
  name: string;
  pedals: number;
}

/** The track a rig choice is for: the picked one, else the first with effects, else the first. */
export function rigTrack(tracks: readonly AudioTrack[], picked: string | null): AudioTrack | null {
  return tracks.find((t) => t.id === picked) ?? tracks.find((t) => t.pedals > 0) ?? tracks[0] ?? null;
}

export interface SectionStripProps {
  song: Song;
  sections: readonly SongSection[];
  /** The section starts that have lessons. */
  lessons: ReadonlySet<number>;
  client: { changingDocument: boolean; command<K extends CommandName>(op: Operation<K>): Promise<Reply[K]> };
  cursorSpace: number;
  zoom: number;
  /** The tab editor's scroll area, whose horizontal scroll the blocks follow. */
  editor: HTMLElement | null;
  /** A change opens the add or rename field at the cursor's bar. */
  addRequest: number;
  /** The audio tracks' names by id, for the rig badges. */
  trackNames?: ReadonlyMap<string, string>;
  /** Best scores per section name, with the track they were played on. */
  best?: { track: string; scores: ReadonlyMap<string, Best> } | null;
  onGoTo(space: number): void;
  onLoop(section: SongSection): void;
  onError(text: string): void;
}

type Field = { mode: 'add'; space: number; bar: number } | { mode: 'rename'; index: number };

interface Menu {
  index: number;
  x: number;
  y: number;
  page: 'main' | 'rigs';
  tracks: AudioTrack[];
  rigNames: string[];
  picked: string | null;
}

export function SectionStrip(props: SectionStripProps) {
  const { song, sections, zoom } = props;
  const [field, setField] = useState<Field | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const menuBox = useRef<HTMLDivElement | null>(null);
  const store = useWindowStore();
  const [scroll, setScroll] = useState(0);
  const unit = 26 * zoom;
  const x = (space: number) => space * unit - scroll + 3;

  useEffect(() => {
    const el = props.editor;
    if (!el) return;
    const follow = () => setScroll(el.scrollLeft);
    follow();
    el.addEventListener('scroll', follow, { passive: true });
    return () => el.removeEventListener('scroll', follow);
  }, [props.editor]);
  const cursorBar = barAt(song, props.cursorSpace);

  // Add or rename at the cursor's bar, asked from elsewhere (Insert > Section…).
  const openAtCursor = () => {
    const at = barAt(song, props.cursorSpace);
    const existing = sections.findIndex((s) => s.from === at.start);
    setField(existing >= 0 ? { mode: 'rename', index: existing } : { mode: 'add', space: at.start, bar: at.bar });
  };
  const firstRequest = useRef(props.addRequest);
  useEffect(() => {
    if (props.addRequest === firstRequest.current) return;
    firstRequest.current = props.addRequest;
    openAtCursor();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.addRequest]);

  useDismiss(menu !== null, menuBox, () => setMenu(null));

  const send = (list: SectionList) => {
    props.client.command({ name: 'set_sections', args: { sections: list } }).catch((f: unknown) => props.onError(errorText(f)));
  };
  const finish = (f: Field, typed: string) => {
    setField(null);
    const list = finishName(sections, f.mode === 'add' ? { mode: 'add', space: f.space } : f, typed);
    if (list) send(list);
  };

  const openMenu = (index: number, at: { x: number; y: number }) => {
    const width = typeof window === 'undefined' ? Infinity : window.innerWidth;
    const place = { x: Math.max(0, Math.min(at.x, width - MENU_ROOM)), y: at.y };
    setMenu({ index, ...place, page: 'main', tracks: [], rigNames: [], picked: null });
    // The menu's data: the audio tracks with their effect counts, from the store's arrangement,
    // and the factory rig names. A reply for a menu closed or opened on another section
    // meanwhile changes nothing.
    void Promise.all([store.settled(), store.catalogue('rig_names').catch(() => null)]).then(([{ arrangement }, names]) => {
      const tracks = (arrangement?.audioTracks ?? []).map((t) => ({ id: t.id ?? '', name: t.name ?? '', pedals: t.effects?.length ?? 0 }));
      const rigNames = names ?? [];
      setMenu((m) => (m && m.index === index ? { ...m, tracks, rigNames } : m));
    });
  };

  const setRig = (section: SongSection, track: string, rig: RigIn | null) => {
    setMenu(null);
    props.client.command({ name: 'set_section_rig', args: { space: section.from, track, rig } }).catch((f: unknown) => props.onError(errorText(f)));
  };

  const keep = (e: ReactKeyboardEvent<HTMLElement>) => {
    if (!e.ctrlKey && !e.metaKey && !e.altKey) e.stopPropagation();
  };

  if (sections.length === 0 && !field) return <div className="section-strip no-sections" role="group" aria-label="Song sections" />;

  const changing = props.client.changingDocument;
  const visibleLeft = 0;
  return (
    <div className="section-strip" role="group" aria-label="Song sections" onKeyDown={keep}>
      <div className="section-strip-head" style={{ width: `${SECTION_HEAD_PX}px` }}>
        <span className="section-strip-title">SECTIONS</span>
        <button
          type="button"
          className="section-add"
          aria-label={`Add a section at bar ${cursorBar.bar}`}
          title={`Add a section at the cursor's bar (${cursorBar.bar}) — Insert > Section…`}
          disabled={changing}
          onClick={openAtCursor}
        >
          + Add
        </button>
      </div>
      <div className="section-lane">
        {sections.map((s, i) => {
          const left = x(s.from);
          const width = Math.max(4, (s.to - s.from) * unit);
          const renaming = field?.mode === 'rename' && field.index === i;
          const bars = barsText(s);
          const hidden = visibleLeft - left;
          const indent = hidden > 0 ? 6 + Math.min(hidden, width - 90) : 0;
          const rigs = s.rigs.filter((r) => r.name !== '');
          const best = props.best?.scores.get(s.name) ?? null;
          return (
            <div
              key={`${s.name}-${s.from}`}
              className="section-block"
              style={{ left: `${left}px`, width: `${width}px`, ['--section' as string]: s.color ?? NO_COLOUR }}
              onClick={(e) => {
                if (!(e.target as Element).closest('button, input')) props.onGoTo(s.from);
              }}
              onDoubleClick={(e) => {
                if (!(e.target as Element).closest('input')) setField({ mode: 'rename', index: i });
              }}
              onContextMenu={(e: ReactMouseEvent) => {
                e.preventDefault();
                openMenu(i, { x: e.clientX, y: e.clientY });
              }}
            >
              {renaming ? (
                <NameField label={`Rename section ${s.name}`} initial={s.name} onDone={(t) => finish(field!, t)} onCancel={() => setField(null)} />
              ) : (
                <button
                  type="button"
                  className="section-name"
                  style={indent > 0 ? { paddingLeft: `${indent}px` } : undefined}
                  aria-label={`Section ${s.name}, ${bars}`}
                  title={`${s.name} · ${bars}. Click: go there · double-click: rename · right-click: loop, move, delete`}
                  onClick={() => props.onGoTo(s.from)}
                  onKeyDown={(e) => {
                    if (e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) {
                      e.preventDefault();
                      const r = e.currentTarget.getBoundingClientRect();
                      openMenu(i, { x: r.left, y: r.bottom });
                    }
                  }}
                >
                  {s.name}
                </button>
              )}
              {best && props.best
                ? (() => {
                    const badge = bestBadge(best, s.name, props.best.track);
                    const stars = Math.min(5, Math.max(0, Math.round(best.stars)));
                    return (
                      <span className="section-best" role="img" aria-label={`Best ${stars} star${stars === 1 ? '' : 's'}`} title={badge.title}>
                        {badge.text}
                      </span>
                    );
                  })()
                : null}
              {rigs.length > 0 ? (
                <span
                  className="section-rig"
                  data-help="sectionRig"
                  role="img"
                  aria-label={`Rig from ${s.name}: ${rigs.map((r) => r.name).join(', ')}`}
                  title={`From here the guitar sounds through the ${rigs.map((r) => `${r.name} rig (${props.trackNames?.get(r.track) ?? r.track})`).join(' and ')}, until a later section carries another. Right-click the section to change it.`}
                >
                  {rigs.map((r) => r.name).join(' · ')}
                </span>
              ) : null}
              {props.lessons.has(s.from) ? (
                <span className="section-lesson" role="img" aria-label={`${s.name} has a lesson`} title="This section has a lesson: ▶ Watch the lesson in the practice bar">
                  ▶
                </span>
              ) : null}
              {width > 70 ? (
                <button type="button" className="section-loop" aria-label={`Loop ${s.name}`} title={`Loop ${s.name} (${bars})`} onClick={() => props.onLoop(s)}>
                  ↻
                </button>
              ) : null}
            </div>
          );
        })}
        {field?.mode === 'add' ? (
          <div className="section-block adding" style={{ left: `${x(field.space)}px`, width: `${Math.max(140, 4 * unit)}px`, ['--section' as string]: NO_COLOUR }}>
            <NameField label={`New section name at bar ${field.bar}`} placeholder="Verse, Chorus, Solo…" initial="" onDone={(t) => finish(field, t)} onCancel={() => setField(null)} />
          </div>
        ) : null}
      </div>
      {menu && sections[menu.index] ? (
        <div ref={menuBox}>
          <SectionMenu
            menu={menu}
            section={sections[menu.index]!}
            cursor={cursorBar}
            onClose={() => setMenu(null)}
            onPage={(page) => setMenu((m) => (m ? { ...m, page } : m))}
            onPick={(picked) => setMenu((m) => (m ? { ...m, picked } : m))}
            onLoop={() => {
              setMenu(null);
              props.onLoop(sections[menu.index]!);
            }}
            onRename={() => {
              setMenu(null);
              setField({ mode: 'rename', index: menu.index });
            }}
            onMove={() => {
              setMenu(null);
              const r = moveSection(song, sections, menu.index, cursorBar.start);
              if (!r) return;
              if ('error' in r) props.onError(r.error);
              else send(r.list);
            }}
            onDelete={() => {
              setMenu(null);
              send(asList(sections).filter((_, i) => i !== menu.index));
            }}
            onRig={(track, rig) => setRig(sections[menu.index]!, track, rig)}
          />
        </div>
      ) : null}
    </div>
  );
}

/** The name field: 60 characters, its text selected on focus; Enter or leaving finishes it once, Escape cancels. */
function NameField(props: { label: string; placeholder?: string; initial: string; onDone(text: string): void; onCancel(): void }) {
  const [text, setText] = useState(props.initial);
  const done = useRef(false);
  const el = useRef<HTMLInputElement | null>(null);
  useEffect(() => el.current?.focus(), []);
  const end = (finish: boolean) => {
    if (done.current) return;
    done.current = true;
    if (finish) props.onDone(el.current?.value ?? text);
    else props.onCancel();
  };
  return (
    <input
      ref={el}
      className="section-input"
      aria-label={props.label}
      placeholder={props.placeholder}
      maxLength={NAME_LIMIT}
      value={text}
      onChange={(e) => setText(e.currentTarget.value)}
      onFocus={(e) => e.currentTarget.select()}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          end(true);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          end(false);
        }
      }}
      onBlur={() => end(true)}
    />
  );
}

/** The small button that asks for a section at the cursor's bar from outside the strip. */
export function SectionHint(props: { onAdd(): void; disabled?: boolean }) {
  return (
    <button
      type="button"
      className="section-hint"
      aria-label="+ Add a section (Insert > Section…)"
      title="Name the cursor's bar (Intro, Verse, Solo…) on a strip over the tab (Insert > Section…)"
      disabled={props.disabled}
      onClick={props.onAdd}
    >
      + Section
    </button>
  );
}

const NO_AUDIO = 'Add an audio track for your guitar first (+ Track > Audio): a rig lives on it';

function SectionMenu(props: {
  menu: Menu;
  section: SongSection;
  cursor: { start: number; bar: number };
  onClose(): void;
  onPage(page: Menu['page']): void;
  onPick(track: string): void;
  onLoop(): void;
  onRename(): void;
  onMove(): void;
  onDelete(): void;
  onRig(track: string, rig: RigIn | null): void;
}) {
  const { menu, section } = props;
  const track = rigTrack(menu.tracks, menu.picked);
  const carried = track ? section.rigs.find((r) => r.track === track.id || r.track === track.name) : undefined;
  const style = { position: 'fixed' as const, left: `${menu.x}px`, top: `${menu.y}px` };
  const item = (label: string, run: () => void, extra: { disabled?: boolean; title?: string } = {}) => (
    <button key={label} type="button" role="menuitem" className="menu-item" disabled={extra.disabled} title={extra.title} onClick={run}>
      {label}
    </button>
  );
  if (menu.page === 'rigs' && track) {
    return (
      <div className="menu section-menu" role="menu" aria-label={`Section ${section.name}`} style={style}>
        {item('← Back', () => props.onPage('main'))}
        {menu.tracks.length > 1 ? (
          <label className="menu-field">
            Track
            <select className="section-menu-track" aria-label="The track whose rig changes" value={track.id} onChange={(e) => props.onPick(e.currentTarget.value)}>
              {menu.tracks.map((t) => (
                <option key={t.id} value={t.id}>
                  {t.name}
                </option>
              ))}
            </select>
          </label>
        ) : null}
        {menu.rigNames.map((name) => (
          <button
            key={name}
            type="button"
            role="menuitemradio"
            className="menu-item"
            aria-checked={carried?.name === name}
            onClick={() => props.onRig(track.id, { type: 'preset', name })}
          >
            {name}
          </button>
        ))}
      </div>
    );
  }
  const useTitle = !track
    ? NO_AUDIO
    : track.pedals === 0
      ? `${track.name} has no pedals yet: add some in Devices, or pick a rig for here`
      : `From ${section.name} on, ${track.name} sounds through its rig as it is set now (its pedals' switches and knobs). Change the rig afterwards and this section keeps what it was given.`;
  return (
    <div className="menu section-menu" role="menu" aria-label={`Section ${section.name}`} style={style}>
      {item('Loop this section', props.onLoop)}
      {item('Rename…', props.onRename)}
      {item(`Move to the cursor's bar (${props.cursor.bar})`, props.onMove, { disabled: section.from === props.cursor.start })}
      {item(`Use this rig here${track ? ` (${track.name})` : ''}`, () => track && props.onRig(track.id, { type: 'current' }), { disabled: !track || track.pedals === 0, title: useTitle })}
      {item('Pick a rig for here…', () => props.onPage('rigs'), {
        disabled: !track,
        title: track ? `Choose one of Tunvale's rigs for ${track.name} from ${section.name} on` : 'Add an audio track for your guitar first (+ Track > Audio)',
      })}
      {track && carried ? item('No rig change here', () => props.onRig(track.id, null), { title: 'This section carries no rig any more: the rig before it carries on' }) : null}
      {item('Delete section', props.onDelete)}
    </div>
  );
}
