// The Insert menu's time dialogs: Alternate-Time Region and its removal, Polyrhythm and Polymeter.

import { useState } from 'react';
import type { Song } from '../document/types';
import type { EditOperation } from '../generated/commands';
import type { Perform } from './WordDialogs';
import type { Cursor } from '../tab/cursor';
import { SongDialogFrame, useEditSender } from './frame';
import {
  checkPolymeter,
  checkPolyrhythm,
  checkRegion,
  meterDefaults,
  POLYMETER_HINT,
  polymeterPreview,
  polyDefaults,
  POLYRHYTHM_HINT,
  polyRowText,
  portionText,
  referenceBar,
  referenceText,
  selectedText,
  UNITS,
  type MeterRow,
  type PolyRow,
  type RatioChoice,
} from './regions';

export function TimeRegionDialog(props: { song: Song; track: number; from: number; to: number; apply(edits: EditOperation[]): Promise<unknown>; close(): void }) {
  const [choice, setChoice] = useState<RatioChoice>('triplet');
  const [fit, setFit] = useState('5');
  const [into, setInto] = useState('4');
  const [asked, setAsked] = useState<string | null>(null);
  const sender = useEditSender(props.apply, props.close);
  const submit = () => {
    const checked = checkRegion(props.song, props, choice, fit, into, asked);
    if ('ask' in checked) {
      setAsked(checked.ratio);
      return sender.setError(checked.ask);
    }
    sender.send('error' in checked ? checked : { edits: [checked.edit] });
  };
  const radio = (value: RatioChoice, text: string) => (
    <label className="check">
      <input type="radio" name="region-ratio" checked={choice === value} onChange={() => setChoice(value)} /> {text}
    </label>
  );
  return (
    <SongDialogFrame id="region-dialog" eyebrow="INSERT" title="Alternate-Time Region" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <p>{selectedText(props.to - props.from, props.track)}</p>
      {radio('thirtySecond', '32nd note (2:1)')}
      {radio('triplet', 'Triplet (3:2)')}
      {radio('custom', 'Custom ratio')}
      <span className="region-custom">
        Fit <input type="number" aria-label="Spaces to fit" min={2} max={16} value={fit} disabled={choice !== 'custom'} onChange={(e) => setFit(e.currentTarget.value)} /> spaces into every{' '}
        <input type="number" aria-label="Into every" min={1} max={99} value={into} disabled={choice !== 'custom'} onChange={(e) => setInto(e.currentTarget.value)} />
      </span>
    </SongDialogFrame>
  );
}

export function RemoveTimeRegionDialog(props: { song: Song; track: number; space: number; apply(edits: EditOperation[]): Promise<unknown>; close(): void }) {
  const [portion, setPortion] = useState(false);
  const sender = useEditSender(props.apply, props.close);
  return (
    <SongDialogFrame
      id="remove-region"
      eyebrow="INSERT"
      title="Remove Alternate-Time Region"
      ok="Remove"
      error={sender.error}
      busy={sender.busy}
      close={props.close}
      onSubmit={() => sender.send({ edits: [{ op: 'removeTimeRegion', track: props.track, space: props.space, portion }] })}
    >
      <p>The cursor is inside an alternate-time region. Notes snap to the nearest sixteenth.</p>
      <fieldset>
        <legend>Remove</legend>
        <label className="check">
          <input type="radio" name="remove-portion" checked={!portion} onChange={() => setPortion(false)} /> The whole region
        </label>
        <label className="check">
          <input type="radio" name="remove-portion" checked={portion} onChange={() => setPortion(true)} /> {portionText(props.song.tracks[props.track], props.space)}
        </label>
      </fieldset>
    </SongDialogFrame>
  );
}

export interface InsertDialogProps {
  song: Song;
  cursor: Cursor;
  close(): void;
  /** Runs a command through the document client's queue. */
  perform: Perform;
}

function WhereField(props: { bar: number; where: 'after' | 'before'; onChange(where: 'after' | 'before'): void }) {
  return (
    <label>
      Where
      <select value={props.where} onChange={(e) => props.onChange(e.currentTarget.value as 'after' | 'before')}>
        <option value="after">After bar {props.bar + 1}</option>
        <option value="before">Before bar {props.bar + 1}</option>
      </select>
    </label>
  );
}

export function PolyrhythmDialog(props: InsertDialogProps) {
  const { song } = props;
  const ref = referenceBar(song, props.cursor);
  const [where, setWhere] = useState<'after' | 'before'>('after');
  const [bars, setBars] = useState('2');
  const [rows, setRows] = useState<PolyRow[]>(() => polyDefaults(song));
  const sender = useEditSender(() => Promise.resolve(), props.close);
  const setRow = (i: number, patch: Partial<PolyRow>) => setRows(rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  const submit = () => {
    const checked = checkPolyrhythm(ref, where, bars, rows);
    if ('error' in checked) return sender.setError(checked.error);
    sender.run(() => props.perform('insert_polyrhythm', checked.args));
  };
  return (
    <SongDialogFrame id="polyrhythm" eyebrow="INSERT" title="Polyrhythm" ok="Insert" wide error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <p>{referenceText(ref)}</p>
      <WhereField bar={ref.bar} where={where} onChange={setWhere} />
      <label>
        Number of bars
        <input type="number" min={1} max={64} value={bars} onChange={(e) => setBars(e.currentTarget.value)} />
      </label>
      <table className="dialog-table">
        <thead>
          <tr>
            <th>Track</th>
            <th>Notes</th>
            <th>over</th>
            <th>Beats</th>
            <th>String</th>
            <th>Fret</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row, i) => {
            const track = song.tracks[i]!;
            return (
              <tr key={i}>
                <td>
                  <label className="check">
                    <input type="checkbox" aria-label={`Use ${track.name}`} checked={row.use} onChange={(e) => setRow(i, { use: e.currentTarget.checked })} /> {i + 1}. {track.name}
                  </label>
                  {row.use ? <div className="muted">{polyRowText(row)}</div> : null}
                </td>
                <td>
                  <input type="number" aria-label={`Track ${i + 1} notes`} min={1} max={32} value={row.notes} onChange={(e) => setRow(i, { notes: e.currentTarget.value })} />
                </td>
                <td>over</td>
                <td>
                  <input type="number" aria-label={`Track ${i + 1} beats`} min={1} max={8} value={row.beats} onChange={(e) => setRow(i, { beats: e.currentTarget.value })} />
                </td>
                <td>
                  <select aria-label={`Track ${i + 1} string`} value={row.string} onChange={(e) => setRow(i, { string: Number(e.currentTarget.value) })}>
                    {Array.from({ length: track.strings }, (_, g) => (
                      <option key={g} value={g}>
                        {g + 1}: {track.labels?.[g] ?? ''}
                      </option>
                    ))}
                  </select>
                </td>
                <td>
                  <input type="text" aria-label={`Track ${i + 1} fret`} value={row.fret} onChange={(e) => setRow(i, { fret: e.currentTarget.value })} />
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <p className="muted">{POLYRHYTHM_HINT}</p>
    </SongDialogFrame>
  );
}

export function PolymeterDialog(props: InsertDialogProps) {
  const { song } = props;
  const ref = referenceBar(song, props.cursor);
  const [where, setWhere] = useState<'after' | 'before'>('after');
  const [repeats, setRepeats] = useState('1');
  const [rows, setRows] = useState<MeterRow[]>(() => meterDefaults(song, ref));
  const sender = useEditSender(() => Promise.resolve(), props.close);
  const setRow = (i: number, patch: Partial<MeterRow>) => setRows(rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  const submit = () => {
    const checked = checkPolymeter(ref, where, repeats, rows);
    if ('error' in checked) return sender.setError(checked.error);
    sender.run(() => props.perform('insert_polymeter', checked.args));
  };
  return (
    <SongDialogFrame id="polymeter" eyebrow="INSERT" title="Polymeter" ok="Insert" wide error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <WhereField bar={ref.bar} where={where} onChange={setWhere} />
      <label>
        Repeats
        <input type="number" min={1} max={16} value={repeats} onChange={(e) => setRepeats(e.currentTarget.value)} />
      </label>
      <table className="dialog-table">
        <tbody>
          {rows.map((row, i) => (
            <tr key={i}>
              <td>
                {i + 1}. {song.tracks[i]!.name}
                {i === 0 ? " (the song's bar lines)" : ''}
              </td>
              <td>
                <input type="number" aria-label={`Track ${i + 1} beats`} min={1} max={64} value={row.beats} onChange={(e) => setRow(i, { beats: e.currentTarget.value })} />
              </td>
              <td>/</td>
              <td>
                <select aria-label={`Track ${i + 1} beat unit`} value={row.unit} onChange={(e) => setRow(i, { unit: Number(e.currentTarget.value) })}>
                  {UNITS.map((u) => (
                    <option key={u} value={u}>
                      {u}
                    </option>
                  ))}
                </select>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <p role="status">{polymeterPreview(rows, repeats)}</p>
      <p className="muted">{POLYMETER_HINT}</p>
    </SongDialogFrame>
  );
}
