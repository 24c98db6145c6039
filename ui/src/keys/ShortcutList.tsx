// The read-only list of the keys as they are set now ("Keyboard shortcuts…"), and the key-set
// line of the tab clip view.

import { useSyncExternalStore } from 'react';
import { useFocusTrap } from '../shell/focusTrap';
import { allKeys } from './display';
import { keySetById } from './sets';
import { keyStore, type KeyStore } from './store';
import { ALWAYS, COMMANDS, GROUPS, type GroupName } from './table';

export interface ShortcutRow {
  keys: string;
  label: string;
}

export interface ShortcutSection {
  title: string;
  label?: string;
  rows: ShortcutRow[];
}

const FRET_ROW: ShortcutRow = { keys: '0–9', label: 'Enter fret · a digit on 0–9 makes two digits if it fits' };

/** The eyebrow over the list: "CLASSIC KEYS" for Tunvale's own set, else "KEYS · " and the set's name. */
export function shortcutEyebrow(store: KeyStore = keyStore()): string {
  const set = store.currentSet();
  return set === 'tunvale' ? 'CLASSIC KEYS' : `KEYS · ${(keySetById(set)?.name ?? set).toUpperCase()}`;
}

/** The sections of the list: each group's commands that have a key, then the keys that never change. */
export function shortcutSections(store: KeyStore = keyStore()): ShortcutSection[] {
  const sections: ShortcutSection[] = [];
  for (const group of GROUPS) {
    const rows: ShortcutRow[] = [];
    for (const command of COMMANDS) {
      if (command.group !== (group.name as GroupName)) continue;
      if (/^type\.fret\.[1-9]$/.test(command.id)) continue;
      if (command.id === 'type.fret.0') {
        rows.push(FRET_ROW);
        continue;
      }
      const keys = allKeys(command.id, store);
      if (keys !== '') rows.push({ keys, label: command.label });
    }
    if (rows.length > 0) sections.push({ title: group.name, rows });
  }
  sections.push({
    title: 'Always',
    label: "Keys that can't be changed",
    rows: [...ALWAYS.map((a) => ({ keys: a.keys, label: a.label })), { keys: 'Drag the bar numbers', label: 'Loop those bars' }],
  });
  return sections;
}

/** The key-set line: "Keys: Classic" or "Keys: <set name>", with its tooltip. */
export function keySetLine(store: KeyStore = keyStore()): { text: string; title: string } {
  const set = store.currentSet();
  const name = keySetById(set)?.name ?? set;
  return {
    text: `Keys: ${set === 'tunvale' ? 'Classic' : name}`,
    title: `Keys: the ${name} key set (Tools > Options > Keys). Kelvane's typing keys always type in the tab editor.`,
  };
}

function useKeyVersion(store: KeyStore): number {
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.version,
  );
}

export function KeySetLine(props: { keys?: KeyStore }) {
  const store = props.keys ?? keyStore();
  useKeyVersion(store);
  const line = keySetLine(store);
  return (
    <span className="key-set-line" title={line.title}>
      {line.text}
    </span>
  );
}

export function ShortcutList(props: { onClose: () => void; keys?: KeyStore }) {
  const store = props.keys ?? keyStore();
  useKeyVersion(store);
  useFocusTrap(true);
  return (
    <div className="scrim">
      <section
        className="dialog shortcut-list wide"
        role="dialog"
        aria-modal="true"
        aria-labelledby="shortcut-list-heading"
        onKeyDown={(event) => {
          if (event.key === 'Escape') props.onClose();
        }}
      >
        <p className="eyebrow">{shortcutEyebrow(store)}</p>
        <h2 id="shortcut-list-heading">Keep your hands on the music.</h2>
        <p className="muted">
          Your keys as they are set now. Tools &gt; Options &gt; Keys changes any of them and has the key sets for other DAWs' habits.
        </p>
        {shortcutSections(store).map((section) => (
          <section key={section.title} className="shortcut-group" aria-label={section.label ?? section.title}>
            <h3>{section.title}</h3>
            <table>
              <tbody>
                {section.rows.map((row) => (
                  <tr key={`${row.keys}\n${row.label}`}>
                    <td className="shortcut-keys">{row.keys}</td>
                    <td>{row.label}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        ))}
        <div>
          <button type="button" className="primary" onClick={props.onClose}>
            Back to score
          </button>
        </div>
      </section>
    </div>
  );
}
