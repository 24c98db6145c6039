// Tools > Add-ins…: the installed add-ins (small WebAssembly programs that change notes, run
// sealed off by the back end), what the chosen one may do, its options, running it on the
// selection or the cursor's whole track as one undo step, undoing that run, installing one from
// a folder and removing one. One action runs at a time.

import { useEffect, useRef, useState } from 'react';
import type { Operation } from '../document/client';
import type { Song } from '../document/types';
import type { Reply } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import type { Selection } from '../tab/cursor';
import {
  accessLines,
  barLabel,
  defaultOptions,
  defaultValue,
  numberLabel,
  toAddin,
  toAddinRun,
  toAddins,
  runRange,
  runResult,
  selectionRange,
  trackName,
  whereText,
  type Addin,
  type AddinParam,
} from './addinReplies';
import { jsonRecord } from '../shell/jsonValue';

export type AddinAction = 'install' | 'remove' | 'run' | 'undo';

const FOLDER_TITLE = "Choose the add-in's folder (the one holding manifest.json)";

export interface AddinsDialogProps {
  shell: Pick<Shell, 'command' | 'openDialog' | 'ask'>;
  /** The open song, the cursor's track and the selection, taken as the dialog opens. */
  song: Song | null;
  track: number;
  selection: Selection | null;
  /** Runs a document command and applies the document update it answers (the document client). */
  runCommand(operation: Operation<'addin_run'>): Promise<Reply['addin_run']>;
  /** Undoes the last step of the document. */
  undo(): Promise<unknown>;
  onClose(): void;
}

/** A number option: what the user typed stays in the field; a cleared field means the default. */
function NumberOption(props: { param: AddinParam; value: unknown; disabled: boolean; set(value: unknown): void }) {
  const { param } = props;
  const [draft, setDraft] = useState(() => String(props.value));
  return (
    <label>
      {numberLabel(param)}
      <input
        type="number"
        value={draft}
        disabled={props.disabled}
        {...(param.min !== null ? { min: param.min } : {})}
        {...(param.max !== null ? { max: param.max } : {})}
        {...(param.step !== null ? { step: param.step } : {})}
        onChange={(e) => {
          const typed = e.target.value;
          setDraft(typed);
          const n = Number(typed);
          props.set(typed.trim() === '' || !Number.isFinite(n) ? defaultValue(param) : n);
        }}
        onBlur={() => setDraft(String(props.value))}
      />
    </label>
  );
}

function OptionControl(props: { param: AddinParam; value: unknown; disabled: boolean; set(value: unknown): void }) {
  const { param } = props;
  if (param.type === 'bool') {
    return (
      <label>
        <input type="checkbox" checked={props.value === true} disabled={props.disabled} onChange={(e) => props.set(e.target.checked)} />
        {param.label}
      </label>
    );
  }
  if (param.type === 'choice') {
    return (
      <label>
        {param.label}
        <select value={typeof props.value === 'string' ? props.value : ''} disabled={props.disabled} onChange={(e) => props.set(e.target.value)}>
          {param.options.map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </select>
      </label>
    );
  }
  return <NumberOption {...props} />;
}

export function AddinsDialog(props: AddinsDialogProps) {
  // What the run works on is fixed as the dialog opens.
  const [opening] = useState(() => ({
    song: props.song,
    track: props.track,
    selection: props.song ? selectionRange(props.song, props.track, props.selection) : null,
  }));
  const { song, track, selection } = opening;
  const hasTrack = song !== null && song.tracks[track] !== undefined;

  const [list, setList] = useState<Addin[] | null>(null);
  const [loading, setLoading] = useState(true);
  const [chosen, setChosen] = useState<string | null>(null);
  const [options, setOptions] = useState<Record<string, unknown>>({});
  const [optionsVersion, setOptionsVersion] = useState(0);
  const [whole, setWhole] = useState(selection === null);
  const [action, setAction] = useState<AddinAction | null>(null);
  const [result, setResult] = useState('');
  const [error, setError] = useState('');
  const [undoOffered, setUndoOffered] = useState(false);
  const running = useRef(false);
  const chosenRef = useRef<string | null>(null);
  const live = useRef(true);
  useFocusTrap(true);

  const choose = (addin: Addin | null) => {
    chosenRef.current = addin?.id ?? null;
    setChosen(addin?.id ?? null);
    setOptions(addin ? defaultOptions(addin) : {});
    setOptionsVersion((n) => n + 1);
    setResult('');
    setError('');
    setUndoOffered(false);
  };

  /** Reads the list again: `pick` chooses that add-in (or the first); else the chosen one stays when still listed. */
  const load = async (pick?: string | 'first') => {
    const read = toAddins(await props.shell.command('addins_list'));
    if (!live.current) return;
    setList(read);
    const keep = pick === undefined ? read.find((a) => a.id === chosenRef.current) : undefined;
    if (keep) return;
    choose((pick !== undefined && pick !== 'first' ? read.find((a) => a.id === pick) : undefined) ?? read[0] ?? null);
  };

  useEffect(() => {
    live.current = true;
    load()
      .catch((failure: unknown) => live.current && setError(errorText(failure)))
      .finally(() => live.current && setLoading(false));
    return () => {
      live.current = false;
    };
  }, []);

  const perform = async (name: AddinAction, work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setAction(name);
    setError('');
    try {
      await work();
    } catch (failure: unknown) {
      if (live.current) setError(errorText(failure));
    } finally {
      running.current = false;
      if (live.current) setAction(null);
    }
  };

  const addin = list?.find((a) => a.id === chosen) ?? null;
  const range = runRange(song, track, selection, whole);
  const busy = action !== null;

  const install = () =>
    perform('install', async () => {
      setResult('');
      const folder = await props.shell.openDialog({ title: FOLDER_TITLE, directory: true, multiple: false });
      if (typeof folder !== 'string' || folder === '') return;
      const installed = toAddin(await props.shell.command('addin_install', { folder }));
      await load(installed.id);
      if (live.current) setResult(`Installed ${installed.name} ${installed.version}.`);
    });

  const remove = (target: Addin) =>
    perform('remove', async () => {
      const yes = await props.shell.ask(`Remove the add-in "${target.name}"? You can install it again from its folder.`, {
        title: 'Remove add-in',
        okLabel: 'Remove',
        cancelLabel: 'Keep',
      });
      if (!yes) return;
      await props.shell.command('addin_remove', { id: target.id });
      await load('first');
      if (live.current) setResult(`Removed ${target.name}.`);
    });

  const run = (target: Addin) =>
    perform('run', async () => {
      if (!range || !song) return;
      setResult('');
      setUndoOffered(false);
      const reply = await props.runCommand({ name: 'addin_run', args: { id: target.id, params: jsonRecord(options, 'options'), track, from: range.from, to: range.to } });
      if (!live.current) return;
      const done = toAddinRun(reply);
      setResult(runResult(target.name, done, whereText(song, track, range, whole || selection === null)));
      setUndoOffered(done.edits > 0);
    });

  const undo = () =>
    perform('undo', async () => {
      await props.undo();
      if (!live.current) return;
      setUndoOffered(false);
      setResult('Undone.');
    });

  return (
    <div className="scrim">
      <section
        className="dialog song-dialog wide addins-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="addins-heading"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          e.preventDefault();
          if (!running.current) props.onClose();
        }}
      >
        <header className="addins-head">
          <div>
            <div className="eyebrow">TOOLS</div>
            <h2 id="addins-heading">Add-ins</h2>
          </div>
          <button type="button" disabled={busy} onClick={() => props.onClose()}>
            Close
          </button>
        </header>
        <p className="hint">
          Add-ins are small programs that change the notes you select: transpose them, build patterns, tidy fingerings. Choose one, set its options, and run it on your selection or a whole track.
        </p>
        <div className="addins-body">
          <div className="addins-list" role="list" aria-label="Installed add-ins">
            {loading && list === null ? (
              <p role="status">Loading…</p>
            ) : list === null ? null : list.length === 0 ? (
              <p>No add-ins installed.</p>
            ) : (
              list.map((a) => (
                <div role="listitem" key={a.id}>
                  <button type="button" aria-pressed={a.id === chosen} disabled={busy} onClick={() => a.id !== chosen && choose(a)}>
                    <strong>{a.name}</strong>{' '}
                    <small>
                      {a.version}
                      {a.author !== '' ? ` · ${a.author}` : ''}
                      {a.builtIn ? ' · comes with Tunvale' : ''}
                    </small>
                  </button>
                </div>
              ))
            )}
          </div>
          {addin ? (
            <div className="addin-detail" role="region" aria-label={addin.name}>
              <h3>
                {addin.name}{' '}
                <small>
                  {`version ${addin.version}`}
                  {addin.author !== '' ? `, by ${addin.author}` : ''}
                </small>
              </h3>
              {addin.description !== '' ? <p>{addin.description}</p> : null}
              <p className="addin-access-title">What it can do</p>
              <ul className="addin-access" aria-label="What it can do">
                {accessLines(addin).map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
              {addin.params.length > 0 ? (
                <fieldset className="addin-options" key={`${addin.id}:${optionsVersion}`}>
                  <legend>Options</legend>
                  {addin.params.map((p) => (
                    <OptionControl key={p.id} param={p} value={options[p.id]} disabled={busy} set={(v) => setOptions((o) => ({ ...o, [p.id]: v }))} />
                  ))}
                </fieldset>
              ) : null}
              <fieldset className="addin-range">
                <legend>Run it on</legend>
                {hasTrack ? (
                  <>
                    <label>
                      <input type="radio" name="addin-range" checked={!whole && selection !== null} disabled={selection === null || busy} onChange={() => setWhole(false)} />
                      {'The selection'}
                      {selection ? ` (${barLabel(song!, track, selection.from)} to ${barLabel(song!, track, selection.to - 1)})` : ' (nothing selected)'}
                    </label>
                    <label>
                      <input type="radio" name="addin-range" checked={whole || selection === null} disabled={busy} onChange={() => setWhole(true)} />
                      The whole track
                    </label>
                    <p className="hint">{`On ${trackName(song!, track)}, the cursor's track.`}</p>
                  </>
                ) : (
                  <p className="hint">Open a song to run an add-in.</p>
                )}
              </fieldset>
              <div className="addin-actions">
                <button type="button" className="primary" disabled={range === null || busy} onClick={() => void run(addin)}>
                  {action === 'run' ? 'Running…' : `Run ${addin.name}`}
                </button>
                {undoOffered ? (
                  <button type="button" disabled={busy} onClick={() => void undo()}>
                    Undo it
                  </button>
                ) : null}
                {!addin.builtIn ? (
                  <button type="button" disabled={busy} onClick={() => void remove(addin)}>
                    Remove…
                  </button>
                ) : null}
              </div>
            </div>
          ) : null}
        </div>
        <p className="addin-result" role="status" aria-label="Add-in result">
          {result}
        </p>
        {error !== '' ? (
          <p className="dialog-error" role="alert">
            {error}
          </p>
        ) : null}
        <div className="addins-install">
          <button type="button" disabled={busy} onClick={() => void install()}>
            Install add-in…
          </button>
          <p className="hint">
            Choose the add-in's folder (it holds manifest.json and a .wasm file). Add-ins are other people's code: Tunvale runs them sealed off and checks every change, but only install ones from people you trust.
          </p>
        </div>
      </section>
    </div>
  );
}
