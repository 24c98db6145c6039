// The Keys tab of the Options dialog: every command of the key table with its keys in the chosen
// set, keys added and taken per list, the clashes, and the questions about Kelvane's typing keys.
// Changes stay in the editor until the dialog commits them.

import { memo, useImperativeHandle, useMemo, useRef, useState, type Ref } from 'react';
import { capturedKey } from './chords';
import { clashes, clashesOf, type ClashKind } from './clashes';
import { answer, commitWorking, effectiveOf, planAdd, planRemove, resetSet, workingFrom, type AddResult, type ListName, type Question, type Working } from './editor';
import type { EffectiveKeys } from './store';
import { keySetById, KEY_SETS } from './sets';
import { keyStore, type KeyStore } from './store';
import { ALWAYS, COMMANDS, GROUPS, commandById, type Command, type Scope } from './table';

export interface KeySetEditorControl {
  /** Stores every set's changes and makes the chosen set current; the chosen set's id. */
  commit(): string;
}

const SCOPE_NOTE: Record<Scope, string> = { global: '', tab: ' in the tab editor', lanes: ' in the clip lanes', session: ' in the Session' };

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

function clashNote(command: Command, chord: string, other: string, kind: ClashKind): string {
  const o = commandById(other);
  const otherLabel = o?.label ?? other;
  const note = o ? SCOPE_NOTE[o.scope] : '';
  if (kind === 'same') return `Clash: ${chord} is also ${otherLabel}${note}. Only the first one listed works: change one of them.`;
  if (kind === 'kelvane') {
    return command.typing
      ? `${chord} is also ${otherLabel} away from the tab editor; in the tab editor it types this.`
      : `In the tab editor ${chord} types ${otherLabel} (Kelvane's key wins there); this works everywhere else.`;
  }
  return `${chord} is also ${otherLabel}${note}: each works in its own place.`;
}

/** The commands a search keeps: label or group containing the text, or one of its keys. */
export function searchCommands(map: ReturnType<typeof effectiveOf>, text: string): Command[] {
  const t = text.trim().toLowerCase();
  if (t === '') return [...COMMANDS];
  return COMMANDS.filter((c) => {
    const keys = map.get(c.id) ?? { keys: [], free: [] };
    return c.label.toLowerCase().includes(t) || c.group.toLowerCase().includes(t) || [...keys.keys, ...keys.free].some((k) => k.toLowerCase().includes(t));
  });
}

interface RowActions {
  add(id: string, list: ListName, chord: string): void;
  remove(id: string, list: ListName, chord: string): void;
  record(id: string, list: ListName): void;
  stopRecording(): void;
  backToSet(id: string): void;
  answer(yes: boolean): void;
}

interface RowNote {
  kind: ClashKind;
  text: string;
}

const NO_NOTES: readonly RowNote[] = [];

interface RowProps {
  command: Command;
  keys: EffectiveKeys;
  notes: readonly RowNote[];
  changed: boolean;
  hidden: boolean;
  question: Question | null;
  recording: ListName | null;
  setName: string;
  actions: RowActions;
}

const RowCells = memo(function RowCells(props: Omit<RowProps, 'hidden'>) {
  const { command, actions } = props;
  const addButton = (list: ListName) => {
    const on = props.recording === list;
    const where = list === 'free' ? `${command.label}, away from the tab editor` : command.label;
    return (
      <button
        type="button"
        className="key-add"
        aria-label={`Add a key for ${where}`}
        aria-pressed={on}
        title={on ? 'Press the key or keys now. Esc cancels.' : `Add a key for ${command.label}: click, then press it`}
        onClick={() => actions.record(command.id, list)}
        onBlur={() => {
          if (on) actions.stopRecording();
        }}
        onKeyDown={(event) => {
          if (!on) return;
          event.preventDefault();
          event.stopPropagation();
          if (event.key === 'Escape') {
            actions.stopRecording();
            return;
          }
          const chord = capturedKey(event);
          if (chord !== '') actions.add(command.id, list, chord);
        }}
      >
        {on ? 'Press a key…' : 'Add key'}
      </button>
    );
  };
  const chips = (list: ListName) => {
    const where = list === 'free' ? `${command.label}, away from the tab editor` : command.label;
    return (
      <span className="key-chips">
        {props.keys[list].map((chord) => (
          <span key={chord} className="key-chip">
            <kbd>{chord}</kbd>
            {command.fixed === null ? (
              <button type="button" className="key-remove" aria-label={`Remove ${chord} from ${where}`} title={`Take ${chord} away from ${command.label}`} onClick={() => actions.remove(command.id, list, chord)}>
                ×
              </button>
            ) : null}
          </span>
        ))}
        {command.fixed === null ? addButton(list) : null}
      </span>
    );
  };
  const note = SCOPE_NOTE[command.scope];
  return (
    <>
        <td>
          {command.label}
          {note !== '' ? <span className="muted"> ({note.trim()})</span> : null}
          {props.changed ? (
            <button type="button" className="key-default" aria-label={`${command.label}: back to the set's key`} title={`Back to how ${props.setName} has it`} onClick={() => actions.backToSet(command.id)}>
              Default
            </button>
          ) : null}
        </td>
        <td>
          {chips('keys')}
          {command.fixed !== null ? <span className="muted key-fixed"> {command.fixed}</span> : null}
          {props.notes.map((n) => (
            <p key={n.text} className={`key-clash-note ${n.kind}`}>
              {n.text}
            </p>
          ))}
        </td>
        <td>{command.scope === 'global' ? chips('free') : null}</td>
    </>
  );
});

/** A row: a search only flips its `hidden`, leaving the memoised cells as they are. */
function KeyRow(props: RowProps) {
  const { hidden, ...cells } = props;
  const classes = ['keys-row'];
  if (props.notes.some((n) => n.kind === 'same')) classes.push('clash');
  if (props.changed) classes.push('changed');
  const q = props.question;
  const actions = props.actions;
  return (
    <>
      <tr className={classes.join(' ')} data-command={props.command.id} hidden={hidden}>
        <RowCells {...cells} />
      </tr>
      {q && !hidden ? (
        <tr className="keys-question-row">
          <td colSpan={3}>
            <div role="alertdialog" aria-label="Kelvane typing key" className="keys-question">
              <p>{q.text}</p>
              <button type="button" className="primary" onClick={() => actions.answer(true)}>
                {q.yes}
              </button>
              <button type="button" onClick={() => actions.answer(false)}>
                {q.no}
              </button>
            </div>
          </td>
        </tr>
      ) : null}
    </>
  );
}

export function KeySetEditor(props: { keys?: KeyStore; control?: Ref<KeySetEditorControl> }) {
  const store = props.keys ?? keyStore();
  const [working, setWorking] = useState<Working>(() => workingFrom(store));
  const [set, setSet] = useState(() => store.currentSet());
  const [search, setSearch] = useState('');
  const [error, setError] = useState('');
  const [question, setQuestion] = useState<Question | null>(null);
  const [recording, setRecording] = useState<{ id: string; list: ListName } | null>(null);

  useImperativeHandle(props.control, () => ({
    commit: () => {
      commitWorking(store, working, set);
      return set;
    },
  }));

  const map = useMemo(() => effectiveOf(working, set), [working, set]);
  const found = useMemo(() => clashes(map), [map]);
  const overrides = working[set] ?? {};
  const changes = Object.keys(overrides).length;
  const sameCount = found.filter((c) => c.kind === 'same').length;
  const setInfo = keySetById(set);
  const shown = useMemo(() => searchCommands(map, search), [map, search]);

  const result = (r: AddResult) => {
    if (r.kind === 'error') setError(r.text);
    else if (r.kind === 'question') setQuestion(r.question);
    else if (r.kind === 'done') setWorking(r.working);
  };
  // The rows keep one set of handlers whose state is always the latest, so that a row renders
  // again only when what it shows changes (a search only hides and shows rows).
  const latest = useRef({ working, set, overrides, question });
  latest.current = { working, set, overrides, question };
  const actions = useMemo<RowActions>(
    () => ({
      add: (id, list, chord) => {
        const now = latest.current;
        setRecording(null);
        setError('');
        result(planAdd(now.working, now.set, id, list, chord));
      },
      remove: (id, list, chord) => {
        const now = latest.current;
        setError('');
        result(planRemove(now.working, now.set, id, list, chord));
      },
      record: (id, list) => {
        setQuestion(null);
        setRecording((r) => (r && r.id === id && r.list === list ? null : { id, list }));
      },
      stopRecording: () => setRecording(null),
      backToSet: (id) => {
        const now = latest.current;
        const next = { ...now.overrides };
        delete next[id];
        setWorking({ ...now.working, [now.set]: next });
      },
      answer: (yes) => {
        const now = latest.current;
        if (now.question) setWorking(answer(now.working, now.set, now.question, yes));
        setQuestion(null);
      },
    }),
    // The handlers read the latest state through the ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  const notesById = useMemo(() => {
    const out = new Map<string, RowNote[]>();
    for (const command of COMMANDS) {
      const notes = clashesOf(command.id, found);
      if (notes.length > 0) out.set(command.id, notes.map((n) => ({ kind: n.kind, text: clashNote(command, n.chord, n.other, n.kind) })));
    }
    return out;
  }, [found]);
  const shownIds = useMemo(() => new Set(shown.map((c) => c.id)), [shown]);
  const setName = setInfo?.name ?? set;

  return (
    <div
      className="key-set-editor"
      onKeyDown={(event) => {
        if (recording) event.stopPropagation();
      }}
    >
      <label>
        Key set{' '}
        <select
          aria-label="Key set"
          value={set}
          onChange={(event) => {
            setRecording(null);
            setQuestion(null);
            setSet(event.target.value);
          }}
        >
          {KEY_SETS.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
      </label>
      <p className="muted">{setInfo?.about}</p>
      <p className="hint">
        Kelvane's typing keys (numbers, x, *, the effect letters, Space) always type in the tab editor, whatever the set. Keys under "Away from the tab editor" act everywhere else: on a panel, in the Session, in Practice mode.
      </p>
      <div className="keys-tools">
        <input
          type="search"
          aria-label="Find a shortcut"
          placeholder="Find a shortcut or a key: mixer, record, F5…"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') event.preventDefault();
          }}
        />
        <button type="button" title={`Every key of ${setInfo?.name ?? set} back to how the set has it`} disabled={changes === 0} onClick={() => setWorking(resetSet(working, set))}>
          Reset this set's keys
        </button>
      </div>
      <p role="status" aria-label="Clashes" className={sameCount > 0 ? 'error' : 'muted'}>
        {sameCount > 0
          ? `${plural(sameCount, 'clash', 'clashes')}: two shortcuts share a key in the same place, so only the first one listed can work. They are marked below.`
          : 'No clashes.'}
        {changes > 0 ? ` ${plural(changes, 'of your own change.', 'of your own changes.')}` : ''}
      </p>
      {error !== '' ? (
        <p role="alert" className="error">
          {error}
        </p>
      ) : null}
      {shown.length === 0 ? (
        <p className="muted">No shortcut matches "{search}".</p>
      ) : (
        <table aria-label="Shortcuts" className="keys-table">
          <thead>
            <tr>
              <th>Shortcut</th>
              <th>Keys</th>
              <th>Away from the tab editor</th>
            </tr>
          </thead>
          {GROUPS.map((group) => {
            const rows = COMMANDS.filter((c) => c.group === group.name);
            return (
              <tbody key={group.name} hidden={!rows.some((c) => shownIds.has(c.id))}>
                <tr>
                  <th colSpan={3} scope="colgroup">
                    {group.name}
                  </th>
                </tr>
                {rows.map((command) => (
                  <KeyRow
                    key={command.id}
                    command={command}
                    keys={map.get(command.id)!}
                    notes={notesById.get(command.id) ?? NO_NOTES}
                    changed={Object.prototype.hasOwnProperty.call(overrides, command.id)}
                    hidden={!shownIds.has(command.id)}
                    question={question && question.command === command.id ? question : null}
                    recording={recording && recording.id === command.id ? recording.list : null}
                    setName={setName}
                    actions={actions}
                  />
                ))}
              </tbody>
            );
          })}
          {search.trim() === '' ? (
            <tbody>
              <tr>
                <th colSpan={3} scope="colgroup">
                  Keys that can't be changed
                </th>
              </tr>
              {ALWAYS.map((a) => (
                <tr key={a.keys} className="keys-row fixed">
                  <td>{a.label}</td>
                  <td>
                    <kbd>{a.keys}</kbd>
                  </td>
                  <td className="muted">{a.reason}</td>
                </tr>
              ))}
            </tbody>
          ) : null}
        </table>
      )}
    </div>
  );
}

