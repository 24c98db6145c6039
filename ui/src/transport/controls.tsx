// The small practice controls the control bar places: the speed entry, the popover button, the
// loop toggle with its bar-range popover and the metronome with the count-in, the loop fields,
// tap tempo, the record-quantise choice, the engine-load meter, the Link controls and the bar's
// own switches.

import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import type { Song } from '../document/types';
import { shownKeys } from '../keys/display';
import type { KeyStore } from '../keys/store';
import { errorText, type Shell } from '../shell/client';
import {
  QUANTISE_GRIDS,
  SPEED_INVALID,
  TAP_WINDOW_MS,
  TapTempo,
  barCount,
  cpuClass,
  cpuPercent,
  cpuTitle,
  loopBars,
  loopFieldValues,
  loopFromFields,
  loopOfBars,
  loopStatus,
  parseSpeedText,
  rangeText,
  speedPercent,
  speedStep,
  validRange,
} from './practice';
import type { LinkPart, Loop, TransportSettings } from './store';

// Popover button -------------------------------------------------------------------------------

export function PopoverButton(props: {
  label: string;
  title: string;
  className?: string;
  /** Classes of the button besides `popover-button`. */
  buttonClassName?: string;
  align?: 'left' | 'right';
  /** Opens over the button (in the status bar). */
  up?: boolean;
  disabled?: boolean;
  button: ReactNode;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const wrap = useRef<HTMLSpanElement | null>(null);
  const button = useRef<HTMLButtonElement | null>(null);
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent | MouseEvent) => {
      if (wrap.current && !wrap.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      event.preventDefault();
      setOpen(false);
      button.current?.focus();
    };
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('mousedown', onPointer, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('mousedown', onPointer, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open]);
  return (
    <span className={`popover-wrap${props.className ? ` ${props.className}` : ''}`} ref={wrap}>
      <button
        type="button"
        ref={button}
        className={`popover-button${props.buttonClassName ? ` ${props.buttonClassName}` : ''}`}
        aria-label={props.label}
        title={props.title}
        aria-haspopup="dialog"
        aria-expanded={open}
        disabled={props.disabled}
        onClick={() => setOpen((o) => !o)}
      >
        {props.button}
      </button>
      {open ? (
        <div role="dialog" aria-label={props.label} className={`popover ${props.align ?? 'left'}${props.up ? ' up' : ''}`}>
          {props.children}
        </div>
      ) : null}
    </span>
  );
}

// Practice speed ------------------------------------------------------------------------------

export function PracticeSpeedEntry(props: { speed: number; disabled?: boolean; onSpeed: (speed: number) => void; keys?: KeyStore }) {
  const { speed, disabled } = props;
  const [pending, setPending] = useState<string | null>(null);
  const [invalid, setInvalid] = useState(false);
  const hint = useId();
  const shown = speedPercent(speed);
  const apply = () => {
    if (pending === null) return;
    const value = parseSpeedText(pending);
    if (value === null) {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    setPending(null);
    if (speedPercent(value) !== shown) props.onSpeed(value);
  };
  const slowerKeys = shownKeys('practice.slower', props.keys);
  const fasterKeys = shownKeys('practice.faster', props.keys);
  return (
    <span className="practice-speed" title="Practice speed, 25–200% of the written tempo. Enter to apply.">
      <span className="speed-label">Speed</span>
      <button
        type="button"
        aria-label="Slower by 5 percent"
        title={`Slower: 5% down${slowerKeys ? ` (${slowerKeys})` : ''}`}
        disabled={disabled || speed <= 0.25}
        onClick={() => props.onSpeed(speedStep(speed, -5))}
      >
        −5
      </button>
      <input
        type="number"
        aria-label="Playback speed percent"
        aria-describedby={hint}
        aria-invalid={invalid || undefined}
        min={25}
        max={200}
        step="any"
        disabled={disabled}
        value={pending ?? String(shown)}
        onChange={(e) => {
          setPending(e.target.value);
          setInvalid(false);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            apply();
          } else if (e.key === 'Escape') {
            setPending(null);
            setInvalid(false);
          }
        }}
        onBlur={apply}
      />
      <span>%</span>
      <button
        type="button"
        aria-label="Faster by 5 percent"
        title={`Faster: 5% up${fasterKeys ? ` (${fasterKeys})` : ''}`}
        disabled={disabled || speed >= 2}
        onClick={() => props.onSpeed(speedStep(speed, 5))}
      >
        +5
      </button>
      <button type="button" aria-label="Reset playback speed to 100 percent" title="Reset playback speed to 100%" disabled={disabled} onClick={() => props.onSpeed(1)}>
        ↺
      </button>
      <span id={hint} className="visually-hidden">
        25–200% · Enter to apply
      </span>
      {invalid ? (
        <span role="alert" className="field-alert">
          {SPEED_INVALID}
        </span>
      ) : null}
    </span>
  );
}

// Loop and click -----------------------------------------------------------------------------

export interface Section {
  name: string;
  from: number;
  to: number;
}

export interface LessonEntry {
  url: string;
  videoId: string;
  title: string;
  space: number | null;
  at: number;
  section?: string;
}

function sectionLabel(song: Pick<Song, 'bars'>, section: Section): string {
  const [first, last] = loopBars(song, { start: section.from, end: section.to });
  return `${section.name} (${rangeText(first, last)})`;
}

function startTime(seconds: number): string {
  const s = Math.floor(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const rest = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${rest}` : `${m}:${rest}`;
}

export function PracticeControls(props: {
  form: 'loop' | 'click' | 'all';
  song: Song;
  settings: TransportSettings;
  sections: readonly Section[];
  lesson?: LessonEntry | null;
  disabled?: boolean;
  update: (patch: Partial<TransportSettings>) => void;
  shell?: Shell;
  report?: (text: string) => void;
  keys?: KeyStore;
}) {
  const { song, settings, sections, form } = props;
  const bars = barCount(song);
  const [own, setOwn] = useState<[number, number]>(() => [1, Math.min(4, bars)]);
  const loop = settings.loop;
  const [first, last] = loop ? loopBars(song, loop) : own;
  const valid = validRange(first, last, bars);
  const status = loopStatus(loop, first, last, bars);
  const toggle = () => {
    if (loop) {
      setOwn([first, last]);
      props.update({ loop: null });
    } else if (valid) props.update({ loop: loopOfBars(song, first, last) });
  };
  const matching = loop ? sections.find((s) => s.from === loop.start && s.to === loop.end) : undefined;
  const metronomeKeys = shownKeys('play.metronome', props.keys);
  const lesson = props.lesson;
  return (
    <span role="group" className="practice-controls" aria-label={form === 'click' ? 'Metronome and count-in' : 'Practice controls'}>
      {form !== 'click' ? (
        <>
          <button
            type="button"
            className={`toggle loop${loop ? ' on' : ''}`}
            aria-pressed={loop !== null}
            title={`${status}. Drag across the bar numbers above the tab to choose the bars.`}
            disabled={props.disabled || (!loop && !valid)}
            data-help="loop"
            onClick={toggle}
          >
            ↻ Loop
          </button>
          <PopoverButton
            label="Bar range and repeats"
            title="Loop bars, section and repeats"
            button={
              <>
                {rangeText(first, last)} <span className="caret">▾</span>
              </>
            }
          >
            <div className="popover-row">
              <label>
                Bars{' '}
                <input
                  type="number"
                  aria-label="Loop first bar"
                  min={1}
                  max={last}
                  value={first}
                  disabled={loop !== null}
                  onChange={(e) => setOwn([Number(e.target.value), own[1]])}
                />
              </label>
              <label>
                through{' '}
                <input
                  type="number"
                  aria-label="Loop last bar"
                  min={first}
                  max={bars}
                  value={last}
                  disabled={loop !== null}
                  onChange={(e) => setOwn([own[0], Number(e.target.value)])}
                />
              </label>
            </div>
            {sections.length > 0 ? (
              <label className="popover-row">
                Section{' '}
                <select
                  aria-label="Loop a section"
                  value=""
                  onChange={(e) => {
                    const chosen = sections[Number(e.target.value)];
                    if (chosen) props.update({ loop: { start: chosen.from, end: chosen.to } });
                  }}
                >
                  <option value="">{matching ? '—' : 'Choose…'}</option>
                  {sections.map((s, i) => (
                    <option key={i} value={i}>
                      {sectionLabel(song, s)}
                    </option>
                  ))}
                </select>
              </label>
            ) : null}
            <label className="popover-row" title={loop ? 'Loops always ignore repeats within the range' : undefined}>
              <input
                type="checkbox"
                checked={settings.ignoreRepeats || loop !== null}
                disabled={loop !== null}
                onChange={(e) => props.update({ ignoreRepeats: e.target.checked })}
              />{' '}
              Ignore repeats
            </label>
            <div className="popover-note">{status}</div>
            <div className="popover-note">Tip: drag across the bar numbers above the tab to set the loop.</div>
          </PopoverButton>
          {lesson ? (
            <button
              type="button"
              aria-label="Watch the lesson"
              title={`Opens "${lesson.title}"${lesson.section ? ` (${lesson.section})` : ''} in your browser${lesson.at >= 1 ? ` at ${startTime(lesson.at)}` : ''}`}
              onClick={() => {
                props.shell?.command('open_lesson', { videoId: lesson.videoId, at: lesson.at }).catch((f: unknown) => props.report?.(errorText(f)));
              }}
            >
              ▶ Lesson
            </button>
          ) : null}
        </>
      ) : null}
      {form !== 'loop' ? (
        <>
          <label className="metronome" title={`Metronome${metronomeKeys ? ` (${metronomeKeys})` : ''}`} data-help="metronome">
            <input type="checkbox" aria-label="Metronome" checked={settings.metronome} disabled={props.disabled} onChange={(e) => props.update({ metronome: e.target.checked })} />
            <BarWord full="Metronome" short="Click" />
          </label>
          <label className="count-in" data-help="countIn">
            Count-in{' '}
            <select
              aria-label="Count-in bars"
              title="Count-in before playing"
              value={settings.countInBars}
              disabled={props.disabled}
              onChange={(e) => props.update({ countInBars: Number(e.target.value) })}
            >
              {Array.from({ length: 9 }, (_, n) => (
                <option key={n} value={n}>
                  {n === 0 ? 'Off' : n === 1 ? '1 bar' : `${n} bars`}
                </option>
              ))}
            </select>
          </label>
        </>
      ) : null}
    </span>
  );
}

// Loop fields ----------------------------------------------------------------------------------

export function LoopFields(props: { song: Song; loop: Loop | null; disabled?: boolean; setLoop: (loop: Loop) => void }) {
  const { song, loop } = props;
  const n = Math.max(1, barCount(song));
  const shown = loopFieldValues(song, loop);
  const [typed, setTyped] = useState<{ start?: string; length?: string }>({});
  useEffect(() => setTyped({}), [loop?.start, loop?.end]);
  const change = (field: 'start' | 'length', text: string) => {
    setTyped((t) => ({ ...t, [field]: text }));
    const value = Number(text);
    if (text.trim() === '' || !Number.isFinite(value) || value < 1) return;
    const next = loopFromFields(song, field === 'start' ? value : shown.start, field === 'length' ? value : shown.length);
    if (next) props.setLoop(next);
  };
  return (
    <span role="group" aria-label="Loop start and length" className={`loop-fields${loop ? ' on' : ''}`} data-help="loopFields">
      <label>
        Loop{' '}
        <input
          type="number"
          aria-label="Loop start bar"
          title="Loop start bar (sets the loop)"
          min={1}
          max={n}
          disabled={props.disabled}
          value={typed.start ?? String(shown.start)}
          onChange={(e) => change('start', e.target.value)}
        />
      </label>
      <label>
        <input
          type="number"
          aria-label="Loop length in bars"
          title="Loop length in bars (sets the loop)"
          min={1}
          max={n}
          disabled={props.disabled}
          value={typed.length ?? String(shown.length)}
          onChange={(e) => change('length', e.target.value)}
        />{' '}
        bars
      </label>
    </span>
  );
}

// Tap tempo -----------------------------------------------------------------------------------

export function TapTempoButton(props: { disabled?: boolean; onTempo: (bpm: number) => void; now?: () => number }) {
  const tap = useRef(new TapTempo());
  const [count, setCount] = useState(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  return (
    <button
      type="button"
      className="tap-tempo"
      aria-label="Tap tempo"
      title="Tap tempo: tap the beat (four taps or more); playback follows at that tempo"
      disabled={props.disabled}
      data-help="tap"
      onClick={() => {
        const tempo = tap.current.press((props.now ?? Date.now)());
        setCount(tap.current.presses.length);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => {
          tap.current.clear();
          setCount(0);
        }, TAP_WINDOW_MS);
        if (tempo !== null) props.onTempo(tempo);
      }}
    >
      TAP{count > 1 ? ` ${count}` : ''}
    </button>
  );
}

// Record quantise -----------------------------------------------------------------------------

export function RecordQuantiseSelect(props: { grid: number; onGrid: (grid: number) => void }) {
  return (
    <label className="record-quantise" data-help="quantise">
      Quantise{' '}
      <select
        aria-label="Record quantise"
        title="Record quantise: MIDI notes you record snap to this grid when you stop (Off keeps your timing)"
        value={props.grid}
        onChange={(e) => props.onGrid(Number(e.target.value))}
      >
        {QUANTISE_GRIDS.map(([g, label]) => (
          <option key={g} value={g}>
            {label}
          </option>
        ))}
      </select>
    </label>
  );
}

// Engine load ---------------------------------------------------------------------------------

export function CpuMeter(props: { cpu: number | null | undefined; ready: boolean }) {
  const percent = cpuPercent(props.cpu, props.ready);
  return (
    <span
      className={cpuClass(percent)}
      role="meter"
      aria-label="Audio engine load"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent ?? undefined}
      title={cpuTitle(percent)}
      data-help="cpu"
    >
      <span className="cpu-label">CPU</span>
      <span className="cpu-bar">
        <span className="cpu-fill" style={{ width: `${Math.min(100, percent ?? 0)}%` }} />
      </span>
      <span className="cpu-value">{percent === null ? '–' : `${percent}%`}</span>
    </span>
  );
}

// Link ----------------------------------------------------------------------------------------

export const LINK_TOO_FAR = 'Session tempo too far from the song’s';
export const LINK_BPM_INVALID = 'Enter 20–999 BPM.';

export function LinkControls(props: { link: LinkPart; disabled?: boolean }) {
  const { link } = props;
  const status = link.status;
  const enabled = status?.enabled === true;
  const [bpm, setBpm] = useState<string | null>(null);
  const [bpmInvalid, setBpmInvalid] = useState(false);
  const farOff = enabled && status?.followable === false;
  return (
    <span className="link-controls" data-help="link">
      <button
        type="button"
        className="link-button"
        aria-pressed={enabled}
        disabled={!status || link.busy || props.disabled}
        onClick={() => void link.configure(!enabled, status?.startStopSync ?? false)}
      >
        Link{enabled ? ` · ${status!.peers}` : ''}
      </button>
      {farOff ? <span className="link-status">{LINK_TOO_FAR}</span> : null}
      {link.error !== '' ? <span className="link-status">Link unavailable · see settings</span> : null}
      <PopoverButton label="Link settings" title="Link settings" align="right" button={<span aria-hidden="true">▾</span>}>
        <span className="visually-hidden">Link settings</span>
        <div className="popover-note">Share tempo with other Link apps on your network. Play starts at the next session bar.</div>
        {farOff ? (
          <div className="popover-note">
            Playback is limited to 25–200% of the written tempo and will drift from the other apps. Choose a closer session tempo or turn Link off to practise independently.
          </div>
        ) : null}
        <label className="popover-row">
          <input type="checkbox" checked={status?.startStopSync === true} disabled={!enabled || link.busy} onChange={(e) => void link.configure(enabled, e.target.checked)} /> Start/stop with others
        </label>
        {enabled ? (
          <form
            className="popover-row"
            onSubmit={(e) => {
              e.preventDefault();
              const value = Number(bpm ?? status!.tempo);
              if (!Number.isFinite(value) || value < 20 || value > 999) {
                setBpmInvalid(true);
                return;
              }
              setBpmInvalid(false);
              void link.tempo(value);
            }}
          >
            <label>
              Session BPM <input type="number" min={20} max={999} step="any" value={bpm ?? String(status!.tempo)} onChange={(e) => setBpm(e.target.value)} />
            </label>
            <button type="submit">Apply tempo</button>
            <span className="popover-note">Changes tempo for every linked app.</span>
            {bpmInvalid ? <span role="alert">{LINK_BPM_INVALID}</span> : null}
          </form>
        ) : null}
        {enabled ? <div className="popover-note">{status!.peers} other apps connected.</div> : null}
        {link.error !== '' ? <div className="popover-note">Link status could not be confirmed: {link.error}</div> : null}
        <button type="button" disabled={link.busy} onClick={() => void link.refresh()}>
          Refresh Link status
        </button>
      </PopoverButton>
    </span>
  );
}

// The bar's switches -------------------------------------------------------------------------

export function BarWord(props: { full: string; short: string }) {
  return (
    <>
      <span className="bar-word-full">{props.full}</span>
      <span className="bar-word-short">{props.short}</span>
    </>
  );
}

export function BarSwitch(props: { label: string; on: boolean; title: string; full: string; short: string; onToggle: () => void; disabled?: boolean }) {
  return (
    <button type="button" className={`bar-switch${props.on ? ' on' : ''}`} aria-label={props.label} aria-pressed={props.on} title={props.title} disabled={props.disabled} onClick={props.onToggle}>
      <BarWord full={props.full} short={props.short} />
    </button>
  );
}

/** A stored bar switch: the text "true" or "false"; anything else reads as the default. */
export function readSwitch(storage: Storage | null, key: string, fallback: boolean): boolean {
  let value: string | null = null;
  try {
    value = storage?.getItem(key) ?? null;
  } catch {
    value = null;
  }
  return value === 'true' ? true : value === 'false' ? false : fallback;
}

export function writeSwitch(storage: Storage | null, key: string, on: boolean): void {
  try {
    storage?.setItem(key, on ? 'true' : 'false');
  } catch {
    // A full or refused storage keeps the switch for this session only.
  }
}

