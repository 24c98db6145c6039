// The track dialogs: Track Properties and Add Track (one form over three tabs: the kind and text
// lines, the tuning with its presets, and playback), Delete Track and Move Tracks.

import { useMemo, useState } from 'react';
import { SongDialogFrame, useEditSender } from './frame';
import { DRUM_KITS, GM_PROGRAMS, programLabel } from './generalMidi';
import {
  addTrackEdits,
  bankValue,
  builtInPresets,
  checkTrackForm,
  kindIndex,
  KINDS,
  moveEdits,
  newTrackForm,
  noteName,
  offsetText,
  shownPreset,
  standardTuning,
  stepKey,
  swapped,
  trackForm,
  withKind,
  lossQuestion,
  type TrackForm,
  type TuningPresets,
} from './tracks';
import type { SongDialogProps } from './SongDialogs';

type Tab = 'main' | 'tuning' | 'playback';

export function TrackPropertiesDialog(props: SongDialogProps & { add: boolean; presets: TuningPresets }) {
  const { song, cursor, add, presets } = props;
  const index = add ? null : cursor.track;
  const track = index === null ? null : song.tracks[index]!;
  const [form, setForm] = useState<TrackForm>(() => (track ? trackForm(track) : newTrackForm(presets)));
  const [tab, setTab] = useState<Tab>('main');
  const [asked, setAsked] = useState<string | null>(null);
  const [version, setVersion] = useState(0);
  const [naming, setNaming] = useState<string | null>(null);
  const sender = useEditSender(props.apply, props.close);
  const list = useMemo(() => presets.presets(form.kind), [presets, form.kind, version]);
  const shown = shownPreset(list, form.tuning);
  const shownIndex = shown ? list.indexOf(shown) : -1;
  // A user's preset may carry a built-in's name: only the entries after the built-ins are the user's.
  const userShown = shown !== null && shownIndex >= builtInPresets(form.kind).length;
  const standard = standardTuning(form.kind);
  const drums = form.kind.type === 'drums';
  const set = (patch: Partial<TrackForm>) => setForm({ ...form, ...patch });

  const submit = () => {
    const checked = checkTrackForm(song, index, form, asked);
    if ('error' in checked) {
      if (checked.tab) setTab(checked.tab);
      return sender.setError(checked.error);
    }
    if ('ask' in checked) {
      setAsked(checked.ask);
      return sender.setError(lossQuestion(checked.ask));
    }
    if (add) return sender.send(addTrackEdits(song, checked.patch));
    if (Object.keys(checked.patch).length === 0) return props.close();
    sender.send({ edits: [{ op: 'setTrackProps', track: cursor.track, props: checked.patch }] });
  };

  const number = (label: string, field: keyof TrackForm & string, min: number, max: number) => (
    <label>
      {label}
      <input type="number" min={min} max={max} value={form[field] as string} onChange={(e) => set({ [field]: e.currentTarget.value } as Partial<TrackForm>)} />
    </label>
  );
  const storeChanged = () => setVersion((v) => v + 1);

  return (
    <SongDialogFrame id="track-dialog" eyebrow={add ? 'ADD TRACK' : `TRACK ${cursor.track + 1}`} title={add ? 'Add Track' : 'Track Properties'} wide error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <div className="dialog-tabs" role="tablist" aria-label="Track settings">
        {(
          [
            ['main', 'Main'],
            ['tuning', 'Tuning'],
            ['playback', 'Playback'],
          ] as const
        ).map(([id, text]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
            {text}
          </button>
        ))}
      </div>
      {tab === 'main' ? (
        <div role="tabpanel" className="dialog-rows">
          <label>
            Strings & Instrument
            <select value={kindIndex(form.kind)} onChange={(e) => setForm(withKind(form, KINDS[Number(e.currentTarget.value)]!.kind, presets, add))}>
              {kindIndex(form.kind) < 0 ? <option value={-1}>{`${form.tuning.length}-string ${form.kind.type}`}</option> : null}
              {KINDS.map((k, i) => (
                <option key={k.label} value={i}>
                  {k.label}
                </option>
              ))}
            </select>
          </label>
          <label className="check">
            <input type="checkbox" checked={form.topText} onChange={(e) => set({ topText: e.currentTarget.checked })} /> Text line on top
          </label>
          <label className="check">
            <input type="checkbox" checked={form.bottomText} onChange={(e) => set({ bottomText: e.currentTarget.checked })} /> Text line on bottom
          </label>
          {number('Highest number that may be entered (24–99)', 'highestFret', 24, 99)}
        </div>
      ) : null}
      {tab === 'tuning' ? (
        <div role="tabpanel" className="dialog-rows">
          <label>
            Presets
            <select aria-label="Tuning presets" value={shownIndex} onChange={(e) => {
              const chosen = list[Number(e.currentTarget.value)];
              if (chosen) set({ tuning: [...chosen.keys] });
            }}>
              <option value={-1}>(Custom)</option>
              {list.map((x, i) => (
                <option key={`${i}:${x.name}`} value={i}>
                  {x.name}
                </option>
              ))}
            </select>
          </label>
          <div className="tuning-buttons">
            <button type="button" onClick={() => setNaming(userShown ? shown!.name : '')}>
              Save As…
            </button>
            {userShown ? (
              <button
                type="button"
                onClick={() => {
                  presets.deletePreset(form.kind, shown!.name);
                  storeChanged();
                }}
              >
                Delete
              </button>
            ) : null}
            <button
              type="button"
              onClick={() => {
                presets.setDefault(form.kind, form.tuning);
                storeChanged();
              }}
            >
              Set Default
            </button>
            <button
              type="button"
              onClick={() => {
                presets.reset(form.kind);
                storeChanged();
              }}
            >
              Reset
            </button>
          </div>
          {naming !== null ? (
            <div className="tuning-name">
              <label>
                Preset name
                <input
                  type="text"
                  autoFocus
                  value={naming}
                  onChange={(e) => setNaming(e.currentTarget.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') {
                      e.preventDefault();
                      e.stopPropagation();
                      if (naming.trim() !== '') presets.savePreset(form.kind, naming, form.tuning);
                      setNaming(null);
                      storeChanged();
                    } else if (e.key === 'Escape') {
                      e.preventDefault();
                      e.stopPropagation();
                      setNaming(null);
                    }
                  }}
                />
              </label>
              <button
                type="button"
                onClick={() => {
                  if (naming.trim() !== '') presets.savePreset(form.kind, naming, form.tuning);
                  setNaming(null);
                  storeChanged();
                }}
              >
                Save
              </button>
              <button type="button" onClick={() => setNaming(null)}>
                Cancel
              </button>
            </div>
          ) : null}
          <div className="tuning-rows">
            {form.tuning
              .map((key, g) => ({ key, g }))
              .reverse()
              .map(({ key, g }, row) => {
                const n = row + 1;
                const move = (step: number) => {
                  const tuning = [...form.tuning];
                  tuning[g] = stepKey(key, step);
                  set({ tuning });
                };
                return (
                  <div key={g} className="tuning-row">
                    <span>String {n}</span>
                    <button type="button" aria-label={`String ${n} down`} onClick={() => move(-1)}>
                      ◂
                    </button>
                    <span className="tuning-key">{drums || form.displayMidiNumbers ? String(key) : noteName(key)}</span>
                    <button type="button" aria-label={`String ${n} up`} onClick={() => move(1)}>
                      ▸
                    </button>
                    <span className="muted">{offsetText(key, standard[g])}</span>
                  </div>
                );
              })}
          </div>
          <label className="check">
            <input type="checkbox" checked={form.displayMidiNumbers} onChange={(e) => set({ displayMidiNumbers: e.currentTarget.checked })} /> Display MIDI key numbers instead of note names
          </label>
          {number('When playing, transpose half steps', 'transpose', -24, 24)}
        </div>
      ) : null}
      {tab === 'playback' ? (
        <div role="tabpanel" className="dialog-rows">
          <label>
            {drums ? 'Drum kit' : 'Instrument'}
            <select value={form.program} onChange={(e) => set({ program: Number(e.currentTarget.value) })}>
              {(drums ? DRUM_KITS.map(([p]) => p) : GM_PROGRAMS.map((_, p) => p)).concat(drums && !DRUM_KITS.some(([p]) => p === form.program) ? [form.program] : []).map((p) => (
                <option key={p} value={p}>
                  {programLabel(p, drums)}
                </option>
              ))}
            </select>
          </label>
          <label className="check">
            <input type="checkbox" checked={form.letsRing} onChange={(e) => set({ letsRing: e.currentTarget.checked })} /> Let Notes Ring
          </label>
          <label>
            Bank
            <input type="number" min={0} max={127} value={form.bank} onChange={(e) => set({ bank: bankValue(e.currentTarget.value) })} />
          </label>
          {number('Volume', 'volume', 0, 127)}
          {number('Pan (64 = center)', 'pan', 0, 127)}
          {number('Reverb', 'reverb', 0, 127)}
          {number('Chorus', 'chorus', 0, 127)}
          {number('Modulation', 'modulation', 0, 127)}
          {number('Pitch Bend (cents)', 'pitchBend', -2400, 2400)}
          <label>
            MIDI Channel
            <select value={form.midiChannel} onChange={(e) => set({ midiChannel: Number(e.currentTarget.value) })}>
              <option value={-1}>Automatically assign</option>
              {Array.from({ length: 16 }, (_, c) => (
                <option key={c} value={c}>
                  {c + 1}
                  {c === 9 ? ' (drums)' : ''}
                </option>
              ))}
            </select>
          </label>
        </div>
      ) : null}
    </SongDialogFrame>
  );
}

export function DeleteTrackDialog(props: SongDialogProps) {
  const sender = useEditSender(props.apply, props.close);
  const t = props.cursor.track;
  return (
    <SongDialogFrame id="delete-track" eyebrow="SONG" title="Delete Track" ok="Delete Track" error={sender.error} busy={sender.busy} close={props.close} onSubmit={() => sender.send({ edits: [{ op: 'deleteTrack', track: t }] })}>
      <p>
        Delete track {t + 1}, {props.song.tracks[t]?.name ?? ''}, and everything on it? Undo brings it back.
      </p>
    </SongDialogFrame>
  );
}

export function MoveTracksDialog(props: SongDialogProps & { moved(index: number): void }) {
  const { song } = props;
  const [order, setOrder] = useState(() => song.tracks.map((_, i) => i));
  const [chosen, setChosen] = useState(props.cursor.track);
  const sender = useEditSender(props.apply, props.close);
  const at = order.indexOf(chosen);
  const move = (step: -1 | 1) => setOrder(swapped(order, at, step));
  const submit = () => {
    const edits = moveEdits(order);
    if (edits.length === 0) return props.close();
    sender.run(async () => {
      await props.apply(edits);
      props.moved(order.indexOf(props.cursor.track));
    });
  };
  return (
    <SongDialogFrame id="move-tracks" eyebrow="SONG" title="Move Tracks" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <select aria-label="Tracks" size={Math.min(8, Math.max(3, order.length))} value={chosen} onChange={(e) => setChosen(Number(e.currentTarget.value))}>
        {order.map((t, i) => (
          <option key={t} value={t}>
            {i + 1}. {song.tracks[t]!.name}
          </option>
        ))}
      </select>
      <div className="tuning-buttons">
        <button type="button" disabled={at <= 0} onClick={() => move(-1)}>
          Move Up
        </button>
        <button type="button" disabled={at >= order.length - 1} onClick={() => move(1)}>
          Move Down
        </button>
      </div>
    </SongDialogFrame>
  );
}
