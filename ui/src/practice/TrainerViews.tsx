// The speed trainer's popover in the control bar, the clean-loop listener behind it and the
// practice log dialog.

import { useEffect, useState, useSyncExternalStore } from 'react';
import { errorText, type Shell } from '../shell/client';
import { readPlayAlongSettings } from './playAlong';
import { PopoverButton } from '../transport/controls';
import { LOG_EVENT, dayHeading, durationText, localDay, logByDay, readLog, writeLog, lastLoopText, type SpeedTrainer, type TrainerConfig } from './trainer';

// Clean-loop listener -------------------------------------------------------------------------

export const NO_INPUT_CHOSEN = 'Only clean loops: choose your MIDI device or audio input once in the play-along game, so loops can be judged.';
export const cannotListen = (message: string) => `Only clean loops can't listen right now: ${message}`;

/** The play-along game's stored settings: the listener uses the input last chosen there. */
export const readPlayAlong = readPlayAlongSettings;

/**
 * Listens to the player through the play-along judge while enabled; returns the stop function.
 * `listening` is told whether it listens.
 */
export function startCleanLoopListener(shell: Shell, storage: Storage | null, track: number, report: (text: string) => void, listening: (on: boolean) => void): () => void {
  let off = false;
  let started = false;
  let midiBefore: { port: string | null; track: number | null } | null = null;
  const putBack = async () => {
    if (midiBefore) await shell.command('midi_input_set', midiBefore).catch(() => null);
    midiBefore = null;
  };
  void (async () => {
    const settings = readPlayAlong(storage);
    if (settings.input === 'midi' && settings.port === '') {
      report(NO_INPUT_CHOSEN);
      return;
    }
    try {
      if (settings.input === 'midi') {
        const state = await shell.command('midi_input_state');
        midiBefore = { port: state.port ?? null, track: state.track ?? null };
        await shell.command('midi_input_set', { port: settings.port, track });
      }
      await shell.command('play_along_start', { track, windows: null, input: settings.input === 'audio' ? settings.channel : null, difficulty: settings.difficulty });
      started = true;
      if (off) {
        await shell.command('play_along_stop').catch(() => null);
        await putBack();
        return;
      }
      listening(true);
    } catch (failure) {
      await putBack();
      report(cannotListen(errorText(failure)));
    }
  })();
  return () => {
    off = true;
    listening(false);
    if (started) void shell.command('play_along_stop').catch(() => null).then(putBack);
  };
}

// Trainer popover ---------------------------------------------------------------------------

function TrainerField(props: { label: string; aria: string; min: number; max: number; value: number; unit: string; disabled: boolean; set: (v: number) => void }) {
  const [text, setText] = useState<string | null>(null);
  const apply = () => {
    if (text === null) return;
    const v = Number(text);
    if (text.trim() !== '' && Number.isFinite(v)) props.set(v);
    setText(null);
  };
  return (
    <label className="popover-row">
      {props.label}{' '}
      <input
        type="number"
        aria-label={props.aria}
        min={props.min}
        max={props.max}
        disabled={props.disabled}
        value={text ?? String(props.value)}
        onChange={(e) => {
          const t = e.target.value;
          const v = Number(t);
          if (t.trim() !== '' && Number.isFinite(v) && v >= props.min && v <= props.max) {
            props.set(v);
            setText(null);
          } else setText(t);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            apply();
          }
        }}
        onBlur={apply}
      />{' '}
      {props.unit}
    </label>
  );
}

export function SpeedTrainerPopover(props: { trainer: SpeedTrainer; hasLoop: boolean; speed: number; disabled: boolean }) {
  const { trainer } = props;
  useSyncExternalStore(
    (l) => trainer.subscribe(l),
    () => `${trainer.active}|${trainer.loops}|${trainer.done}|${trainer.judging}|${JSON.stringify(trainer.lastPass)}|${JSON.stringify(trainer.config)}`,
  );
  const c: TrainerConfig = trainer.config;
  const now = Math.round(props.speed * 100);
  const title = trainer.active
    ? `Speed trainer on: ${now}% now, up ${c.step}% every ${c.every} ${c.clean ? 'clean ' : ''}loops to ${c.target}%. Click to change or stop.`
    : `Speed trainer: start slow and speed up by itself as the loop repeats (${c.start}% up to ${c.target}%)`;
  let status: string;
  if (!props.hasLoop) status = 'Set a loop first: Loop, or drag across the bar numbers above the tab.';
  else if (trainer.done) status = `Done: you reached ${c.target}%.`;
  else if (trainer.active) status = `${trainer.loops} ${trainer.loops === 1 ? 'loop' : 'loops'} done · ${now}% now`;
  else status = `Starts at ${c.start}% and plays the loop until ${c.target}%.`;
  let extra = '';
  if (props.hasLoop && c.clean) {
    if (!trainer.judging && !trainer.done) extra = trainer.active ? "Listening isn't on (see the message), so every loop counts for now." : 'Start the trainer: Tunvale listens to how each loop is played.';
    else if ((trainer.active && trainer.judging) || trainer.lastPass) extra = trainer.lastPass ? lastLoopText(trainer.lastPass) : `A loop counts when at least ${c.accuracy}% of its notes are right.`;
  }
  const locked = trainer.active;
  return (
    <PopoverButton label="Speed trainer" title={title} className={`speed-trainer${trainer.active ? ' on' : ''}`} button={<>Trainer{trainer.active ? ` ${now}→${c.target}%` : ''}</>}>
      <div className="popover-note">Loop a passage, start slow, and the speed goes up by itself as the loop repeats.</div>
      <TrainerField label="Start at" aria="Trainer: start at" min={25} max={200} value={c.start} unit="%" disabled={locked} set={(v) => trainer.setConfig({ start: v })} />
      <TrainerField label="Stop at" aria="Trainer: stop at" min={25} max={200} value={c.target} unit="%" disabled={locked} set={(v) => trainer.setConfig({ target: v })} />
      <TrainerField label="Add" aria="Trainer: add" min={1} max={50} value={c.step} unit="%" disabled={locked} set={(v) => trainer.setConfig({ step: v })} />
      <TrainerField label="Every" aria="Trainer: every" min={1} max={16} value={c.every} unit={c.every === 1 ? 'loop' : 'loops'} disabled={locked} set={(v) => trainer.setConfig({ every: v })} />
      {c.clean ? (
        <TrainerField label="at least" aria="Trainer: percent right for a clean loop" min={50} max={100} value={c.accuracy} unit="% right" disabled={locked} set={(v) => trainer.setConfig({ accuracy: v })} />
      ) : null}
      <label
        className="popover-row"
        title="A loop counts only when enough of its notes were played right. While the trainer runs, Tunvale listens to your guitar with the input you last used in the Play-along game (Playback > Play-along game); the game window doesn't need to be open."
      >
        <input type="checkbox" checked={c.clean} disabled={locked} onChange={(e) => trainer.setConfig({ clean: e.target.checked })} /> Only clean loops
      </label>
      {trainer.active ? (
        <button type="button" onClick={() => trainer.stop()}>
          Stop trainer
        </button>
      ) : (
        <button type="button" disabled={props.disabled || !props.hasLoop} onClick={() => trainer.start()}>
          Start trainer
        </button>
      )}
      <div className="popover-note" role="status">
        {status}
        {extra ? ` ${extra}` : ''}
      </div>
    </PopoverButton>
  );
}

// Practice log dialog -------------------------------------------------------------------------

export function PracticeLogDialog(props: { storage: Storage | null; onClose: () => void; now?: () => Date; locale?: string }) {
  const [log, setLog] = useState(() => readLog(props.storage));
  const [asking, setAsking] = useState(false);
  useEffect(() => {
    const reload = () => setLog(readLog(props.storage));
    window.addEventListener(LOG_EVENT, reload);
    return () => window.removeEventListener(LOG_EVENT, reload);
  }, [props.storage]);
  const today = localDay((props.now ?? (() => new Date()))());
  const grouped = logByDay(log, today);
  return (
    <div className="scrim">
      <section
        className="dialog practice-log"
        role="dialog"
        aria-label="Practice log"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            props.onClose();
          }
        }}
      >
        <div className="eyebrow">PLAYBACK</div>
        <h2>Practice log</h2>
        <p className="muted">Time counts while a song plays, by what you looped and at what speed. Kept on this computer.</p>
        {log.length === 0 ? (
          <p>Nothing yet: play a song (loop a section to practise it) and the time shows here.</p>
        ) : (
          <>
            <p>Last 7 days: {durationText(grouped.lastWeek)}</p>
            {grouped.days.map((day) => (
              <section key={day.day} className="practice-log-day">
                <h3>
                  {dayHeading(day.day, today, props.locale)} <span className="muted">{durationText(day.total)}</span>
                </h3>
                <table>
                  <thead>
                    <tr>
                      <th>Song</th>
                      <th>Part</th>
                      <th>Speed</th>
                      <th>Time</th>
                    </tr>
                  </thead>
                  <tbody>
                    {day.rows.map((row, i) => (
                      <tr key={i}>
                        <td title={row.song}>{row.title}</td>
                        <td>{row.part}</td>
                        <td>{row.speed}%</td>
                        <td>{durationText(row.seconds)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </section>
            ))}
          </>
        )}
        <div className="dialog-buttons">
          {log.length > 0 && !asking ? (
            <button type="button" onClick={() => setAsking(true)}>
              Clear the log…
            </button>
          ) : null}
          {asking ? (
            <span role="alert">
              Clear every day? This can't be undone.{' '}
              <button
                type="button"
                onClick={() => {
                  writeLog(props.storage, [], window);
                  setAsking(false);
                }}
              >
                Clear
              </button>{' '}
              <button type="button" onClick={() => setAsking(false)}>
                Keep it
              </button>
            </span>
          ) : null}
          <button type="button" className="primary" onClick={props.onClose}>
            Close
          </button>
        </div>
      </section>
    </div>
  );
}
