// The Keys tab of the Options dialog: every command of the key table with its keys in the chosen
// set, keys added and taken per list, the clashes, and the questions about Kelvane's typing keys.
// Changes stay in the editor until the dialog commits them.

import { useImperativeHandle, useMemo, useState, type Ref } from 'react';
import { capturedKey } from './chords';
import { clashes, clashesOf, type ClashKind } from './clashes';
import { answer, commitWorking, effectiveOf, planAdd, planRemove, resetSet, workingFrom, type AddResult, type ListName, type Question, type Working } from './editor';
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
  const shown = searchCommands(map, search);

  const result = (r: AddResult) => {
    if (r.kind === 'error') setError(r.text);
    else if (r.kind === 'question') setQuestion(r.question);
    else if (r.kind === 'done') setWorking(r.working);
  };
  const add = (id: string, list: ListName, chord: string) => {
    setRecording(null);
    setError('');
    result(planAdd(working, set, id, list, chord));
  };
  const remove = (id: string, list: ListName, chord: string) => {
    setError('');
    result(planRemove(working, set, id, list, chord));
  };

  const addButton = (command: Command, list: ListName) => {
    const on = recording?.id === command.id && recording.list === list;
    const where = list === 'free' ? `${command.label}, away from the tab editor` : command.label;
    return (
      <button
        type="button"
        className="key-add"
        aria-label={`Add a key for ${where}`}
        aria-pressed={on}
        title={on ? 'Press the key or keys now. Esc cancels.' : `Add a key for ${command.label}: click, then press it`}
        onClick={() => {
          setQuestion(null);
          setRecording(on ? null : { id: command.id, list });
        }}
        onBlur={() => {
          if (on) setRecording(null);
        }}
        onKeyDown={(event) => {
          if (!on) return;
          event.preventDefault();
          event.stopPropagation();
          if (event.key === 'Escape') {
            setRecording(null);
            return;
          }
          const chord = capturedKey(event);
          if (chord === '') return;
          add(command.id, list, chord);
        }}
      >
        {on ? 'Press a key…' : 'Add key'}
      </button>
    );
  };

  const chips = (command: Command, list: ListName) => {
    const keys = map.get(command.id)?.[list] ?? [];
    const where = list === 'free' ? `${command.label}, away from the tab editor` : command.label;
    return (
      <span className="key-chips">
        {keys.map((chord) => (
          <span key={chord} className="key-chip">
            <kbd>{chord}</kbd>
            {command.fixed === null ? (
              <button type="button" className="key-remove" aria-label={`Remove ${chord} from ${where}`} title={`Take ${chord} away from ${command.label}`} onClick={() => remove(command.id, list, chord)}>
                ×
              </button>
            ) : null}
          </span>
        ))}
        {command.fixed === null ? addButton(command, list) : null}
      </span>
    );
  };

  const row = (command: Command) => {
    const notes = clashesOf(command.id, found);
    const changed = Object.prototype.hasOwnProperty.call(overrides, command.id);
    const classes = ['keys-row'];
    if (notes.some((n) => n.kind === 'same')) classes.push('clash');
    if (changed) classes.push('changed');
    const note = SCOPE_NOTE[command.scope];
    return [
      <tr key={command.id} className={classes.join(' ')} data-command={command.id}>
        <td>
          {command.label}
          {note !== '' ? <span className="muted"> ({note.trim()})</span> : null}
          {changed ? (
            <button
              type="button"
              className="key-default"
              aria-label={`${command.label}: back to the set's key`}
              title={`Back to how ${setInfo?.name ?? set} has it`}
              onClick={() => {
                const next = { ...overrides };
                delete next[command.id];
                setWorking({ ...working, [set]: next });
              }}
            >
              Default
            </button>
          ) : null}
        </td>
        <td>
          {chips(command, 'keys')}
          {command.fixed !== null ? <span className="muted key-fixed"> {command.fixed}</span> : null}
          {notes.map((n) => (
            <p key={`${n.chord}\n${n.other}`} className={`key-clash-note ${n.kind}`}>
              {clashNote(command, n.chord, n.other, n.kind)}
            </p>
          ))}
        </td>
        <td>{command.scope === 'global' ? chips(command, 'free') : null}</td>
      </tr>,
      question && question.command === command.id ? (
        <tr key={`${command.id}-question`} className="keys-question-row">
          <td colSpan={3}>
            <div role="alertdialog" aria-label="Kelvane typing key" className="keys-question">
              <p>{question.text}</p>
              <button
                type="button"
                className="primary"
                onClick={() => {
                  setWorking(answer(working, set, question, true));
                  setQuestion(null);
                }}
              >
                {question.yes}
              </button>
              <button type="button" onClick={() => setQuestion(null)}>
                {question.no}
              </button>
            </div>
          </td>
        </tr>
      ) : null,
    ];
  };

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
            const rows = shown.filter((c) => c.group === group.name);
            if (rows.length === 0) return null;
            return (
              <tbody key={group.name}>
                <tr>
                  <th colSpan={3} scope="colgroup">
                    {group.name}
                  </th>
                </tr>
                {rows.flatMap(row)}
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

