// The pedalboard: an effect chain as a row of coloured pedal tiles between IN and OUT, each
// with its name, family, knobs and foot switch, reordered and copied by dragging, renamed in
// place, with a context menu and a detail panel for the chosen pedal. It holds no chain of its
// own: every edit goes to the owner as the whole new list.

import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { DRAG } from '../browser/drag';
import { pageStorage } from '../settings/store';
import { catalogEntry, defaultEffectName, effectFamily, effectName, paramValue, pluginOf, stateKey, type EffectInfo, type EffectSpec, type ParamSpec } from './catalog';
import { bindParam, showLane, type AutomationWriter, type DeviceAutomation } from './controls/binding';
import { AutomationMark, ParameterSlider } from './controls/Controls';
import { paramDisplay, shownNumber, tileValueText } from './controls/controlMath';
import { AmpGraph, CompressorGraph, EqBands, EqGraph, type CurveCommand } from './graphs/Graphs';
import type { Command } from '../shell/commands';
import {
  allOn,
  allOnDisabled,
  dropIndex,
  duplicated,
  familyColour,
  migrateLabels,
  onlyThisDisabled,
  onlyThisOn,
  removed,
  renamed,
  tileDrop,
  tileKnobs,
} from './rig';

export type RigCommand = Command<'controller_focus_device' | 'open_plugin_editor' | CurveCommand>;

export const NO_PLUGIN_PANEL = 'A plug-in: open its window from the Chain view.';
export const NO_PEDALS = 'No pedals yet: drag an effect here from the browser, or press +.';

export interface RigViewProps {
  ownerId: string;
  ownerName: string;
  effects: readonly EffectSpec[];
  catalog: readonly EffectInfo[] | null;
  disabled?: boolean;
  /** The rig's commands: the controllers' device focus, a plug-in's own window and the graphs' curves. */
  command: RigCommand;
  header?: ReactNode;
  automation?: DeviceAutomation | null;
  change?(effects: EffectSpec[]): void;
  dropAt?(event: React.DragEvent, index: number): void;
  add?(): void;
  details?(index: number): ReactNode;
  choose?(index: number): void;
  showDetails?: boolean;
  chosen?: number;
  storage?: Storage | null;
}

/** Owners whose legacy labels were moved already (once per owner for the page). */
const migratedOwners = new Set<string>();

export function forgetMigrations(): void {
  migratedOwners.clear();
}

export function RigView(props: RigViewProps) {
  const { effects, catalog, ownerId, ownerName } = props;
  const disabled = props.disabled === true;
  const [ownChosen, setOwnChosen] = useState(0);
  const chosenIndex = effects.length === 0 ? -1 : Math.min(props.chosen ?? ownChosen, effects.length - 1);
  const [editing, setEditing] = useState<number | null>(null);
  const [dropAt, setDropAt] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ index: number; x: number; y: number } | null>(null);
  const dragged = useRef<{ index: number; copy: boolean } | null>(null);
  const view = useRef<HTMLElement | null>(null);
  const board = useRef<HTMLOListElement | null>(null);
  const writers = useRef(new Map<string, AutomationWriter>());
  const latest = useRef(props);
  latest.current = props;

  const change = (list: EffectSpec[]) => props.change?.(list);
  const choose = (i: number) => {
    setOwnChosen(i);
    props.choose?.(i);
  };

  // Legacy labels move onto the effects once per owner.
  useEffect(() => {
    if (disabled || effects.length === 0 || migratedOwners.has(ownerId)) return;
    migratedOwners.add(ownerId);
    const next = migrateLabels(props.storage === undefined ? pageStorage() : props.storage, ownerId, effects);
    if (next) latest.current.change?.(next);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ownerId, disabled, effects.length]);

  // Hardware controllers follow the chosen pedal.
  const chosenId = chosenIndex >= 0 ? String(effects[chosenIndex]!.id ?? '') : '';
  useEffect(() => {
    if (chosenId === '') return;
    latest.current.command('controller_focus_device', { track: ownerId, effect: chosenId }).catch(() => {});
  }, [ownerId, chosenId]);

  // The context menu closes on Escape or a press outside it.
  useEffect(() => {
    if (!menu) return;
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && setMenu(null);
    const onDown = (e: PointerEvent) => {
      if (!(e.target as Element | null)?.closest?.('.rig-menu')) setMenu(null);
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onDown);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onDown);
    };
  }, [menu]);

  const indexAt = (x: number) => {
    const tiles = board.current ? [...board.current.querySelectorAll<HTMLElement>('.rig-tile')] : [];
    return dropIndex(
      tiles.map((t) => t.getBoundingClientRect()),
      x,
    );
  };
  const endDrag = () => {
    dragged.current = null;
    setDropAt(null);
  };
  const setParam = (i: number, id: string, v: number) => {
    const e = effects[i]!;
    change(effects.map((x, j) => (j === i ? { ...e, params: { ...e.params, [id]: v } } : x)));
  };

  const tile = (e: EffectSpec, i: number) => {
    const name = effectName(e, catalog);
    const defName = defaultEffectName(e, catalog);
    const entry = catalogEntry(catalog, e.kind);
    const plugin = pluginOf(e);
    const off = e.bypass === true;
    const family = effectFamily(e);
    const classes = ['rig-tile', off ? 'off' : '', i === chosenIndex ? 'chosen' : '', dropAt === i ? 'drop-before' : ''].filter(Boolean).join(' ');
    return (
      <li
        key={`${String(e.id ?? '')}:${i}`}
        className={classes}
        data-family={family}
        aria-label={off ? `${name} (off)` : name}
        style={{ '--rig': familyColour(e) } as CSSProperties}
        draggable={!disabled && editing !== i}
        onDragStart={(ev) => {
          if (disabled || editing === i) {
            ev.preventDefault();
            return;
          }
          const copy = ev.altKey;
          dragged.current = { index: i, copy };
          ev.dataTransfer?.setData(DRAG.rigTile, String(i));
          if (ev.dataTransfer) ev.dataTransfer.effectAllowed = copy ? 'copy' : 'move';
        }}
        onDragEnd={endDrag}
        onClick={(ev) => {
          if ((ev.target as Element).closest('input, button, select, textarea')) return;
          choose(i);
        }}
        onContextMenu={(ev) => {
          if (disabled) return;
          ev.preventDefault();
          const box = view.current?.getBoundingClientRect();
          setMenu({ index: i, x: ev.clientX - (box?.left ?? 0), y: ev.clientY - (box?.top ?? 0) });
        }}
      >
        <span className="rig-bar" aria-hidden="true" />
        {editing === i ? (
          <RenameField
            defaultName={defName}
            current={name}
            done={(text) => {
              setEditing(null);
              if (text === null) return;
              const next = renamed(e, text, defName);
              if (next) change(effects.map((x, j) => (j === i ? next : x)));
            }}
          />
        ) : (
          <button type="button" className="rig-name" title="Double-click to rename this pedal" disabled={disabled} onClick={() => choose(i)} onDoubleClick={() => !disabled && setEditing(i)}>
            {name}
          </button>
        )}
        <span className="rig-kind">{plugin ? 'Plug-in' : (entry?.group ?? '')}</span>
        <div className="rig-knobs">
          {tileKnobs(entry).map((spec) => {
            const stored = paramValue(e, spec);
            const bound = bindParam(props.automation ?? null, String(e.id ?? ''), spec.id, spec.min, spec.max, stored, writers.current);
            const shown = bound?.shown ?? stored;
            const text = tileValueText(shownNumber(spec, shown), spec.unit);
            return (
              <label key={spec.id} className={`rig-tile-knob${bound?.automated ? ' automated' : ''}`} title={`${spec.label}: ${text}${bound?.automated ? ' (automated)' : ''}`}>
                <ParameterSlider
                  label={`${name} ${spec.label}`}
                  min={spec.min}
                  max={spec.max}
                  steps={200}
                  value={stored}
                  shown={shown}
                  disabled={disabled}
                  writer={bound?.writer ?? null}
                  commit={(v) => setParam(i, spec.id, v)}
                />
                <span className="rig-knob-label">{spec.label}</span>
                <output>{text}</output>
                {bound?.automated && props.automation ? (
                  <AutomationMark label={`${name} ${spec.label} is automated: show its automation lane`} paramLabel={spec.label} onClick={() => showLane(props.automation!, bound.key)} />
                ) : null}
              </label>
            );
          })}
        </div>
        {plugin ? (
          <button
            type="button"
            className="rig-open"
            title={`Open ${defName}'s own window`}
            aria-label={`Open ${name}`}
            disabled={disabled || stateKey(e) === ''}
            onClick={() => void props.command('open_plugin_editor', { key: stateKey(e) }).catch(() => {})}
          >
            Open
          </button>
        ) : null}
        <button
          type="button"
          className="rig-switch"
          aria-pressed={!off}
          aria-label={off ? `Turn on ${name}` : `Turn off ${name}`}
          title={off ? 'Off: click to turn on' : 'On: click to turn off'}
          disabled={disabled}
          onClick={() => change(effects.map((x, j) => (j === i ? { ...x, bypass: !off } : x)))}
        />
      </li>
    );
  };

  const chosen = chosenIndex >= 0 ? effects[chosenIndex]! : null;
  const count = effects.length;
  return (
    <section className="rig-view" aria-label={`${ownerName} rig`} data-help="rigView" ref={view}>
      {props.header ? <div className="rig-header">{props.header}</div> : null}
      <ol
        ref={board}
        className={`rig-board${dropAt !== null ? ' dropping' : ''}`}
        aria-label={`${ownerName} pedalboard`}
        onDragOver={(ev) => {
          if (disabled) return;
          ev.preventDefault();
          const at = indexAt(ev.clientX);
          if (at !== dropAt) setDropAt(at);
          if (ev.dataTransfer) ev.dataTransfer.dropEffect = dragged.current ? (dragged.current.copy ? 'copy' : 'move') : 'copy';
        }}
        onDragLeave={(ev) => {
          const to = ev.relatedTarget as Node | null;
          if (!to || !board.current?.contains(to)) setDropAt(null);
        }}
        onDrop={(ev) => {
          if (disabled) return;
          ev.preventDefault();
          const at = indexAt(ev.clientX);
          const d = dragged.current;
          const types = Array.from(ev.dataTransfer?.types ?? []);
          endDrag();
          if (d && types.includes(DRAG.rigTile)) {
            const next = tileDrop(effects, d.index, at, d.copy);
            if (next) change(next);
            return;
          }
          props.dropAt?.(ev, at);
        }}
      >
        <li className="rig-jack" aria-hidden="true">
          IN
        </li>
        {effects.map(tile)}
        {props.add ? (
          <li className="rig-add-slot">
            <button type="button" className="rig-add" aria-label="Add a pedal" disabled={disabled} onClick={props.add}>
              +
            </button>
          </li>
        ) : null}
        <li className="rig-jack" aria-hidden="true">
          OUT
        </li>
      </ol>
      {count > 0 ? (
        <p className="rig-count" title="Pedals in this rig, in signal order from IN to OUT" data-help="rigCount">
          {count === 1 ? '1 pedal' : `${count} pedals`}
        </p>
      ) : null}
      {menu && effects[menu.index] ? (
        <RigMenu
          effects={effects}
          index={menu.index}
          name={effectName(effects[menu.index]!, catalog)}
          x={menu.x}
          y={menu.y}
          close={() => setMenu(null)}
          rename={() => setEditing(menu.index)}
          change={change}
        />
      ) : null}
      {props.showDetails !== false ? (
        chosen ? (
          <RigDetails
            effect={chosen}
            index={chosenIndex}
            catalog={catalog}
            disabled={disabled}
            command={props.command}
            automation={props.automation ?? null}
            writers={writers.current}
            details={props.details}
            change={(next) => change(effects.map((x, j) => (j === chosenIndex ? next : x)))}
          />
        ) : (
          <p className="muted rig-empty">{NO_PEDALS}</p>
        )
      ) : null}
    </section>
  );
}

function RenameField(props: { defaultName: string; current: string; done(text: string | null): void }) {
  const field = useRef<HTMLInputElement | null>(null);
  const abandoned = useRef(false);
  const [text, setText] = useState(props.current);
  useLayoutEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  return (
    <input
      ref={field}
      className="rig-name"
      aria-label={`Name for ${props.defaultName}`}
      value={text}
      onChange={(e) => setText(e.currentTarget.value)}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') field.current?.blur();
        else if (e.key === 'Escape') {
          abandoned.current = true;
          props.done(null);
        }
      }}
      onKeyUp={(e) => e.stopPropagation()}
      onBlur={() => {
        if (!abandoned.current) props.done(text);
      }}
    />
  );
}

function RigMenu(props: { effects: readonly EffectSpec[]; index: number; name: string; x: number; y: number; close(): void; rename(): void; change(list: EffectSpec[]): void }) {
  const { effects, index } = props;
  const act = (f: () => void) => () => {
    props.close();
    f();
  };
  return (
    <div className="rig-menu menu" role="menu" aria-label={`${props.name} pedal`} style={{ left: props.x, top: props.y }}>
      <button type="button" role="menuitem" onClick={act(props.rename)}>
        Rename…
      </button>
      <button type="button" role="menuitem" onClick={act(() => props.change(duplicated(effects, index)))}>
        Duplicate
      </button>
      <button type="button" role="menuitem" disabled={onlyThisDisabled(effects, index)} onClick={act(() => props.change(onlyThisOn(effects, index)))}>
        Only this one on
      </button>
      <button type="button" role="menuitem" disabled={allOnDisabled(effects)} onClick={act(() => props.change(allOn(effects)))}>
        All pedals on
      </button>
      <hr role="separator" />
      <button type="button" role="menuitem" onClick={act(() => props.change(removed(effects, index)))}>
        Remove
      </button>
    </div>
  );
}

interface DetailsProps {
  effect: EffectSpec;
  index: number;
  catalog: readonly EffectInfo[] | null;
  disabled: boolean;
  command: RigCommand;
  automation: DeviceAutomation | null;
  writers: Map<string, AutomationWriter>;
  details?(index: number): ReactNode;
  change(next: EffectSpec): void;
}

function RigDetails(props: DetailsProps) {
  const { effect, catalog, disabled } = props;
  const name = effectName(effect, catalog);
  const entry = catalogEntry(catalog, effect.kind);
  const [band, setBand] = useState(1);
  const params = effect.params ?? {};
  const setParams = (changed: Record<string, number>) => props.change({ ...effect, params: { ...params, ...changed } });
  const graphProps = { params, bypass: effect.bypass === true, entry, disabled, invoke: props.command, setAll: async (c: Record<string, number>) => setParams(c) };
  const rows = (specs: readonly ParamSpec[]) => specs.map((spec) => <ParamRow key={spec.id} effect={effect} name={name} spec={spec} disabled={disabled} automation={props.automation} writers={props.writers} set={(v) => setParams({ [spec.id]: v })} />);
  let body: ReactNode;
  if (pluginOf(effect)) body = props.details ? props.details(props.index) : <p className="muted">{NO_PLUGIN_PANEL}</p>;
  else if (effect.kind === 'eq.parametric' && entry)
    body = (
      <>
        <EqGraph {...graphProps} band={band} selectBand={setBand} />
        <EqBands params={params} entry={entry} band={band} selectBand={setBand} disabled={disabled}>
          {(shown) => rows(shown)}
        </EqBands>
      </>
    );
  else
    body = (
      <>
        {entry && effect.kind === 'dyn.compressor' ? <CompressorGraph {...graphProps} /> : null}
        {entry && effect.kind === 'amp.amp' ? <AmpGraph {...graphProps} /> : null}
        {rows(entry?.params ?? [])}
      </>
    );
  return (
    <div className="rig-details" role="group" aria-label={`${name} parameters`}>
      {body}
    </div>
  );
}

function ParamRow(props: { effect: EffectSpec; name: string; spec: ParamSpec; disabled: boolean; automation: DeviceAutomation | null; writers: Map<string, AutomationWriter>; set(v: number): void }) {
  const { spec, effect } = props;
  const stored = paramValue(effect, spec);
  const label = `${props.name} ${spec.label}`;
  if (spec.unit === 'choice') {
    return (
      <label className="rig-param">
        <span>{spec.label}</span>
        <select aria-label={label} value={String(Math.round(stored))} disabled={props.disabled} onChange={(e) => props.set(Number(e.currentTarget.value))}>
          {(spec.options ?? []).map((o, i) => (
            <option key={i} value={String(i + spec.min)}>
              {o}
            </option>
          ))}
        </select>
        <output />
      </label>
    );
  }
  if (spec.unit === 'toggle') {
    return (
      <label className="rig-param">
        <span>{spec.label}</span>
        <input type="checkbox" aria-label={label} checked={stored >= 0.5} disabled={props.disabled} onChange={(e) => props.set(e.currentTarget.checked ? 1 : 0)} />
        <output>{paramDisplay(spec, stored)}</output>
      </label>
    );
  }
  const bound = bindParam(props.automation, String(effect.id ?? ''), spec.id, spec.min, spec.max, stored, props.writers);
  const shown = bound?.shown ?? stored;
  return (
    <label className="rig-param">
      <span>{spec.label}</span>
      <ParameterSlider label={label} min={spec.min} max={spec.max} steps={400} value={stored} shown={shown} disabled={props.disabled} writer={bound?.writer ?? null} commit={props.set} />
      <output>{tileValueText(shownNumber(spec, shown), spec.unit)}</output>
    </label>
  );
}
