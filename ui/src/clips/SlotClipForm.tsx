// A session slot's settings: its name, colour, loop and length for a clip, the launch mode and
// quantise, the practice settings and, for a section slot, the rig each audio track uses while
// it plays. Every change is one `update_slot_clip` through the document client.

import { useEffect, useRef, useState, type ReactElement } from 'react';
import type { Operation } from '../document/client';
import type { CommandName, LaunchMode, Quantise, Reply, SlotCell, SlotClipPatch } from '../generated/commands';
import { useCatalogue, useSessionReply } from '../document/hooks';
import { errorText } from '../shell/client';
import {
  CLIP_SPEEDS,
  EMPTY_SLOT_TEXTS,
  LAUNCH_MODES,
  LAUNCH_QUANTISES,
  lengthToSend,
  nameToSend,
  quantiseLabel,
  readPractice,
  slotKindLine,
  type SlotPractice,
} from './model';

export const SLOT_TEXTS = {
  loading: 'Loading the slot…',
  gone: 'That track is gone.',
  section: 'Plays this section of the tab, looped, following the launch quantise.',
} as const;

/** The launch mode a list value names (the list offers only launch modes). */
const launchModeOf = (value: string): LaunchMode => LAUNCH_MODES.find(([mode]) => mode === value)?.[0] ?? 'trigger';

/** The quantise a list value names, or null for the Session's ("" in the list). */
const quantiseOf = (value: string): Quantise | null => LAUNCH_QUANTISES.find((q) => q === value) ?? null;

export interface SlotClient {
  command<K extends CommandName>(operation: Operation<K>): Promise<Reply[K]>;
}

export function SlotClipForm(props: { client: SlotClient; track: string; row: number }) {
  const { client, track, row } = props;
  // The session and the rig names are the window store's: nothing is read after a change.
  const session = useSessionReply();
  const rigs = useCatalogue('rig_names', []) ?? [];
  const [error, setError] = useState('');
  const gone = useRef(false);
  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
    };
  }, []);

  const send = async (patch: SlotClipPatch) => {
    setError('');
    try {
      await client.command({ name: 'update_slot_clip', args: { track, row, patch } });
    } catch (failure) {
      if (!gone.current) setError(errorText(failure));
    }
  };

  const alert = error ? <p role="alert">{error}</p> : null;
  if (!session) return <div className="slot-form-host">{alert ?? <p className="muted">{SLOT_TEXTS.loading}</p>}</div>;
  const tracks = session.tracks;
  const own = tracks.find((t) => t.id === track);
  if (!own) return <div className="slot-form-host"><p>{SLOT_TEXTS.gone}</p>{alert}</div>;
  const slot = own.slots[row] ?? null;
  const sceneName = session.scenes.find((s) => s.row === row)?.name ?? '';
  const head = (
    <div className="clip-detail-head">
      <strong>
        {own.name} · slot {row + 1}
        {sceneName ? ` (${sceneName})` : ''}
      </strong>
      <span>{slotKindLine(slot)}</span>
    </div>
  );
  if (!slot) {
    return (
      <div className="slot-form-host">
        {head}
        <p className="muted">{EMPTY_SLOT_TEXTS[own.kind] ?? ''}</p>
        {alert}
      </div>
    );
  }
  const section = slot.kind === 'section' || typeof slot.id !== 'string';
  const looping = section ? true : slot.looping !== false;
  const practice = readPractice(slot.practice);
  const launch = (
    <>
      <label>
        Launch mode{' '}
        <select aria-label="Launch mode" value={slot.launchMode || 'trigger'} onChange={(e) => void send({ launchMode: launchModeOf(e.target.value) })}>
          {LAUNCH_MODES.map(([mode, text]) => (
            <option key={mode} value={mode}>
              {text}
            </option>
          ))}
        </select>
      </label>
      <label>
        Launch quantise{' '}
        <select aria-label="Clip launch quantise" value={slot.quantise ?? ''} onChange={(e) => void send({ quantise: quantiseOf(e.target.value) })}>
          <option value="">The Session&apos;s ({quantiseLabel(session.launchQuantise || 'none')})</option>
          {LAUNCH_QUANTISES.map((q) => (
            <option key={q} value={q}>
              {quantiseLabel(q)}
            </option>
          ))}
        </select>
      </label>
    </>
  );
  const audioTracks = tracks.filter((t) => t.kind === 'audio');
  return (
    <div className={section ? 'slot-form slot-section' : 'slot-form'} key={`${track}:${row}:${slot.id ?? ''}`}>
      {head}
      {section ? (
        <>
          <p className="muted">{SLOT_TEXTS.section}</p>
          {launch}
          <PracticeFields practice={practice} looping send={(p) => void send({ practice: p })} />
          {audioTracks.length > 0 ? (
            <fieldset className="slot-rigs">
              <legend>Rig while this slot plays</legend>
              {audioTracks.map((t) => {
                const chosen = slot.rigs?.find((r) => r.track === t.id);
                const name = t.name;
                return (
                  <label key={t.id}>
                    {name}{' '}
                    <select aria-label={`Rig for ${name} in this slot`} value={chosen?.name ?? ''} onChange={(e) => void send({ rig: { track: t.id, name: e.target.value === '' ? null : e.target.value } })}>
                      <option value="">The section&apos;s rig</option>
                      {rigs.map((r) => (
                        <option key={r} value={r}>
                          {r}
                        </option>
                      ))}
                    </select>
                  </label>
                );
              })}
            </fieldset>
          ) : null}
          <button
            type="button"
            onClick={() =>
              void client.command({ name: 'duplicate_slot_clip', args: { track, row } }).catch((f: unknown) => setError(errorText(f)))
            }
          >
            Duplicate to an editable clip
          </button>
        </>
      ) : (
        <ClipSlotFields slot={slot} send={send} launch={launch} practice={practice} looping={looping} />
      )}
      {alert}
    </div>
  );
}

function ClipSlotFields(props: { slot: SlotCell; send(patch: SlotClipPatch): Promise<void>; launch: ReactElement; practice: SlotPractice; looping: boolean }) {
  const { slot, send } = props;
  const storedName = slot.name;
  const storedLength = slot.length;
  const [name, setName] = useState(storedName);
  const [bars, setBars] = useState(String(storedLength / 16));
  useEffect(() => setName(storedName), [storedName]);
  useEffect(() => setBars(String(storedLength / 16)), [storedLength]);
  return (
    <>
      <label>
        Name{' '}
        <input
          aria-label="Clip name"
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
          }}
          onBlur={() => {
            const next = nameToSend(name, storedName);
            if (next !== null) void send({ name: next });
          }}
        />
      </label>
      <label>
        Colour <input type="color" aria-label="Clip colour" value={slot.color || '#6b7c93'} onChange={(e) => void send({ color: e.target.value })} />
      </label>
      {props.launch}
      <label className="clip-check">
        <input type="checkbox" aria-label="Loop" checked={props.looping} onChange={(e) => void send({ looping: e.target.checked })} /> Loop
      </label>
      <label>
        Length (bars){' '}
        <input
          type="number"
          aria-label="Clip length in bars"
          min={0.25}
          step={0.25}
          value={bars}
          onChange={(e) => setBars(e.target.value)}
          onBlur={() => {
            const spaces = lengthToSend(bars, storedLength);
            if (spaces !== null) void send({ length: spaces });
          }}
        />
      </label>
      <PracticeFields practice={props.practice} looping={props.looping} send={(p) => void send({ practice: p })} />
    </>
  );
}

function PracticeFields(props: { practice: SlotPractice; looping: boolean; send(practice: SlotPractice): void }) {
  const { practice, looping } = props;
  const change = (patch: Partial<SlotPractice>) => props.send({ ...practice, ...patch });
  return (
    <fieldset className="slot-practice" aria-label="Practice">
      <legend>Practice</legend>
      <label>
        Loops{' '}
        <select
          aria-label="Loop count"
          disabled={!looping}
          title={looping ? 'How many times it plays before it stops or hands over to the next row' : 'Turn Loop on to set a loop count'}
          value={practice.loopCount ?? ''}
          onChange={(e) => change({ loopCount: e.target.value === '' ? null : Number(e.target.value) })}
        >
          <option value="">Until stopped</option>
          {[1, 2, 3, 4, 5, 6, 7, 8].map((n) => (
            <option key={n} value={n}>
              {n}x
            </option>
          ))}
        </select>
      </label>
      <label>
        Then{' '}
        <select aria-label="After the loops" title="What happens when the loops are done" disabled={practice.loopCount === null} value={practice.afterLoops} onChange={(e) => change({ afterLoops: e.target.value === 'next' ? 'next' : 'stop' })}>
          <option value="stop">Stop</option>
          <option value="next">Play the next row</option>
        </select>
      </label>
      <label>
        Speed{' '}
        <select
          aria-label="Clip speed"
          title="The practice speed while this clip plays. Tempo is shared by the whole song, so every track plays at this speed then."
          value={practice.speed ?? ''}
          onChange={(e) => change({ speed: e.target.value === '' ? null : Number(e.target.value) })}
        >
          <option value="">The transport&apos;s</option>
          {CLIP_SPEEDS.map((s) => (
            <option key={s} value={s}>
              {s}%
            </option>
          ))}
        </select>
      </label>
      <label>
        Count-in{' '}
        <select aria-label="Clip count-in" title="Clicks before the first pass" value={practice.countIn} onChange={(e) => change({ countIn: e.target.value === '2' ? 2 : e.target.value === '1' ? 1 : 0 })}>
          <option value={0}>Off</option>
          <option value={1}>1 bar</option>
          <option value={2}>2 bars</option>
        </select>
      </label>
    </fieldset>
  );
}
