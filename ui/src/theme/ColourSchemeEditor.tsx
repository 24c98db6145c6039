// The Colours tab of the Options dialog: schemes previewed on the window as they are chosen, the
// user's own schemes edited colour by colour, Save As, Save and Delete; the dialog's OK makes the
// chosen scheme current, Cancel puts back the scheme that was current at opening.

import { useEffect, useImperativeHandle, useRef, useState, type Ref } from 'react';
import type { Theme, ThemeListEntry, ThemeWithWarnings } from '../generated/commands';
import { errorText, shell as pageShell, type Shell } from '../shell/client';
import { applyTheme } from './applyTheme';
import { fieldColour, frontEndScheme, pickedColour, saveAsRefusal, schemeList, tokenRows, unstoredFrontEnd, type SchemeEntry } from './schemes';

export interface ColourSchemeEditorControl {
  /** Saves what is unsaved and makes the chosen scheme current; rejects with the failure. */
  commit(): Promise<void>;
  /** Puts the scheme remembered at opening back on the window. */
  revert(): void;
}

const BUILT_IN_NOTE = 'Built-in schemes can’t be changed: Save As makes a copy you can edit.';

function savedMessage(reply: ThemeWithWarnings, name: string): string {
  return reply.warnings.length > 0 ? reply.warnings.join(' · ') : `Saved “${name}”.`;
}

export function ColourSchemeEditor(props: { shell?: Shell; control?: Ref<ColourSchemeEditorControl>; doc?: Document }) {
  const shell = props.shell ?? pageShell();
  const doc = props.doc ?? document;
  const [backList, setBackList] = useState<ThemeListEntry[] | null>(null);
  const [tokens, setTokens] = useState<Array<[string, string]>>([]);
  const [edited, setEdited] = useState<Theme | null>(null);
  const [changed, setChanged] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const [saveAs, setSaveAs] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const remembered = useRef<Theme | null>(null);
  const committed = useRef(false);
  const gone = useRef(false);
  const state = useRef({ edited, changed, backList });
  state.current = { edited, changed, backList };

  const list: SchemeEntry[] = schemeList(backList);
  const entry = edited ? list.find((e) => e.id === edited.id) : undefined;
  const own = entry !== undefined && !entry.builtIn;

  const apply = (theme: Theme | null) => {
    if (theme) applyTheme(theme, doc);
  };
  const rereadList = async () => {
    const next = await shell.command('themes_list');
    if (!gone.current) setBackList(next);
    return next;
  };

  useEffect(() => {
    gone.current = false;
    void (async () => {
      try {
        const [themes, tokenList, current] = await Promise.all([shell.command('themes_list'), shell.command('theme_tokens'), shell.command('theme_current')]);
        if (gone.current) return;
        remembered.current = current;
        setBackList(themes);
        setTokens(tokenRows(tokenList));
        setEdited(current);
        setLoaded(true);
      } catch (failure) {
        if (!gone.current) setMessage(`That scheme could not be loaded: ${errorText(failure)}`);
      }
    })();
    return () => {
      gone.current = true;
      // Closed without OK: the window goes back to the scheme found at opening.
      if (!committed.current && remembered.current) applyTheme(remembered.current, doc);
    };
  }, [shell, doc]);

  const storeFrontEnd = async (id: string, backEnd: ThemeListEntry[] | null) => {
    const scheme = unstoredFrontEnd(id, backEnd) ? frontEndScheme(id) : null;
    if (scheme) await shell.command('theme_save', { theme: scheme });
  };

  const commit = async () => {
    const { edited: now, changed: dirty, backList: back } = state.current;
    if (!now) return;
    const ownNow = schemeList(back).some((e) => e.id === now.id && !e.builtIn);
    if (ownNow && dirty) await shell.command('theme_save', { theme: now });
    await storeFrontEnd(now.id, back);
    if (now.id !== remembered.current?.id || dirty) {
      apply(await shell.command('theme_set_current', { id: now.id }));
    }
    committed.current = true;
  };

  useImperativeHandle(props.control, () => ({
    commit,
    revert: () => apply(remembered.current),
  }));

  const run = async (work: () => Promise<void>, failure: string) => {
    setBusy(true);
    try {
      await work();
    } catch (f) {
      if (!gone.current) setMessage(`${failure}${errorText(f)}`);
    } finally {
      if (!gone.current) setBusy(false);
    }
  };

  const choose = (id: string) =>
    run(async () => {
      setMessage('');
      setSaveAs(null);
      const theme = unstoredFrontEnd(id, backList) ? frontEndScheme(id) : await shell.command('theme_get', { id });
      if (gone.current || !theme) return;
      setEdited(theme);
      setChanged(false);
      apply(theme);
    }, 'That scheme could not be loaded: ');

  const pick = (token: string, value: string) => {
    if (!edited || !own) return;
    const next = { ...edited, colors: { ...edited.colors, [token]: pickedColour(edited.colors[token], value) } };
    setEdited(next);
    setChanged(true);
    apply(next);
  };

  const saveCopy = () => {
    if (!edited || saveAs === null) return;
    const refusal = saveAsRefusal(saveAs, list);
    if (refusal !== '') {
      setMessage(refusal);
      return;
    }
    const name = saveAs.trim();
    void run(async () => {
      await storeFrontEnd(edited.id, backList);
      const copy = await shell.command('theme_duplicate', { id: edited.id, name });
      const reply = await shell.command('theme_save', { theme: { ...copy, colors: { ...copy.colors, ...edited.colors } } });
      const saved = reply.theme;
      await rereadList();
      if (gone.current) return;
      setEdited(saved);
      setChanged(false);
      setSaveAs(null);
      apply(saved);
      setMessage(savedMessage(reply, saved.name));
    }, 'Save As failed: ');
  };

  const save = () =>
    edited &&
    run(async () => {
      const reply = await shell.command('theme_save', { theme: edited });
      const saved = reply.theme;
      await rereadList();
      if (gone.current) return;
      setEdited(saved);
      setChanged(false);
      apply(saved);
      setMessage(savedMessage(reply, saved.name));
    }, 'Save failed: ');

  const remove = () =>
    edited &&
    run(async () => {
      await shell.command('theme_delete', { id: edited.id });
      await rereadList();
      if (remembered.current?.id === edited.id) remembered.current = await shell.command('theme_current');
      if (gone.current) return;
      setEdited(remembered.current);
      setChanged(false);
      apply(remembered.current);
      setMessage(`Deleted “${edited.name}”.`);
    }, 'Delete failed: ');

  if (!loaded) {
    return (
      <div className="colour-scheme-editor">
        <p className="muted">{message || 'Loading colour schemes…'}</p>
      </div>
    );
  }

  return (
    <div className="colour-scheme-editor">
      <label>
        Scheme (shown on the window as you choose){' '}
        <select aria-label="Colour scheme" value={edited?.id ?? ''} disabled={busy} onChange={(event) => void choose(event.target.value)}>
          {list.map((e) => (
            <option key={e.id} value={e.id}>
              {e.builtIn ? e.name : `${e.name} (yours)`}
            </option>
          ))}
        </select>
      </label>
      <div className="scheme-buttons">
        <button type="button" disabled={busy || !edited} onClick={() => setSaveAs(saveAs === null ? `${edited?.name ?? ''} copy` : null)}>
          Save As…
        </button>
        {own ? (
          <>
            <button type="button" disabled={busy || !changed} onClick={() => void save()}>
              Save
            </button>
            <button type="button" disabled={busy} onClick={() => void remove()}>
              Delete
            </button>
          </>
        ) : null}
      </div>
      {saveAs !== null ? (
        <div className="scheme-save-as">
          <input
            type="text"
            aria-label="New scheme name"
            value={saveAs}
            disabled={busy}
            onChange={(event) => setSaveAs(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                saveCopy();
              }
            }}
          />
          <button type="button" className="primary" disabled={busy} onClick={saveCopy}>
            Save copy
          </button>
        </div>
      ) : null}
      {!own ? <p className="muted">{BUILT_IN_NOTE}</p> : null}
      <div role="group" aria-label="Colours" className="scheme-colours" style={{ height: 220, overflowY: 'auto' }}>
        {tokens.map(([token, label]) => (
          <label key={token} className="scheme-colour-row">
            <input
              type="color"
              aria-label={`Colour: ${label}`}
              style={{ width: 40, height: 24 }}
              value={fieldColour(edited?.colors[token])}
              disabled={busy || !own}
              onChange={(event) => pick(token, event.target.value)}
            />
            <span>{label}</span>
            <code className="muted">{edited?.colors[token] ?? ''}</code>
          </label>
        ))}
      </div>
      {message !== '' ? (
        <p className="scheme-message" role="status">
          {message}
        </p>
      ) : null}
    </div>
  );
}
