// Customising the current workspace in place: handles laid over the window to drag (or move by
// key) the browser, the control bar and the mixer onto drop zones, and a side panel with every
// other part of the layout, the bars, the view the workspace opens with, and its theme and key
// set. Every change goes at once to the layout, bars and workspace stores.

import type { ThemeListEntry } from '../../generated/commands';
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { KEY_SETS, keySetById } from '../../keys/sets';
import type { KeyStore } from '../../keys/store';
import {
  DENSITIES,
  DENSITY_LABELS,
  MIXER_PLACES,
  MIXER_PLACE_LABELS,
  type Bars,
  type BarsStore,
  type Layout,
  type LayoutStore,
} from '../../settings/layout';
import { useSettings } from '../../settings/store';
import type { Workspace, WorkspaceStore } from '../../workspaces/workspaces';
import { errorText, type Shell } from '../../shell/client';
import { applyTheme } from '../../theme/applyTheme';
import {
  NOTHING_MEASURED,
  OPENS_WITH,
  PARTS,
  ZONE_LABELS,
  applyZone,
  counts,
  currentZone,
  handlePosition,
  kelvaneBars,
  kelvaneToolbar,
  nextZone,
  opensWith,
  opensWithChange,
  sameMeasured,
  zoneAt,
  zoneRects,
  PART_ZONES,
  type KelvaneToolbar,
  type Measured,
  type OpensWith,
  type PartId,
  type Rect,
  type ZoneId,
} from './zones';

export const MEASURE_MS = 400;

function rectOf(element: Element | null): Rect | null {
  if (!element) return null;
  const r = element.getBoundingClientRect();
  const rect = { x: r.left, y: r.top, width: r.width, height: r.height };
  return counts(rect) ? rect : null;
}

/** Reads the movable parts, the main view and the studio's upper area from the page. */
export function measurePage(doc: Document, layout: Layout, mixerShown: boolean): Measured {
  const main = rectOf(doc.querySelector('main.app'));
  const mixer =
    layout.mixerPlace === 'detail'
      ? doc.querySelector('.studio-layout .device-pane[aria-label="Mixer"]')
      : layout.mixerPlace === 'session' && mixerShown
        ? doc.querySelector('.session-view')
        : null;
  const parts: Measured['parts'] = {};
  const found: Array<[PartId, Rect | null]> = [
    ['browser', rectOf(doc.querySelector('.studio-layout .sound-browser'))],
    ['controlBar', rectOf(doc.querySelector('main.app .transport'))],
    ['mixer', rectOf(mixer)],
  ];
  for (const [id, rect] of found) if (rect) parts[id] = rect;
  return { parts, main, upper: rectOf(doc.querySelector('.studio-upper')) ?? main };
}

/**
 * Keeps the page's rectangles while mounted: read on every render, on every window resize and
 * every 400 ms; the state changes only when a rectangle changed.
 */
function useMeasured(doc: Document, layout: Layout, mixerShown: boolean): Measured {
  const [measured, setMeasured] = useState<Measured>(NOTHING_MEASURED);
  const read = useRef(() => {});
  read.current = () => {
    const next = measurePage(doc, layout, mixerShown);
    setMeasured((old) => (sameMeasured(old, next) ? old : next));
  };
  useLayoutEffect(() => read.current());
  useEffect(() => {
    const win = doc.defaultView;
    const onResize = () => read.current();
    win?.addEventListener('resize', onResize);
    const timer = setInterval(() => read.current(), MEASURE_MS);
    return () => {
      win?.removeEventListener('resize', onResize);
      clearInterval(timer);
    };
  }, [doc]);
  return measured;
}

const px = (rect: Rect) => ({ left: rect.x, top: rect.y, width: rect.width, height: rect.height });

export interface CustomiseHandlesProps {
  measured: Measured;
  layout: Layout;
  /** Puts a part in a zone. */
  move(zone: ZoneId): void;
  doc?: Document;
}

/** The handles over the window and, while one is dragged, its drop zones. */
export function CustomiseHandles(props: CustomiseHandlesProps) {
  const { measured, layout } = props;
  const doc = props.doc ?? document;
  const [drag, setDrag] = useState<{ part: PartId; zone: ZoneId | null } | null>(null);
  const zones = measured.upper && measured.main ? zoneRects(measured.upper, measured.main) : null;

  // Escape during a drag cancels it.
  useEffect(() => {
    if (!drag) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      setDrag(null);
    };
    doc.addEventListener('keydown', onKey, true);
    return () => doc.removeEventListener('keydown', onKey, true);
  }, [drag !== null, doc]);

  return (
    <div className={`customise-layer${drag ? ' dragging' : ''}`} data-help="customiseHandle">
      {drag && zones
        ? PART_ZONES[drag.part].map((id) => {
            const here = currentZone(drag.part, layout) === id;
            return (
              <div key={id} className={`customise-zone${drag.zone === id ? ' over' : ''}${here ? ' current' : ''}`} data-zone={id} style={px(zones[id])}>
                <span>
                  {ZONE_LABELS[id]}
                  {here ? ' (it is here)' : ''}
                </span>
              </div>
            );
          })
        : null}
      {PARTS.map((part) => {
        const rect = measured.parts[part.id];
        if (!rect) return null;
        const at = handlePosition(part.id, rect, layout);
        return (
          <button
            key={part.id}
            type="button"
            className={`customise-handle${drag?.part === part.id ? ' active' : ''}`}
            data-part={part.id}
            aria-label={`Move the ${part.name.toLowerCase()}`}
            title={part.title}
            style={{ left: at.left, top: at.top }}
            onPointerDown={(e) => {
              if (e.button !== 0) return;
              e.preventDefault();
              e.currentTarget.setPointerCapture?.(e.pointerId);
              setDrag({ part: part.id, zone: zones ? zoneAt(zones, part.id, e.clientX, e.clientY) : null });
            }}
            onPointerMove={(e) => {
              if (!drag || drag.part !== part.id || !zones) return;
              const zone = zoneAt(zones, part.id, e.clientX, e.clientY);
              if (zone !== drag.zone) setDrag({ part: part.id, zone });
            }}
            onPointerUp={(e) => {
              if (!drag || drag.part !== part.id) return;
              e.currentTarget.releasePointerCapture?.(e.pointerId);
              const zone = zones ? zoneAt(zones, part.id, e.clientX, e.clientY) : null;
              setDrag(null);
              if (zone && zone !== currentZone(part.id, layout)) props.move(zone);
            }}
            onPointerCancel={() => setDrag(null)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter' && e.key !== ' ') return;
              e.preventDefault();
              e.stopPropagation();
              props.move(nextZone(part.id, layout));
            }}
          >
            ⠿ {part.name}
          </button>
        );
      })}
    </div>
  );
}

export interface CustomisePanelProps {
  /** The current workspace. */
  workspace: Workspace;
  hasSong: boolean;
  practiceOpen: boolean;
  onPractice(open: boolean): void;
  onSaveAs(): void;
  onReset(): void;
  onClose(): void;
  /** "Done", or "Looks good now" from the set-up wizard. */
  doneLabel?: string;
  children?: ReactNode;
  layout: LayoutStore;
  bars: BarsStore;
  workspaces: WorkspaceStore;
  keys: KeyStore;
  shell: Shell;
  doc?: Document;
}

interface ThemeEntry {
  id: string;
  name: string;
}

/** The listed themes as the menu names them: a nameless one by its id. */
function toThemeEntries(reply: readonly ThemeListEntry[]): ThemeEntry[] {
  return reply.map((e) => ({ id: e.id, name: e.name || e.id }));
}

/** The workspace theme menu: the listed themes, and the workspace's own when it is not listed. */
export function themeChoices(listed: readonly ThemeEntry[], workspaceTheme: string | null): ThemeEntry[] {
  return workspaceTheme !== null && !listed.some((t) => t.id === workspaceTheme) ? [...listed, { id: workspaceTheme, name: workspaceTheme }] : [...listed];
}

const BAR_GROUPS: ReadonlyArray<{ field: keyof Layout; label: string; title: string }> = [
  { field: 'barTempo', label: 'Tempo and time', title: 'The tempo, tap tempo, bar length and key' },
  { field: 'barPractice', label: 'Practice', title: 'Speed, the speed trainer, Follow, the metronome, count-in and the loop' },
  { field: 'barPosition', label: 'Position and loop', title: "The bar, beat and time, and the loop's bars" },
  { field: 'barView', label: 'View switch', title: 'The Arrangement and Session buttons (Tab still switches them)' },
  { field: 'barStatus', label: 'Status', title: 'The processor meter, the delay badge, Link and the audio light' },
];

const HEADER_SIDES = {
  left: "The track headers on the left of the lanes, the string names next to the strings (Tunvale's standard)",
  right: 'The track headers on the right of the lanes: the tab, the clips and the rulers start at the left edge',
} as const;

const KELVANE: ReadonlyArray<{ id: KelvaneToolbar; label: string }> = [
  { id: 'off', label: 'Off' },
  { id: 'beside', label: 'Beside the menus' },
  { id: 'row', label: 'On its own row' },
];

function Check(props: { label: string; title: string; checked: boolean; disabled?: boolean; ariaLabel?: string; set(on: boolean): void }) {
  return (
    <label className="customise-check" title={props.title}>
      <input type="checkbox" aria-label={props.ariaLabel} checked={props.checked} disabled={props.disabled} onChange={(e) => props.set(e.target.checked)} />
      {props.label}
    </label>
  );
}

function Sides(props: { label: string; value: string; options: ReadonlyArray<{ id: string; label: string; title: string }>; set(id: string): void }) {
  return (
    <div className="customise-sides" role="group" aria-label={props.label}>
      <span>{props.label}</span>
      {props.options.map((o) => (
        <button key={o.id} type="button" aria-pressed={props.value === o.id} title={o.title} onClick={() => props.set(o.id)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function CustomisePanel(props: CustomisePanelProps) {
  const { workspace, hasSong, shell, keys, workspaces } = props;
  const layoutStore = props.layout;
  const barsStore = props.bars;
  const doc = props.doc ?? document;
  const layout = useSettings(layoutStore);
  const bars: Bars = useSettings(barsStore);
  const [side, setSide] = useState<'left' | 'right'>('right');
  const [themes, setThemes] = useState<ThemeEntry[]>([]);
  const [themeError, setThemeError] = useState('');
  const mixerShown = layoutStore.mixerShown(layout);
  const measured = useMeasured(doc, layout, mixerShown);

  useEffect(() => {
    let gone = false;
    shell.command('themes_list').then(
      (reply) => !gone && setThemes(toThemeEntries(reply)),
      () => !gone && setThemes([]),
    );
    return () => {
      gone = true;
    };
  }, [shell]);

  const shown = opensWith(layout, props.practiceOpen, workspace.practiceMode);
  const chooseOpensWith = (choice: OpensWith) => {
    const change = opensWithChange(choice);
    workspaces.patchCurrent({ practiceMode: change.practice });
    layoutStore.change(change.layout);
    props.onPractice(change.practice);
  };

  const chooseTheme = async (id: string) => {
    setThemeError('');
    workspaces.patchCurrent({ theme: id === '' ? null : id });
    if (id === '') return;
    try {
      applyTheme(await shell.command('theme_set_current', { id }), doc);
    } catch (failure) {
      setThemeError(`That theme could not be put on: ${errorText(failure)}`);
    }
  };

  const chooseKeys = (id: string) => {
    workspaces.patchCurrent({ keySet: id === '' ? null : id });
    if (id !== '') keys.chooseSet(id);
  };

  const set = (patch: Partial<Layout>) => layoutStore.change(patch);
  const inUse = keySetById(keys.currentSet())?.name ?? keys.currentSet();

  return (
    <>
      <CustomiseHandles measured={measured} layout={layout} move={(zone) => applyZone(zone, layoutStore)} doc={doc} />
      <section
        className={`customise-panel ${side}`}
        role="dialog"
        aria-label="Customise workspace"
        data-help="customisePanel"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            props.onClose();
            return;
          }
          // Typing in the panel stays in it; shortcuts with Ctrl or Alt and the function keys go on.
          if (!e.ctrlKey && !e.altKey && !/^F\d{1,2}$/.test(e.key)) e.stopPropagation();
        }}
      >
        <header className="customise-head">
          <p className="eyebrow">CUSTOMISE</p>
          <h2>{workspace.name}</h2>
          <button
            type="button"
            className="customise-side"
            aria-label="Move this panel to the other side"
            title="Move this panel to the other side of the window, out of the way"
            onClick={() => setSide((s) => (s === 'right' ? 'left' : 'right'))}
          >
            {side === 'right' ? '◀' : '▶'}
          </button>
        </header>
        <div className="customise-body">
          <p className="muted">
            Drag the Browser, Control bar or Mixer handle to where you want it, or use the buttons here. Everything you change is kept in {workspace.name}.
          </p>
          <label className="customise-field">
            Opens with
            <select
              aria-label="Opens with"
              title="The main view this workspace shows: the Arrangement, the Session, the tab over the whole window, or Practice mode"
              value={shown}
              onChange={(e) => chooseOpensWith(e.target.value as OpensWith)}
            >
              {OPENS_WITH.map((o) => (
                <option key={o.id} value={o.id} disabled={o.needsSong && !hasSong}>
                  {o.label}
                </option>
              ))}
            </select>
          </label>

          <fieldset>
            <legend>Browser</legend>
            <Check label="Show" ariaLabel="Show the browser" title="The sound browser beside the tracks" checked={layout.browser} set={(on) => set({ browser: on })} />
            <Sides
              label="Browser side"
              value={layout.browserSide}
              options={[
                { id: 'left', label: 'Left', title: 'The browser on the left of the tracks' },
                { id: 'right', label: 'Right', title: 'The browser on the right of the tracks' },
              ]}
              set={(id) => set({ browserSide: id as Layout['browserSide'] })}
            />
          </fieldset>

          <fieldset>
            <legend>Detail view</legend>
            <Check label="Show (Clip and Devices, at the bottom)" ariaLabel="Show the detail view" title="Clip and Devices, at the bottom" checked={layout.detail} set={(on) => set({ detail: on })} />
          </fieldset>

          <fieldset>
            <legend>Mixer</legend>
            <Check
              label="Show"
              ariaLabel="Show the mixer"
              title="The mixer in its place (needs a song)"
              checked={mixerShown}
              disabled={!hasSong}
              set={() => layoutStore.toggleMixer()}
            />
            <label className="customise-field">
              Mixer place
              <select aria-label="Mixer place" title="Where the mixer lives" value={layout.mixerPlace} onChange={(e) => layoutStore.setMixerPlace(e.target.value as Layout['mixerPlace'])}>
                {MIXER_PLACES.map((p) => (
                  <option key={p} value={p}>
                    {MIXER_PLACE_LABELS[p]}
                  </option>
                ))}
              </select>
            </label>
          </fieldset>

          <fieldset>
            <legend>Control bar</legend>
            <Check label="Show" ariaLabel="Show the control bar" title="The control bar with play, stop and record" checked={bars.playToolbar} set={(on) => barsStore.change({ playToolbar: on })} />
            <Sides
              label="Control bar place"
              value={layout.controlBar}
              options={[
                { id: 'top', label: 'Top', title: 'The control bar at the top of the window' },
                { id: 'bottom', label: 'Bottom', title: 'The control bar at the bottom of the window' },
              ]}
              set={(id) => set({ controlBar: id as Layout['controlBar'] })}
            />
            <div className="customise-group" role="group" aria-label="Control bar groups">
              {BAR_GROUPS.slice(0, 2).map((g) => (
                <Check key={g.field} label={g.label} title={g.title} checked={layout[g.field] === true} set={(on) => set({ [g.field]: on })} />
              ))}
              <Check label="Play, stop, record" title="Play, stop and record always show" checked disabled set={() => {}} />
              {BAR_GROUPS.slice(2).map((g) => (
                <Check key={g.field} label={g.label} title={g.title} checked={layout[g.field] === true} set={(on) => set({ [g.field]: on })} />
              ))}
            </div>
          </fieldset>

          <fieldset>
            <legend>Track headers</legend>
            <Check label="Show" ariaLabel="Show the track headers" title="The track headers beside the lanes" checked={layout.trackHeaders} set={(on) => set({ trackHeaders: on })} />
            <Sides
              label="Track headers side"
              value={layout.headerSide}
              options={[
                { id: 'left', label: 'Left', title: HEADER_SIDES.left },
                { id: 'right', label: 'Right', title: HEADER_SIDES.right },
              ]}
              set={(id) => set({ headerSide: id as Layout['headerSide'] })}
            />
            <Check label="In and Out" title="The inputs and outputs on the track headers" checked={layout.io} set={(on) => set({ io: on })} />
            <Check label="Sends" title="The sends on the track headers" checked={layout.sends} set={(on) => set({ sends: on })} />
            <Check label="Mixer" ariaLabel="Mixer on the track headers" title="The volume, pan and meters on the track headers" checked={layout.mixer} set={(on) => set({ mixer: on })} />
          </fieldset>

          <fieldset>
            <legend>Around the edges</legend>
            <Check label="Info view" title="The info line that explains what the pointer is over" checked={layout.info} set={(on) => set({ info: on })} />
            <Check label="Status bar" title="The status bar at the bottom of the window" checked={bars.statusBar} set={(on) => barsStore.change({ statusBar: on })} />
            <Check label="Overview" title="The overview strip of the whole song above the tracks" checked={layout.overview} set={(on) => set({ overview: on })} />
            <Check label="Tempo lane" title="The tempo lane above the tracks" checked={layout.tempoLane} set={(on) => set({ tempoLane: on })} />
            <label className="customise-field">
              Kelvane toolbar
              <select
                aria-label="Kelvane toolbar"
                title="Kelvane's toolbar: New, Open, Save, Cut, Copy, Paste, Undo, Track Properties, Play"
                value={kelvaneToolbar(bars)}
                onChange={(e) => barsStore.change(kelvaneBars(e.target.value as KelvaneToolbar))}
              >
                {KELVANE.map((k) => (
                  <option key={k.id} value={k.id}>
                    {k.label}
                  </option>
                ))}
              </select>
            </label>
          </fieldset>

          <fieldset>
            <legend>Size</legend>
            <label className="customise-field">
              Density
              <select aria-label="Density" title="How much room the controls take" value={layout.density} onChange={(e) => set({ density: e.target.value as Layout['density'] })}>
                {DENSITIES.map((d) => (
                  <option key={d} value={d}>
                    {DENSITY_LABELS[d]}
                  </option>
                ))}
              </select>
            </label>
            <Check label="Spread the tab to fit" title="The tab's bars spread to fill each line" checked={layout.fitLanes} set={(on) => set({ fitLanes: on })} />
          </fieldset>

          <fieldset>
            <legend>Theme and keys</legend>
            <label className="customise-field">
              Theme
              <select aria-label="Workspace theme" title="The theme this workspace puts on" value={workspace.theme ?? ''} onChange={(e) => void chooseTheme(e.target.value)}>
                <option value="">Leave the theme as it is</option>
                {themeChoices(themes, workspace.theme).map((t) => (
                  <option key={t.id} value={t.id}>
                    {t.name}
                  </option>
                ))}
              </select>
            </label>
            {themeError ? (
              <p className="dialog-error" role="alert">
                {themeError}
              </p>
            ) : null}
            <label className="customise-field">
              Keys
              <select aria-label="Workspace key set" title={`The key set this workspace puts on. In use now: ${inUse}.`} value={workspace.keySet ?? ''} onChange={(e) => chooseKeys(e.target.value)}>
                <option value="">Leave the keys as they are</option>
                {KEY_SETS.map((k) => (
                  <option key={k.id} value={k.id}>
                    {k.name}
                  </option>
                ))}
              </select>
            </label>
          </fieldset>
          {props.children}
        </div>
        <footer className="customise-foot">
          <button type="button" title="Keep this arrangement of the window under a new name; the workspace you started from stays as it was made" onClick={props.onSaveAs}>
            Save as…
          </button>
          <button type="button" title={`Put ${workspace.name} back to how it was made`} onClick={props.onReset}>
            Reset
          </button>
          <button type="button" className="primary" title="Close this panel: your changes are already kept" onClick={props.onClose}>
            {props.doneLabel ?? 'Done'}
          </button>
        </footer>
      </section>
    </>
  );
}
