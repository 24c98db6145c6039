// The control bar: one row of grouped controls (tempo and time, practice, play/stop/record,
// position and loop, view, status) whose items move into "More" when the window is too narrow.
// Views that read the transport snapshot (every 33 ms) follow it on their own, so the rest of
// the bar does not render again for it.

import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { StudioRole } from '../document/flows';
import type { Song } from '../document/types';
import type { Shell } from '../shell/client';
import { keyInParentheses, shownKeys } from '../keys/display';
import type { KeyStore } from '../keys/store';
import { formatTime, timeAtPosition } from '../mirror/songTime';
import type { Layout } from '../settings/layout';
import {
  BarSwitch,
  CpuMeter,
  LinkControls,
  LoopFields,
  PracticeControls,
  PracticeSpeedEntry,
  RecordQuantiseSelect,
  TapTempoButton,
  type LessonEntry,
  type Section,
} from '../transport/controls';
import { barLengthText, cpuPercent, positionTexts, speedForTempo, tempoDisplay, tempoTitle, writtenTempo, type TempoInput } from '../transport/practice';
import { useTransport, type AudioStatus, type TransportStore } from '../transport/store';
import { moreLabel, moreTitle, OverflowController } from './overflow';
import { LatencyBadge } from '../audio/AudioPreferences';
import { memoView } from './stableProps';
import { DRAG, slotDrags } from '../browser/drag';

export const ITEM_PRIORITIES = {
  cpu: 1,
  link: 2,
  tap: 3,
  quantise: 4,
  punch: 5,
  autoArm: 6,
  overdub: 7,
  barLength: 8,
  trainer: 9,
  key: 10,
  loopFields: 11,
  launchQuantise: 12,
  latency: 13,
  follow: 14,
  click: 15,
  practiceLoop: 16,
} as const;

type ItemId = keyof typeof ITEM_PRIORITIES;

function BarItem(props: { id: ItemId; label: string; controller: OverflowController; children: ReactNode }) {
  const { id, label, controller } = props;
  const [host] = useState(() => {
    const el = document.createElement('span');
    el.className = 'bar-item';
    el.dataset.id = id;
    el.dataset.label = label;
    return el;
  });
  const slot = useRef<HTMLSpanElement | null>(null);
  useLayoutEffect(() => {
    const place = slot.current!;
    place.appendChild(host);
    controller.register({ id, priority: ITEM_PRIORITIES[id], label, host, slot: place });
    return () => {
      controller.unregister(id);
      host.remove();
    };
  }, [controller, host, id, label]);
  return (
    <span className="bar-slot" ref={slot}>
      {createPortal(props.children, host)}
    </span>
  );
}

/** The audio status texts of the status group. */
export function audioStatusText(audio: AudioStatus | null, position: { playing: boolean; countingIn: boolean; pass: number } | null, waitingForLink: boolean): string {
  if (audio?.reconnecting) return 'Reconnecting audio…';
  if (audio?.error) return 'Audio warning';
  if (!audio?.ready) return 'Starting audio…';
  if (waitingForLink) return 'Waiting for Link bar';
  if (position?.countingIn) return 'Counting in';
  if (position?.playing && position.pass > 1) return `Pass ${position.pass}`;
  return '';
}

export function audioStatusTitle(audio: AudioStatus | null, shown: string): string {
  const parts = [shown || (audio?.ready ? 'Audio ready' : 'Starting audio…')];
  let device = audio?.error || audio?.deviceName || 'Opening audio device';
  if (audio?.sampleRate) device += ` · ${audio.sampleRate / 1000} kHz`;
  parts.push(device);
  if (audio?.soundfont) parts.push(audio.soundfont);
  return parts.join(' · ');
}

/**
 * What a read-out shows, worked out from the transport's latest report and state: the caller is
 * drawn again when that changes, not with every report (about 30 a second, most of which change
 * nothing it shows while the transport stands still).
 */
function useShown<T>(transport: TransportStore, shown: () => T): T {
  const subscribe = useCallback(
    (listener: () => void) => {
      const offPosition = transport.subscribe('position', listener);
      const offState = transport.subscribe('state', listener);
      return () => {
        offPosition();
        offState();
      };
    },
    [transport],
  );
  // The snapshot is the shown values as one text, so that equal values compare equal.
  return JSON.parse(useSyncExternalStore(subscribe, () => JSON.stringify(shown()))) as T;
}

function AudioStatusView(props: { transport: TransportStore }) {
  const { transport } = props;
  const { text, title, warning, ready } = useShown(transport, () => {
    const audio = transport.audio;
    const text = audioStatusText(audio, transport.position, transport.waitingForLink);
    return { text, title: audioStatusTitle(audio, text), warning: Boolean(audio?.error), ready: audio?.ready === true };
  });
  return (
    <span className={`audio-status${warning ? ' warning' : ''}`} role="status" title={title}>
      <span className={`lamp${ready ? ' on' : ''}`} aria-hidden="true" />
      {text !== '' ? <span>{text}</span> : ready ? <span className="visually-hidden">Audio ready</span> : null}
    </span>
  );
}

function LiveCpu(props: { transport: TransportStore }) {
  const { transport } = props;
  // The meter shows whole percents: a load that moves within one draws nothing again.
  const ready = useShown(transport, () => transport.audio?.ready === true);
  const percent = useShown(transport, () => cpuPercent(transport.position?.cpu, ready));
  return <CpuMeter cpu={percent === null ? null : percent / 100} ready={ready} />;
}

/** The cursor's plain position, for the read-outs that show it: a cursor move draws them, not the bar. */
const CursorAt = createContext(0);

function TempoView(props: { transport: TransportStore; song: Song | null }) {
  const { transport, song } = props;
  const cursorPosition = useContext(CursorAt);
  const [text, title] = useShown(transport, () => {
    const t = tempoOf(transport, song, cursorPosition);
    return [tempoDisplay(t), tempoTitle(t)];
  });
  return (
    <span className="tempo" title={title}>
      {text}
    </span>
  );
}

function tempoOf(transport: TransportStore, song: Song | null, cursorPosition: number): TempoInput {
  const playing = transport.position?.playing === true;
  const at = playing ? transport.position!.space : cursorPosition;
  const link = transport.link.status;
  return {
    hasSong: song !== null,
    written: writtenTempo(song, at),
    playing,
    reportedBpm: transport.position?.bpm ?? null,
    linkOn: link?.enabled === true,
    linkTempo: link?.tempo ?? 120,
    speed: transport.settings?.speed ?? 1,
  };
}

function BarLength(props: { song: Song | null }) {
  return <span className="bar-length">{barLengthText(props.song, useContext(CursorAt))}</span>;
}

function PositionView(props: { transport: TransportStore; song: Song | null; title: string; onClick: () => void }) {
  const { transport, song } = props;
  const cursorPosition = useContext(CursorAt);
  const [bar, beat, time] = useShown(transport, () => {
    const playing = transport.position?.playing === true;
    const at = playing ? transport.position!.space : cursorPosition;
    const texts = song ? positionTexts(song, at) : { bar: 'BAR 001', beat: 'BEAT 1' };
    const seconds = playing ? transport.position!.seconds : song ? timeAtPosition(song, cursorPosition) : 0;
    return [texts.bar, texts.beat, formatTime(seconds)];
  });
  return (
    <button type="button" className="position" title={props.title} disabled={!song} onClick={props.onClick}>
      <span className="position-bar">{bar}</span> <span className="position-second">{beat}</span> <span className="position-time">{time}</span>
    </button>
  );
}

export interface ControlBarProps {
  role: StudioRole;
  song: Song | null;
  cursorPosition: number;
  cursorTrack: number;
  layout: Layout;
  browserShown: boolean;
  poppedOut: boolean;
  busy: boolean;
  transport: TransportStore;
  sections: readonly Section[];
  lesson: LessonEntry | null;
  /** Opens the lesson (`open_lesson`). */
  shell?: Shell;
  follow: boolean;
  overdub: boolean;
  autoArm: boolean;
  punch: boolean;
  quantise: number;
  keys?: KeyStore;
  run(id: string): void;
  record(): void;
  toggleFollow(): void;
  toggleOverdub(): void;
  toggleAutoArm(): void;
  togglePunch(): void;
  setQuantise(grid: number): void;
  setView(view: 'arrangement' | 'session'): void;
  trainer?: ReactNode;
  /** The song key indicator, started afresh for each document. */
  songKey?: ReactNode;
  /** The session's launch quantise choice, shown while the Session is the view. */
  launchQuantise?: ReactNode;
  report(text: string): void;
  /** Opens the Audio preferences (the latency badge's click). */
  openAudioSetup?(): void;
}

/**
 * The control bar. The cursor's position reaches the read-outs that show it through a context,
 * so that a cursor move draws them and not the rest of the bar.
 */
export function ControlBar(props: ControlBarProps) {
  const { cursorPosition, ...rest } = props;
  const at = useRef(cursorPosition);
  at.current = cursorPosition;
  return (
    <CursorAt.Provider value={cursorPosition}>
      <ControlRow {...rest} cursorAt={at} />
    </CursorAt.Provider>
  );
}

// Compared by the song's timeline: nothing in the bar reads a track's notes.
const ControlRow = memoView(ControlRowView, ['song']);

function ControlRowView(props: Omit<ControlBarProps, 'cursorPosition'> & { cursorAt: { readonly current: number } }) {
  const { role, song, transport, layout, keys } = props;
  useTransport(transport, 'state');
  const [count, setCount] = useState(0);
  const [moreOpen, setMoreOpen] = useState(false);
  const [controller] = useState(() => new OverflowController({ onChange: setCount }));
  const bar = useRef<HTMLElement | null>(null);
  const panel = useRef<HTMLDivElement | null>(null);
  const more = useRef<HTMLSpanElement | null>(null);
  const moreButton = useRef<HTMLButtonElement | null>(null);
  useLayoutEffect(() => controller.attach(bar.current!, panel.current!, more.current!), [controller]);
  useEffect(() => {
    if (count === 0) setMoreOpen(false);
  }, [count]);
  useEffect(() => {
    if (!moreOpen) return;
    const onPointer = (event: Event) => {
      if (more.current && !more.current.contains(event.target as Node)) setMoreOpen(false);
    };
    document.addEventListener('pointerdown', onPointer, true);
    return () => document.removeEventListener('pointerdown', onPointer, true);
  }, [moreOpen]);

  const settings = transport.settings;
  const audioReady = transport.audio?.ready === true;
  const playing = transport.position?.playing === true;
  const recording = transport.position?.recording === true;
  const linkOn = transport.link.status?.enabled === true;
  const main = role === 'main';
  const key = (id: string) => keyInParentheses(id, keys);
  const trackKey = shownKeys('play.track', keys);
  const update = (patch: Parameters<TransportStore['update']>[0]) => void transport.update(patch);
  // The written tempo where the song is now, read when a tempo is tapped: the bar renders again
  // when the transport starts or stops, not with every move of the playhead.
  const writtenNow = () => writtenTempo(song, transport.position?.playing === true ? transport.position.space : props.cursorAt.current);
  const popKey = shownKeys('view.popOut', keys);
  const showViewSwitch = role !== 'main' || !props.poppedOut;

  return (
    <section className="transport" aria-label="Transport" hidden={false} ref={bar}>
      {main ? (
        <button type="button" className="browser-toggle" aria-pressed={props.browserShown} title={`Show or hide the browser${key('view.browser')}`} onClick={() => props.run('view.browser')}>
          Browser
        </button>
      ) : null}
      {layout.barTempo ? (
        <div className="bar-group bar-tempo">
          <span className="bar-label">Song</span>
          <TempoView transport={transport} song={song} />
          <BarItem id="tap" label="Tap tempo" controller={controller}>
            <TapTempoButton
              disabled={!song || !settings || props.busy || linkOn}
              onTempo={(bpm) => {
                const speed = speedForTempo(bpm, writtenNow());
                if (speed !== null) update({ speed });
              }}
            />
          </BarItem>
          <BarItem id="barLength" label="Bar length" controller={controller}>
            <BarLength song={song} />
          </BarItem>
          {song && props.songKey ? (
            <BarItem id="key" label="Key" controller={controller}>
              {props.songKey}
            </BarItem>
          ) : null}
        </div>
      ) : null}
      {layout.barTempo && layout.barPractice ? <span className="bar-divider" /> : null}
      {layout.barPractice ? (
        <div className="bar-group bar-practice">
          <span className="bar-label">Practice</span>
          <PracticeSpeedEntry key={linkOn ? 'link' : 'own'} speed={settings?.speed ?? 1} disabled={!settings || linkOn} onSpeed={(speed) => update({ speed })} keys={keys} />
          {song && settings && props.trainer ? (
            <BarItem id="trainer" label="Speed trainer" controller={controller}>
              {props.trainer}
            </BarItem>
          ) : null}
          <BarItem id="follow" label="Follow the playhead" controller={controller}>
            <button type="button" className={`toggle follow${props.follow ? ' on' : ''}`} aria-pressed={props.follow} title="Follow the playhead (View > Follow playhead)" onClick={props.toggleFollow}>
              Follow
            </button>
          </BarItem>
          {settings ? (
            <BarItem id="click" label="Metronome and count-in" controller={controller}>
              <PracticeControls form="click" song={song ?? EMPTY_SONG} settings={settings} sections={props.sections} update={update} keys={keys} />
            </BarItem>
          ) : null}
          {song && settings ? (
            <BarItem id="practiceLoop" label="Loop a section" controller={controller}>
              <PracticeControls form="loop" song={song} settings={settings} sections={props.sections} lesson={props.lesson} update={update} shell={props.shell} report={props.report} keys={keys} />
            </BarItem>
          ) : null}
        </div>
      ) : null}
      {layout.barTempo || layout.barPractice ? <span className="bar-divider" /> : null}
      <div className="bar-group bar-transport">
        <span className="bar-label">Transport</span>
        <button type="button" title={`Return to start${key('play.returnToStart')}`} disabled={!song} onClick={() => props.run('play.returnToStart')}>
          Ⅰ◀
        </button>
        <button
          type="button"
          className={`play${playing ? ' active' : ''}`}
          title={`Play all tracks${key('play.all')}${trackKey ? ` · ${trackKey} plays the current track` : ''}`}
          disabled={!song || props.busy || !audioReady}
          onClick={() => props.run('play.all')}
        >
          ▶
        </button>
        <button type="button" className="stop" title={`Stop${key('play.stop')}`} disabled={!song} onClick={() => props.run('play.stop')}>
          ■
        </button>
        <button
          type="button"
          className={`record${recording ? ' active' : ''}`}
          aria-pressed={recording}
          title={`${recording ? 'Stop recording and keep the take' : 'Record: count-in, then the armed tracks (press again to stop and keep)'}${key('play.record')}`}
          onClick={props.record}
        >
          ●
        </button>
        <BarItem id="overdub" label="MIDI overdub" controller={controller}>
          <BarSwitch
            label="MIDI overdub"
            on={props.overdub}
            full="Overdub"
            short="Dub"
            title={props.overdub ? 'MIDI overdub on: a MIDI take keeps the notes already there (click: replace instead)' : 'MIDI overdub off: a MIDI take replaces the bars it covers (click: keep them)'}
            onToggle={props.toggleOverdub}
          />
        </BarItem>
        <BarItem id="autoArm" label="Automation arm" controller={controller}>
          <BarSwitch
            label="Automation arm"
            on={props.autoArm}
            full="Auto arm"
            short="Auto"
            title={
              props.autoArm
                ? 'Automation arm on: rows set to Write, Touch or Latch record your moves while playing (click: turn writing off)'
                : "Automation arm off: nothing writes automation, whatever the rows' modes (click: turn on)"
            }
            onToggle={props.toggleAutoArm}
          />
        </BarItem>
        <BarItem id="punch" label="Punch in and out" controller={controller}>
          <BarSwitch
            label="Punch in and out"
            on={props.punch}
            full="Punch"
            short="Punch"
            title={props.punch ? 'Punch on: audio records only inside the loop brace (set the loop first; click: off)' : 'Punch off: audio records from where you start (click: record only inside the loop brace)'}
            onToggle={props.togglePunch}
          />
        </BarItem>
        <BarItem id="quantise" label="Record quantise" controller={controller}>
          <RecordQuantiseSelect grid={props.quantise} onGrid={props.setQuantise} />
        </BarItem>
      </div>
      {layout.barPosition ? <span className="bar-divider" /> : null}
      {layout.barPosition ? (
        <div className="bar-group bar-position">
          <span className="bar-label">Position</span>
          <PositionView transport={transport} song={song} title={`Go to bar${key('edit.goToBar')}`} onClick={() => props.run('edit.goToBar')} />
          {song ? (
            <BarItem id="loopFields" label="Loop start and length" controller={controller}>
              <LoopFields song={song} loop={settings?.loop ?? null} disabled={!settings} setLoop={(loop) => update({ loop })} />
            </BarItem>
          ) : null}
        </div>
      ) : null}
      <span className="bar-spacer" />
      {layout.barView ? (
        <div className="bar-group bar-view">
          <span className="bar-label">View</span>
          {song && showViewSwitch && layout.view === 'session' && props.launchQuantise ? (
            <BarItem id="launchQuantise" label="Launch quantise" controller={controller}>
              {props.launchQuantise}
            </BarItem>
          ) : null}
          {showViewSwitch ? <ViewSwitch view={layout.view} hasSong={song !== null} switchKey={key('view.switchMain')} setView={props.setView} /> : null}
          {role !== 'main' ? (
            <button type="button" aria-label="Dock back" title={`Put the score and arrangement back in the main window (${popKey ? `${popKey}; ` : ''}closing this window does the same)`} onClick={() => props.run('view.popOut')}>
              ⇲
            </button>
          ) : (
            <button type="button" aria-label="Pop out" title={`Move the score and arrangement into their own window, to put on a second display${key('view.popOut')}`} onClick={() => props.run('view.popOut')}>
              ⇱
            </button>
          )}
        </div>
      ) : null}
      {layout.barView && layout.barStatus ? <span className="bar-divider" /> : null}
      {layout.barStatus ? (
        <div className="bar-group bar-status">
          <span className="bar-label">Status</span>
          <BarItem id="cpu" label="Audio engine load" controller={controller}>
            <LiveCpu transport={transport} />
          </BarItem>
          {props.openAudioSetup ? (
            <BarItem id="latency" label="Latency" controller={controller}>
              <LatencyBadge audio={transport.audio} onOpen={props.openAudioSetup} />
            </BarItem>
          ) : null}
          <BarItem id="link" label="Link" controller={controller}>
            <LinkControls link={transport.link} disabled={props.busy || transport.waitingForLink} />
          </BarItem>
          <AudioStatusView transport={transport} />
        </div>
      ) : null}
      <span className="bar-more" ref={more} hidden>
        <button
          type="button"
          ref={moreButton}
          className={`bar-more-button${moreOpen ? ' on' : ''}`}
          aria-label={moreLabel(count)}
          aria-expanded={moreOpen}
          title={moreTitle(count)}
          onClick={() => setMoreOpen((o) => !o)}
          onKeyDown={(e) => {
            if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
              e.preventDefault();
              setMoreOpen(true);
              requestAnimationFrame(() => panel.current?.querySelector<HTMLElement>('button:not(:disabled), input:not(:disabled), select:not(:disabled)')?.focus());
            }
          }}
        >
          More <span aria-hidden="true">▾</span>
        </button>
        <div
          className="bar-more-panel popover right"
          role="group"
          aria-label="More controls"
          ref={panel}
          hidden={!moreOpen}
          onKeyDown={(e) => {
            if (e.key === 'Escape' && !(e.target as Element).closest('.popover-wrap [role="dialog"]')) {
              e.stopPropagation();
              setMoreOpen(false);
              moreButton.current?.focus();
            }
          }}
        />
      </span>
    </section>
  );
}

/** Whether a drag in progress carries a Session slot (by its type, or by the slot drag store). */
export function carriesSessionSlot(types: readonly string[]): boolean {
  return types.includes(DRAG.slot) || slotDrags.get()?.from === 'session';
}

/**
 * The Arrangement / Session switch. Each button is also where a clip is dragged to reach the other
 * view: a Session slot dragged over "Arrangement" switches to the arrangement (the drag goes on to
 * a clip lane), and an arrangement clip moved over "Session" is handed to the session there (the
 * clip lanes look for the `data-view-drop` mark under the pointer).
 */
function ViewSwitch(props: { view: Layout['view']; hasSong: boolean; switchKey: string; setView(view: 'arrangement' | 'session'): void }) {
  // Asked once per view shown: the drag's events come faster than the view changes.
  const asked = useRef<Layout['view'] | null>(null);
  const onSlotDrag = (e: React.DragEvent<HTMLButtonElement>) => {
    if (props.view === 'arrangement' || asked.current === props.view || !carriesSessionSlot(Array.from(e.dataTransfer.types))) return;
    asked.current = props.view;
    props.setView('arrangement');
  };
  useEffect(() => {
    if (props.view === 'arrangement') asked.current = null;
  }, [props.view]);
  return (
    <span className="view-switch" role="group" aria-label="Studio view">
      <button
        type="button"
        data-view-drop="arrangement"
        aria-label="Arrangement"
        aria-pressed={props.view === 'arrangement'}
        title={`The Arrangement: every track in its lane, the tab in tab tracks${props.switchKey}. Drag a Session clip here, then onto its track.`}
        onClick={() => props.setView('arrangement')}
        onDragEnter={onSlotDrag}
        onDragOver={onSlotDrag}
      >
        <span className="bar-word-full">Arrangement</span>
        <span className="bar-word-short">Arrange</span>
      </button>
      <button
        type="button"
        data-view-drop="session"
        aria-pressed={props.view === 'session'}
        disabled={!props.hasSong}
        title={`The Session: clips to launch, track by track${props.switchKey}. Drag an Arrangement clip here, then onto an empty slot.`}
        onClick={() => props.setView('session')}
      >
        Session
      </button>
    </span>
  );
}

const EMPTY_SONG: Song = {
  path: '',
  title: '',
  artist: '',
  album: '',
  transcribedBy: '',
  comment: '',
  tempo: 120,
  version: 0,
  length: 0,
  bars: [{ space: 0, double: false, openRepeat: false, closeRepeat: null }],
  tempoMap: [],
  tracks: [],
  warnings: [],
};
