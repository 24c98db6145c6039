// MIDI step entry: each note or chord played on a keyboard is written at the tab cursor, which
// then moves on by the chosen step. It renders into the clip editor's toolbar while that exists
// and switches step mode off when it goes.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { Operation } from '../document/client';
import type { CommandName, Reply, StepChord } from '../generated/commands';
import type { Song } from '../document/types';
import { errorText, type Shell } from '../shell/client';
import { readText, writeText } from '../settings/store';
import { MIDI_PORT_KEY, MIDI_TEXTS, STEP_ENTRY_SHOW, STEP_SIZES, STEP_TEXTS, popoverPlace, toInputState, stepWrittenText, type InputState } from './recording';
import { MidiPortSelect } from '../controls/MidiPortSelect';

export interface StepEntryProps {
  song: Song;
  shell: Pick<Shell, 'command' | 'on'>;
  client: { readonly changingDocument: boolean; command<K extends CommandName>(operation: Operation<K>): Promise<Reply[K]> };
  /** The tab track written to (its index). */
  track: number;
  /** The cursor's space on that track. */
  space: number;
  moveCursor(space: number): void;
  disabled: boolean;
  /** The clip editor's toolbar slot; null while there is none. */
  slot: HTMLElement | null;
  storage: Storage | null;
}

export function StepEntry(props: StepEntryProps) {
  const { shell } = props;
  const [ports, setPorts] = useState<string[]>([]);
  const [state, setState] = useState<InputState | null>(null);
  const [port, setPort] = useState(() => readText(props.storage, MIDI_PORT_KEY) ?? '');
  const [step, setStep] = useState(1);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const [open, setOpen] = useState(false);
  const on = state?.step === true;
  const latest = useRef({ props, step, on });
  latest.current = { props, step, on };
  const chain = useRef<Promise<void>>(Promise.resolve());
  const space = useRef(props.space);
  useEffect(() => {
    space.current = props.space;
  }, [props.space]);
  const gone = useRef(false);

  const refresh = async () => {
    try {
      const [inputs, input] = await Promise.all([shell.command('midi_inputs'), shell.command('midi_input_state')]);
      if (gone.current) return;
      setPorts(inputs);
      const now = toInputState(input);
      setState(now);
      if (now.port) setPort(now.port);
    } catch (failure) {
      if (!gone.current) setError(errorText(failure));
    }
  };
  useEffect(() => {
    gone.current = false;
    void refresh();
    const show = () => setOpen(true);
    window.addEventListener(STEP_ENTRY_SHOW, show);
    return () => {
      gone.current = true;
      window.removeEventListener(STEP_ENTRY_SHOW, show);
      // Removed while on: step mode goes off with it.
      if (latest.current.on) void shell.command('midi_step_mode', { on: false }).catch(() => null);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The clip editor's toolbar went away while step entry was on.
  const hadSlot = useRef(props.slot !== null);
  useEffect(() => {
    const had = hadSlot.current;
    hadSlot.current = props.slot !== null;
    if (had && props.slot === null && latest.current.on) {
      void shell.command('midi_step_mode', { on: false }).then(
        (reply) => {
          if (!gone.current) setState(toInputState(reply));
        },
        () => null,
      );
      setState((s) => (s ? { ...s, step: false } : s));
      setStatus(STEP_TEXTS.closed);
    }
  }, [props.slot, shell]);

  /** Writes one played chord at the cursor; runs strictly after the one before. */
  const write = async (chord: StepChord) => {
    const keys = chord.keys;
    if (keys.length === 0) return;
    const velocities = chord.velocities;
    const { props: now, step: size } = latest.current;
    if (now.client.changingDocument) {
      setError(STEP_TEXTS.wait);
      return;
    }
    const at = space.current;
    try {
      const reply = await now.client.command({ name: 'midi_step_write', args: { track: now.track, space: at, keys, velocities, step: size, remap: null } });
      const next = reply.next;
      space.current = next;
      latest.current.props.moveCursor(next);
      if (!gone.current) {
        setError('');
        setStatus(stepWrittenText(keys, at, reply.skipped));
      }
    } catch (failure) {
      if (!gone.current) setError(errorText(failure));
    }
  };

  useEffect(() => {
    if (!on) return;
    let stop: (() => void) | null = null;
    let cancelled = false;
    void shell
      .on('midi-step', (chord) => {
        chain.current = chain.current.then(() => write(chord));
      })
      .then((u) => {
        if (cancelled) u();
        else stop = u;
      });
    return () => {
      cancelled = true;
      stop?.();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [on, shell]);

  const toggle = async () => {
    if (busy) return;
    setBusy(true);
    setError('');
    try {
      if (on) {
        setState(toInputState(await shell.command('midi_step_mode', { on: false })));
        setStatus(STEP_TEXTS.off);
        return;
      }
      if (!state?.port) {
        if (port === '') throw new Error(STEP_TEXTS.choose);
        await shell.command('midi_input_set', { port, track: props.track });
        writeText(props.storage, MIDI_PORT_KEY, port);
      }
      const reply = toInputState(await shell.command('midi_step_mode', { on: true }));
      if (gone.current) return;
      setState({ ...reply, step: true });
      const name = props.song.tracks[props.track]?.name || `Track ${props.track + 1}`;
      setStatus(`Step entry on: play notes or chords to write them at the cursor on ${name}.`);
    } catch (failure) {
      if (gone.current) return;
      setError(errorText(failure));
      await refresh();
    } finally {
      if (!gone.current) setBusy(false);
    }
  };

  // The popover sits at the summary's left, below it or above it, and follows the window's size.
  const summary = useRef<HTMLElement | null>(null);
  const [place, setPlace] = useState<{ left: number; top?: number; bottom?: number } | null>(null);
  useLayoutEffect(() => {
    if (!open) return;
    const measure = () => {
      const box = summary.current?.getBoundingClientRect();
      if (box) setPlace(popoverPlace(box, { width: window.innerWidth, height: window.innerHeight }));
    };
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [open, props.slot]);

  if (!props.slot) return null;
  const connected = state?.port ?? null;
  const canTurnOn = !props.disabled && (connected !== null || port !== '');
  return createPortal(
    <details
      className="midi-step-entry"
      aria-label="MIDI step entry"
      data-help="stepEntry"
      open={open}
      onToggle={(e) => {
        const nowOpen = (e.currentTarget as HTMLDetailsElement).open;
        setOpen(nowOpen);
        if (!nowOpen) setError('');
      }}
    >
      <summary ref={(el) => void (summary.current = el)}>MIDI step entry{on ? ' · on' : ''}</summary>
      <div className="midi-step-popover" style={place ? { position: 'fixed', left: place.left, top: place.top, bottom: place.bottom } : undefined}>
        <p className="muted">{STEP_TEXTS.explain}</p>
        <label>
          MIDI input{' '}
          <MidiPortSelect label="Step entry MIDI input" disabled={on || connected !== null} ports={ports} port={port} onChange={setPort} missing="named" />
        </label>
        <label>
          Step{' '}
          <select aria-label="Step size" value={step} onChange={(e) => setStep(Number(e.target.value))}>
            {STEP_SIZES.map(([label, spaces]) => (
              <option key={spaces} value={spaces}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <button type="button" aria-pressed={on} disabled={busy || (!on && !canTurnOn)} onClick={() => void toggle()}>
          Step entry
        </button>
        {!on ? (
          <button type="button" disabled={busy} onClick={() => void refresh()}>
            Refresh MIDI inputs
          </button>
        ) : null}
        {connected ? <p>Keyboard open: {connected}.</p> : null}
        {ports.length === 0 && !connected ? <p>{MIDI_TEXTS.noPorts}</p> : null}
        {status ? <p role="status">{status}</p> : null}
        {error ? <p role="alert">{error}</p> : null}
      </div>
    </details>,
    props.slot,
  );
}
