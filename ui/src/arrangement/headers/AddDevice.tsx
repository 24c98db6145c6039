// The "+FX" and "+Inst" buttons of a header: a searchable list of the built-in effects and the
// scanned plug-ins of the wanted kind; choosing one places it on the track the way a drop from the
// browser does.

import type { Shell } from '../../shell/client';
import type { OperationClient } from '../../document/client';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useCatalogue, useWindowStore } from '../../document/hooks';
import type { PluginList } from '../../generated/commands';
import { pluginRefOf, runDrop, type DropItem, type DropTarget } from '../../browser/drag';
import { isRecord } from '../../settings/store';
import { errorText } from '../../shell/client';
import { BUSY_DROP } from '../dropTarget';

export type DeviceKind = 'effect' | 'instrument';

export interface DeviceChoice {
  key: string;
  label: string;
  item: DropItem;
}

/** The choices: built-in effects as "<name> <group>", then plug-ins of the kind as "<name> <vendor>". */
export function deviceChoices(kind: DeviceKind, catalog: unknown, plugins: unknown): DeviceChoice[] {
  const out: DeviceChoice[] = [];
  if (kind === 'effect' && Array.isArray(catalog)) {
    for (const c of catalog.filter(isRecord)) {
      if (typeof c.kind !== 'string' || c.kind === '') continue;
      const name = typeof c.name === 'string' ? c.name : c.kind;
      const group = typeof c.group === 'string' ? c.group : '';
      out.push({ key: `fx:${c.kind}`, label: `${name} ${group}`.trim(), item: { type: 'effect', name, plugin: null, spec: { id: '', kind: c.kind, params: {}, bypass: false } } });
    }
  }
  const list = Array.isArray(plugins) ? plugins : isRecord(plugins) && Array.isArray(plugins.plugins) ? plugins.plugins : [];
  for (const p of list.filter(isRecord)) {
    if (p.kind !== kind) continue;
    const ref = pluginRefOf(p);
    if (!ref) continue;
    const label = `${ref.name} ${ref.vendor}`.trim();
    const item: DropItem =
      kind === 'effect'
        ? { type: 'effect', name: ref.name, plugin: ref, spec: { id: '', kind: 'plugin', plugin: ref, params: {}, bypass: false } }
        : { type: 'instrument', name: ref.name, plugin: ref, source: { type: 'plugin', plugin: ref } };
    out.push({ key: `pl:${ref.format}:${ref.path}:${ref.cid}`, label, item });
  }
  return out;
}

/** A case-insensitive substring of the trimmed query. */
export function filterChoices(choices: readonly DeviceChoice[], query: string): DeviceChoice[] {
  const q = query.trim().toLowerCase();
  return q === '' ? [...choices] : choices.filter((c) => c.label.toLowerCase().includes(q));
}

/** The popover's corner: the button's bottom-left + 2 px, kept 300 px from the right and 340 px from the bottom. */
export function addDevicePlace(button: { left: number; bottom: number }, win: { width: number; height: number }): { left: number; top: number } {
  return { left: Math.max(0, Math.min(button.left, win.width - 300)), top: Math.max(0, Math.min(button.bottom + 2, win.height - 340)) };
}

export interface AddDeviceProps {
  kind: DeviceKind;
  name: string;
  shell: Pick<Shell, 'command'>;
  client: OperationClient & { readonly changingDocument: boolean };
  /** The drop rules' view of the track now. */
  target(): DropTarget;
  onError(text: string): void;
  /** After the item is placed (select the lane, refresh the mirror). */
  placed(): void;
}

export function AddDevice(props: AddDeviceProps) {
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const label = props.kind === 'effect' ? `Add an effect to ${props.name}` : `Add an instrument to ${props.name}`;
  return (
    <span className="add-device-host">
      <button
        type="button"
        className="add-device-button"
        aria-label={label}
        aria-expanded={place !== null}
        title={props.kind === 'effect' ? `Add an effect to ${props.name} (or drag one from the browser onto the track)` : `Choose ${props.name}'s instrument (or drag one from the browser onto the track)`}
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          const win = typeof window === 'undefined' ? { width: 1280, height: 800 } : { width: window.innerWidth, height: window.innerHeight };
          setPlace(place ? null : addDevicePlace({ left: r.left, bottom: r.bottom }, win));
        }}
      >
        {props.kind === 'effect' ? '+FX' : '+Inst'}
      </button>
      {place ? <AddDevicePopover {...props} place={place} onClose={() => setPlace(null)} /> : null}
    </span>
  );
}

/** What a catalogue that could not be read offers: nothing. */
const NO_PLUGINS: PluginList = { plugins: [], skipped: [], folders: [], scanning: false };
const NO_EFFECTS: readonly never[] = [];

function AddDevicePopover(props: AddDeviceProps & { place: { left: number; top: number }; onClose(): void }) {
  const store = useWindowStore();
  const plugins = useCatalogue('plugin_list', NO_PLUGINS);
  // An instrument list needs no effect catalogue.
  const catalog = useCatalogue('effect_catalog', []);
  const effects = props.kind === 'effect' ? catalog : NO_EFFECTS;
  const choices = useMemo(() => (effects !== null && plugins !== null ? deviceChoices(props.kind, effects, plugins) : null), [props.kind, effects, plugins]);
  const [query, setQuery] = useState('');
  const box = useRef<HTMLDivElement | null>(null);
  const field = useRef<HTMLInputElement | null>(null);
  const close = useRef(props.onClose);
  close.current = props.onClose;

  useEffect(() => {
    field.current?.focus();
    const away = (e: Event) => {
      if (!box.current?.contains(e.target as Node)) close.current();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close.current();
    };
    document.addEventListener('pointerdown', away, true);
    document.addEventListener('keydown', key, true);
    return () => {
      document.removeEventListener('pointerdown', away, true);
      document.removeEventListener('keydown', key, true);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const choose = async (choice: DeviceChoice) => {
    props.onClose();
    if (props.client.changingDocument) {
      props.onError(BUSY_DROP);
      return;
    }
    try {
      const done = await runDrop(choice.item, props.target(), null, {
        pluginList: () => store.catalogue('plugin_list'),
        send: (step) => props.client.command(step),
      });
      if (done) props.placed();
    } catch (failure) {
      props.onError(errorText(failure));
    }
  };

  const shown = choices ? filterChoices(choices, query) : [];
  return (
    <div
      ref={box}
      className="add-device-popover"
      role="dialog"
      aria-label={props.kind === 'effect' ? `Effects for ${props.name}` : `Instruments for ${props.name}`}
      style={{ position: 'fixed', left: `${props.place.left}px`, top: `${props.place.top}px` }}
      onKeyDown={(e) => {
        if (!e.ctrlKey && !e.metaKey && !e.altKey) e.stopPropagation();
      }}
    >
      <input ref={field} type="search" aria-label={props.kind === 'effect' ? 'Search effects' : 'Search instruments'} placeholder="Search" value={query} onChange={(e) => setQuery(e.currentTarget.value)} />
      {shown.length === 0 ? (
        <p className="add-device-empty">{query.trim() !== '' ? 'Nothing matches.' : 'Loading…'}</p>
      ) : (
        <ul className="add-device-list">
          {shown.map((c) => (
            <li key={c.key}>
              <button type="button" onClick={() => void choose(c)}>
                {c.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
