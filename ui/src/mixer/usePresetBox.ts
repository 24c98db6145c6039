// A master effect's preset box controller: the list of saved and factory presets (read when the
// box opens and again whenever the library changes), the name to save under, the search, the
// chosen preset, the question asked (replace, rename or delete) and the box's actions. Every
// command looks the effect's place up again right before it goes.

import { useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { useWindowStore } from '../document/hooks';
import type { DocumentClient } from '../document/client';
import type { EffectSpec, NamedPreset } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { masterEffectsOf, PanelLock, PRESET_LIBRARY_CHANGED } from './masterChain';
import { finishFirst, GONE, NAME_USED, presetFileName, renameClash, replaced, sameName, SONG_CHANGED, validName, type PresetVerb } from './presets';

export interface PresetBoxProps {
  shell: Shell;
  client: DocumentClient;
  effect: EffectSpec;
  effects: EffectSpec[];
  lock: PanelLock;
  disabled: boolean;
  revision: number;
  songKey: number | null;
  reread(): void;
}

interface Entry {
  name: string;
  factory: boolean;
}

export type PresetBoxController = ReturnType<typeof usePresetBox>;

const namesOf = (presets: readonly NamedPreset[]): string[] => presets.map((p) => p.name);
const failureText = (f: unknown) => (f instanceof Error ? f.message : errorText(f));

/** The presets for the effect while the box is open; a reply that arrives after the effect, the song or the revision changed is dropped. */
function usePresetList(props: PresetBoxProps, open: boolean, target: () => Promise<{ master: number }>, pick: { current: string | null }, setSelected: (value: string) => void) {
  const [entries, setEntries] = useState<Entry[] | null>(null);
  const [listState, setListState] = useState<'idle' | 'reading' | 'failed'>('idle');
  const [listError, setListError] = useState('');
  const [bump, setBump] = useState(0);
  const generation = useRef(0);
  const id = String(props.effect.id ?? '');

  useEffect(() => {
    generation.current++;
  }, [id, props.songKey, props.revision]);

  useEffect(() => {
    if (!open) return;
    const gen = ++generation.current;
    setListState('reading');
    void target().then((t) => Promise.all([props.shell.command('user_presets', { target: t }), props.shell.command('effect_presets', { target: t })])).then(
      ([user, factory]) => {
        if (gen !== generation.current) return;
        const list = [...namesOf(user).map((n) => ({ name: n, factory: false })), ...namesOf(factory).map((n) => ({ name: n, factory: true }))];
        setEntries(list);
        setListState('idle');
        if (pick.current !== null) {
          const chosen = list.find((e) => !e.factory && sameName(e.name, pick.current!));
          setSelected(chosen ? `u:${chosen.name}` : '');
          pick.current = null;
        }
      },
      (f: unknown) => {
        if (gen !== generation.current) return;
        setListState('failed');
        setListError(errorText(f));
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, id, props.songKey, props.revision, bump]);

  useEffect(() => {
    const on = () => setBump((b) => b + 1);
    window.addEventListener(PRESET_LIBRARY_CHANGED, on);
    return () => window.removeEventListener(PRESET_LIBRARY_CHANGED, on);
  }, []);

  return { entries, listState, listError, readAgain: () => setBump((b) => b + 1) };
}

export function usePresetBox(props: PresetBoxProps) {
  const { shell, client, effect } = props;
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState('');
  const [ask, setAsk] = useState<null | 'replace' | 'delete' | 'rename'>(null);
  const [rename, setRename] = useState('');
  const [note, setNote] = useState('');
  const [alert, setAlert] = useState('');
  const pick = useRef<string | null>(null);
  const nameField = useRef<HTMLInputElement | null>(null);
  const renameButton = useRef<HTMLButtonElement | null>(null);
  const deleteButton = useRef<HTMLButtonElement | null>(null);
  const id = String(effect.id ?? '');
  const store = useWindowStore();
  /** The effect's place in the master chain, looked up in the store's arrangement after its last reads right before each command. */
  const target = async () => {
    const { arrangement } = await store.settled();
    const index = arrangement === null ? -1 : masterEffectsOf(arrangement).findIndex((e) => e.id === id);
    if (index < 0) throw new Error(GONE);
    return { master: index };
  };
  const { entries, listState, listError, readAgain } = usePresetList(props, open, target, pick, setSelected);

  /** One operation at a time, and none while the document changes. */
  const guarded = async (verb: PresetVerb, work: () => Promise<void>) => {
    if (props.lock.running || client.changingDocument) {
      setAlert(finishFirst(verb));
      return;
    }
    props.lock.running = true;
    try {
      await work();
    } finally {
      props.lock.running = false;
    }
  };
  const changed = () => {
    window.dispatchEvent(new Event(PRESET_LIBRARY_CHANGED));
  };

  const save = (confirmed: boolean) =>
    guarded('saving', async () => {
      setAlert('');
      const trimmed = name.trim();
      try {
        const t = await target();
        const saved = namesOf(await shell.command('user_presets', { target: t }));
        if (!confirmed && replaced(trimmed, saved) !== null) {
          setAsk('replace');
          return;
        }
        setAsk(null);
        await client.command({ name: 'save_user_preset', args: { target: t, name: trimmed } });
        setNote(`Preset saved: ${trimmed}`);
        setSearch('');
        pick.current = trimmed;
        readAgain();
        changed();
      } catch (f) {
        setAlert(`Could not save preset: ${failureText(f)}`);
      }
    });

  const chosen = selected.startsWith('u:') || selected.startsWith('f:') ? { factory: selected.startsWith('f:'), name: selected.slice(2) } : null;
  const load = () => {
    if (!chosen) return;
    void target()
      .then((t) => client.command({ name: chosen.factory ? 'load_effect_preset' : 'load_user_preset', args: { target: t, name: chosen.name } }))
      .then(props.reread, (f: unknown) => setAlert(`Could not load preset: ${failureText(f)}`));
  };
  const exportOne = () =>
    guarded('exporting', async () => {
      if (!chosen || chosen.factory) return;
      const song = props.songKey;
      const path = await shell.saveDialog({ title: 'Export preset', defaultPath: presetFileName(chosen.name), filters: [{ name: 'Tunvale preset', extensions: ['tnvpreset'] }] }).catch(() => null);
      if (typeof path !== 'string' || path === '') return;
      if ((client.document?.status.docId ?? null) !== song) {
        setAlert(SONG_CHANGED);
        return;
      }
      try {
        await client.command({ name: 'export_user_preset', args: { target: await target(), name: chosen.name, path } });
        setNote(`Preset exported: ${chosen.name}`);
      } catch (f) {
        setAlert(`Could not export preset: ${failureText(f)}`);
      }
    });
  const doRename = () =>
    guarded('renaming', async () => {
      if (!chosen || chosen.factory) return;
      const to = rename.trim();
      if (renameClash(chosen.name, to, (entries ?? []).map((e) => e.name))) {
        setAlert(NAME_USED);
        return;
      }
      try {
        await client.command({ name: 'rename_user_preset', args: { target: await target(), from: chosen.name, to, replace: false } });
        setNote(`Preset renamed: ${to}`);
        setAsk(null);
        pick.current = to;
        readAgain();
        changed();
        renameButton.current?.focus();
      } catch (f) {
        setAlert(`Could not rename preset: ${failureText(f)}`);
      }
    });
  const doDelete = () =>
    guarded('deleting', async () => {
      if (!chosen || chosen.factory) return;
      try {
        await client.command({ name: 'delete_user_preset', args: { target: await target(), name: chosen.name } });
        setNote(`Preset deleted: ${chosen.name}`);
        setAsk(null);
        setSelected('');
        readAgain();
        changed();
      } catch (f) {
        setAlert(`Could not delete preset: ${failureText(f)}`);
      }
    });

  /** Closes the question asked and puts the focus back on `el`. */
  const dismissTo = (el: RefObject<HTMLElement | null>) => () => {
    setAsk(null);
    el.current?.focus();
  };
  const escapeTo = (el: RefObject<HTMLElement | null>) => (e: KeyboardEvent) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    setAsk(null);
    el.current?.focus();
  };

  const shownEntries = (entries ?? []).filter((e) => search === '' || e.name.toLowerCase().includes(search.toLowerCase()));
  const renameOk = validName(rename) && !!chosen && rename.trim() !== chosen.name;
  return {
    open,
    setOpen,
    entries,
    listState,
    listError,
    readAgain,
    name,
    setName,
    search,
    setSearch,
    selected,
    setSelected,
    ask,
    setAsk,
    rename,
    setRename,
    note,
    alert,
    nameField,
    renameButton,
    deleteButton,
    chosen,
    shownEntries,
    locked: props.disabled,
    renameOk,
    save,
    load,
    exportOne,
    doRename,
    doDelete,
    dismissTo,
    escapeTo,
  };
}
