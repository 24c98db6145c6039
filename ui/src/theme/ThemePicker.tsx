// The theme picker at the right end of the main window's destination bar: the current theme,
// switching to another, importing a theme file someone shared and exporting the current theme.
// It tells the app shell the current theme's name each time it changes.

import { useEffect, useRef, useState } from 'react';
import type { Theme } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { applyTheme } from './applyTheme';
import { FRONT_END_IDS, frontEndScheme } from './schemes';

export interface PickedTheme {
  id: string;
  name: string;
}

export const INITIAL_THEME: PickedTheme = { id: 'studio-dark', name: 'Studio Dark' };

/** The six themes the menu always lists: two from the back end, then the front end's four. */
export const PICKER_THEMES: readonly PickedTheme[] = [
  INITIAL_THEME,
  { id: 'blackface-65', name: 'Blackface ’65' },
  ...FRONT_END_IDS.map((id) => ({ id, name: frontEndScheme(id)!.name })),
];

export const THEME_FILTER = { name: 'Tunvale theme', extensions: ['json'] };

/** The menu: the six themes, then the current one when it is none of them. */
export function pickerEntries(current: PickedTheme): PickedTheme[] {
  return PICKER_THEMES.some((t) => t.id === current.id) ? [...PICKER_THEMES] : [...PICKER_THEMES, current];
}

/** The export's proposed file name: the theme's name without \ / : * ? " < > |, then ".json". */
export function exportFileName(name: string): string {
  return `${name.replace(/[\\/:*?"<>|]/g, '')}.json`;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** {id, name} of a theme document (a reply, or what an `ortle-theme` announcement carries), or null when it names no id. */
export function pickedOf(theme: unknown): PickedTheme | null {
  if (!isRecord(theme) || typeof theme.id !== 'string' || theme.id === '') return null;
  return { id: theme.id, name: typeof theme.name === 'string' && theme.name !== '' ? theme.name : theme.id };
}

export interface ThemePickerProps {
  shell: Shell;
  /** The current theme's name, each time it changes. */
  onName?(name: string): void;
  doc?: Document;
}

export function ThemePicker(props: ThemePickerProps) {
  const { shell } = props;
  const doc = props.doc ?? document;
  const [current, setCurrent] = useState<PickedTheme>(INITIAL_THEME);
  const [busy, setBusy] = useState(true);
  const [message, setMessage] = useState('');
  const gone = useRef(false);
  const onName = useRef(props.onName);
  onName.current = props.onName;

  const show = (picked: PickedTheme) => {
    setCurrent((old) => (old.id === picked.id && old.name === picked.name ? old : picked));
    onName.current?.(picked.name);
  };
  /** Puts a theme document on the window (its values checked) and shows it as current. */
  const apply = (theme: Theme) => {
    const picked = pickedOf(theme);
    applyTheme(theme, doc);
    if (picked) show(picked);
    return picked;
  };

  useEffect(() => {
    gone.current = false;
    const win = doc.defaultView;
    // Whoever puts a theme on announces it; the picker follows.
    const follow = (event: Event) => {
      const picked = pickedOf((event as CustomEvent).detail);
      if (picked && !gone.current) show(picked);
    };
    win?.addEventListener('ortle-theme', follow);
    shell.command('theme_current').then(
      (theme) => {
        if (!gone.current) apply(theme);
      },
      (failure: unknown) => {
        if (!gone.current) setMessage(errorText(failure));
      },
    ).finally(() => {
      if (!gone.current) setBusy(false);
    });
    return () => {
      gone.current = true;
      win?.removeEventListener('ortle-theme', follow);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shell, doc]);

  /** Runs one action with the picker busy; its message (or failure text) is shown after. */
  const run = async (action: () => Promise<string>, failed: string) => {
    setBusy(true);
    setMessage('');
    try {
      const text = await action();
      if (!gone.current) setMessage(text);
    } catch (failure) {
      if (!gone.current) setMessage(`${failed}${errorText(failure)}`);
    } finally {
      if (!gone.current) setBusy(false);
    }
  };

  const choose = (id: string) =>
    run(async () => {
      let text = '';
      const own = frontEndScheme(id);
      if (own) {
        const stored = await shell.command('themes_list');
        if (!stored.some((t) => t.id === id)) {
          text = (await shell.command('theme_save', { theme: own })).warnings.join(' · ');
        }
      }
      apply(await shell.command('theme_set_current', { id }));
      return text;
    }, 'Theme could not be changed: ');

  const importFile = () =>
    run(async () => {
      const chosen = await shell.openDialog({ title: 'Import theme', filters: [THEME_FILTER], multiple: false });
      const path = Array.isArray(chosen) ? (chosen.length === 1 ? chosen[0] : null) : chosen;
      if (typeof path !== 'string' || path === '') return '';
      const reply = await shell.command('theme_import', { path });
      const imported = pickedOf(reply.theme);
      if (!imported) throw new Error('The file holds no theme.');
      const applied = apply(await shell.command('theme_set_current', { id: imported.id })) ?? imported;
      return [`Imported ${applied.name}.`, ...reply.warnings].join(' · ');
    }, 'Theme could not be imported: ');

  const exportFile = () =>
    run(async () => {
      const theme = current;
      const path = await shell.saveDialog({ title: 'Export theme', defaultPath: exportFileName(theme.name), filters: [THEME_FILTER] });
      if (typeof path !== 'string' || path === '') return '';
      await shell.command('theme_export', { id: theme.id, path });
      return `Exported ${theme.name} to ${path}.`;
    }, 'Theme could not be exported: ');

  return (
    <span className="theme-picker">
      <label>
        <span className="visually-hidden">Theme</span>
        <select aria-label="Theme" value={current.id} disabled={busy} onChange={(e) => void choose(e.target.value)}>
          {pickerEntries(current).map((t) => (
            <option key={t.id} value={t.id}>
              {t.name}
            </option>
          ))}
        </select>
      </label>
      <button type="button" className="theme-file" title="Import a theme file (.json)" disabled={busy} onClick={() => void importFile()}>
        Import…
      </button>
      <button type="button" className="theme-file" title="Export the current theme as a .json file" disabled={busy} onClick={() => void exportFile()}>
        Export…
      </button>
      {message !== '' ? (
        <span className="theme-message" role="status" title={message}>
          {message}
        </span>
      ) : null}
    </span>
  );
}
