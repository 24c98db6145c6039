// The routing face: the grid of sources against destinations (one Out per source, sends from
// tracks into buses with their levels) and the headphone cue mixes on further output pairs.
// The back end owns the routing: each click is one command, after which grid and cues are read
// again (also on every song change and every `tunvale-mix`).

import { operation } from '../document/client';
import type { ArgsOf, CommandName } from '../generated/commands';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useCommand } from '../document/hooks';
import { CommitSlider } from '../controls/Slider';
import { shownKeys } from '../keys/display';
import { numberOf, textOf, MIX_EVENT, type MirrorState } from '../mirror/mirror';
import {
  busMix,
  chosenPair,
  CUES_HINT,
  destEyebrow,
  GRID_HINT,
  gridPairs,
  levelReadout,
  LOADING_ROUTING,
  MORE_ME_AMOUNTS,
  NO_CUES,
  NO_PAIRS,
  pairLabel,
  pairOption,
  toCues,
  readGrid,
  routingFooter,
  sourceEyebrow,
  type Cue,
  type GridCell,
  type RoutingGrid,
} from './mixer';
import type { PaneProps } from './MixerView';

export type RoutingViewProps = PaneProps;

const NONE: Cue[] = [];

export function RoutingView(props: RoutingViewProps) {
  const [page, setPage] = useState<'grid' | 'cues'>('grid');
  // The grid and the cues, read for each song and again after every change of the mix; a reply
  // to an older read is dropped, and a failed one keeps what was shown.
  const [mixes, setMixes] = useState(0);
  useEffect(() => {
    const on = () => setMixes((n) => n + 1);
    window.addEventListener(MIX_EVENT, on);
    return () => window.removeEventListener(MIX_EVENT, on);
  }, []);
  const readKey = useMemo(() => ({ song: props.song, mixes }), [props.song, mixes]);
  const gridRead = useCommand('get_routing_grid', {}, { key: readKey });
  const cueRead = useCommand('get_cues', {}, { key: readKey });
  const onError = useRef(props.onError);
  onError.current = props.onError;
  useEffect(() => void (gridRead.error && onError.current(gridRead.error)), [gridRead.error]);
  useEffect(() => void (cueRead.error && onError.current(cueRead.error)), [cueRead.error]);
  const cueList = useMemo(() => (cueRead.value ? toCues(cueRead.value) : null), [cueRead.value]);
  const cues = cueList ?? NONE;
  const read = useMemo(() => (gridRead.value ? readGrid(gridRead.value, new Set(cues.map((x) => x.id))) : null), [gridRead.value, cues]);
  const shownGrid = useRef<RoutingGrid | null>(null);
  if (read) shownGrid.current = read;
  const grid = shownGrid.current;
  const status = useCommand('audio_status', {});
  const device = status.value ? textOf(status.value, 'deviceName') : '';

  // The store announces the change it read after the write, and the grid is read again then.
  const change = <K extends CommandName>(name: K, ...args: ArgsOf<K>) => void props.run((c) => c.command(operation(name, ...args)));

  return (
    <div className="routing-view">
      <div className="routing-bar" role="group" aria-label="Routing view">
        <button type="button" aria-pressed={page === 'grid'} onClick={() => setPage('grid')}>
          Routing grid
        </button>
        <button type="button" aria-pressed={page === 'cues'} onClick={() => setPage('cues')}>
          Cue mixes{cues.length > 0 ? ` (${cues.length})` : ''}
        </button>
        <span className="routing-hint">{page === 'grid' ? GRID_HINT : CUES_HINT}</span>
      </div>
      {page === 'grid' ? (
        <GridPage {...props} grid={grid} device={device} change={change} />
      ) : (
        <CueMixes {...props} grid={grid} cues={cues} change={change} />
      )}
    </div>
  );
}

interface PageProps extends RoutingViewProps {
  grid: RoutingGrid | null;
  change<K extends CommandName>(name: K, ...args: ArgsOf<K>): void;
}

function busKinds(mirror: MirrorState): Map<string, string> {
  return new Map((mirror.arrangement?.buses ?? []).map((b) => [b.id ?? '', b.kind ?? '']));
}

function GridPage(p: PageProps & { device: string }) {
  const { grid } = p;
  if (!grid) {
    return (
      <div className="routing-scroll">
        <p className="muted" role="status">
          {LOADING_ROUTING}
        </p>
      </div>
    );
  }
  const kinds = busKinds(p.mirrorState);
  const cell = (source: string, dest: string): GridCell | undefined => grid.cells.find((c) => c.source === source && c.dest === dest);
  const locked = p.busy || p.client.changingDocument;
  const deviceName = p.device || 'your audio interface';
  return (
    <div className="routing-scroll">
      <table className="routing-grid" aria-label="Routing grid">
        <thead>
          <tr>
            <th className="routing-corner">From ↓ · To →</th>
            {grid.destinations.map((d) => (
              <th key={d.id} scope="col" title={d.kind === 'hardware' ? `${d.name} on ${deviceName} (skips the master and exports)` : undefined}>
                <span className="routing-eyebrow">{destEyebrow(d, kinds.get(d.id), p.device)}</span>
                <span className="routing-dest-name">{d.name}</span>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {grid.sources.map((s) => (
            <tr key={s.id} className={s.kind === 'bus' ? 'routing-bus-row' : undefined}>
              <th scope="row">
                <span className="routing-eyebrow">{sourceEyebrow(s, kinds.get(s.id))}</span>
                <span className="routing-source-name" title={s.name}>
                  {s.name}
                </span>
              </th>
              {grid.destinations.map((d) => {
                if (d.id === s.id) {
                  return (
                    <td key={d.id} className="routing-self" title={`${s.name} can't feed itself`}>
                      —
                    </td>
                  );
                }
                const c = cell(s.id, d.id);
                const out = c?.output === true;
                const send = c?.send ?? null;
                const master = d.kind === 'master';
                const sendable = s.kind !== 'bus' && d.kind === 'bus';
                return (
                  <td key={d.id} className={out || send ? 'on' : undefined}>
                    <div className="routing-cell">
                      <button
                        type="button"
                        className="routing-out"
                        aria-pressed={out}
                        aria-label={`${s.name} out to ${d.name}`}
                        title={out ? (master ? `${s.name} plays through the master` : `Click to send ${s.name} back to the master`) : `Play ${s.name} through ${d.name} instead`}
                        disabled={locked || (master && out)}
                        onClick={() => p.change('set_routing_cell', { source: s.id, dest: d.id, patch: { output: !out } })}
                      >
                        {out ? '● Out' : '○'}
                      </button>
                      {sendable ? (
                        <button
                          type="button"
                          className="routing-send"
                          aria-pressed={send !== null}
                          aria-label={`${s.name} send to ${d.name}`}
                          title={send ? `Remove the send from ${s.name} to ${d.name}` : `Send a copy of ${s.name} to ${d.name} (-6.0 dB)`}
                          disabled={locked}
                          onClick={() => p.change('set_routing_cell', { source: s.id, dest: d.id, patch: { send: send ? null : { bus: d.id, levelDb: -6, preFader: false, mute: false } } })}
                        >
                          Send
                        </button>
                      ) : null}
                      {sendable && send ? (
                        <>
                          <CommitSlider
                            label={`${s.name} send to ${d.name} level`}
                            value={send.levelDb === null ? -60 : Math.max(-60, Math.min(12, send.levelDb))}
                            min={-60}
                            max={12}
                            step={0.5}
                            reset={-6}
                            disabled={locked}
                            commit={(v) => p.change('set_routing_cell', { source: s.id, dest: d.id, patch: { send: { ...send, bus: d.id, levelDb: v } } })}
                          />
                          <span className="mix-value">{levelReadout(send.levelDb)}</span>
                        </>
                      ) : null}
                    </div>
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
      <p className="routing-foot">{routingFooter(gridPairs(grid), p.device, shownKeys('edit.undo', p.keys))}</p>
    </div>
  );
}

export function CueMixes(p: PageProps & { cues: Cue[] }) {
  const pairs = gridPairs(p.grid);
  const [name, setName] = useState('');
  const [last, setLast] = useState<number | null>(null);
  const [amount, setAmount] = useState(10);
  const pair = chosenPair(pairs, p.cues, last);
  const locked = p.busy || p.client.changingDocument;
  const undo = shownKeys('edit.undo', p.keys) || 'Edit > Undo';
  const buses = p.mirrorState.arrangement?.buses ?? [];
  const anyFollows = p.cues.some((c) => c.sources.some((s) => s.followsFader));
  return (
    <div className="routing-scroll cue-mixes" aria-label="Cue mixes">
      <div className="cue-add">
        <label>
          Name <input aria-label="New cue mix name" placeholder={`Cue ${p.cues.length + 1}`} value={name} onChange={(e) => setName(e.currentTarget.value)} />
        </label>
        <label>
          Headphones on{' '}
          <select aria-label="New cue mix outputs" disabled={pairs.length === 0} value={pair ?? ''} onChange={(e) => setLast(Number(e.currentTarget.value))}>
            {pairs.map((n) => (
              <option key={n} value={n}>
                {pairOption(n, p.cues)}
              </option>
            ))}
          </select>
        </label>
        <button
          type="button"
          disabled={pair === null || locked}
          onClick={() => {
            if (pair === null) return;
            p.change('add_cue', { name: name.trim() || `Cue ${p.cues.length + 1}`, pair });
            setName('');
          }}
        >
          + Add cue mix
        </button>
      </div>
      {pairs.length === 0 ? <p className="muted">{NO_PAIRS}</p> : p.cues.length === 0 ? <p className="muted">{NO_CUES}</p> : null}
      {p.cues.map((cue) => {
        const bus = buses.find((b) => b.id === cue.id);
        const gain = bus ? numberOf(bus.mix, 'gainDb', 0) : 0;
        return (
          <section key={cue.id} className="cue-strip" aria-label={`Cue ${cue.name}`}>
            <header>
              <strong>{cue.name}</strong> <span>{cue.pair !== null ? pairLabel(cue.pair) : 'no outputs'}</span>
              <button type="button" title={`Remove this cue mix (${undo} undoes)`} disabled={locked} onClick={() => p.change('remove_bus', { id: cue.id })}>
                Remove
              </button>
            </header>
            {bus ? (
              <label>
                Headphone level
                <CommitSlider label={`${cue.name} headphone level`} value={gain} min={-60} max={12} step={0.5} reset={0} disabled={locked} commit={(v) => p.change('update_bus', { id: cue.id, patch: { mix: busMix(bus, { gainDb: v }) } })} />
                <span className="mix-value">{levelReadout(gain)}</span>
              </label>
            ) : null}
            <div className="cue-more-me">
              <label>
                More me{' '}
                <select
                  aria-label={`${cue.name} more me`}
                  value=""
                  disabled={locked}
                  onChange={(e) => {
                    const source = e.currentTarget.value;
                    if (source) p.change('cue_more_me', { cue: cue.id, source, amountDb: amount });
                  }}
                >
                  <option value="">Choose who…</option>
                  {cue.sources.map((s) => (
                    <option key={s.id} value={s.id}>
                      {s.name}
                    </option>
                  ))}
                </select>
              </label>
              <label>
                others{' '}
                <select aria-label={`${cue.name} more me amount`} value={amount} onChange={(e) => setAmount(Number(e.currentTarget.value))}>
                  {MORE_ME_AMOUNTS.map((a) => (
                    <option key={a} value={a}>
                      −{a} dB
                    </option>
                  ))}
                </select>
              </label>
            </div>
            {cue.sources.map((s) => (
              <div key={s.id} className="cue-row" role="group" aria-label={`${cue.name}: ${s.name}`}>
                <span className="cue-source" title={s.followsFader ? `${s.name} on the built-in sound: its level here still follows its fader` : s.name}>
                  {s.name}
                  {s.followsFader ? ' *' : ''}
                </span>
                <CommitSlider
                  label={`${cue.name} ${s.name} level`}
                  value={s.inCue && s.levelDb !== null ? Math.max(-60, Math.min(12, s.levelDb)) : -60}
                  min={-60}
                  max={12}
                  step={0.5}
                  reset={0}
                  disabled={locked}
                  commit={(v) => p.change('set_cue_level', { cue: cue.id, source: s.id, levelDb: v, mute: null })}
                />
                <span className="mix-value">{s.inCue ? levelReadout(s.levelDb) : 'off'}</span>
                <button type="button" className="cue-mute" aria-pressed={s.mute} aria-label={`Mute ${s.name} in ${cue.name}`} disabled={locked} onClick={() => p.change('set_cue_level', { cue: cue.id, source: s.id, levelDb: null, mute: !s.mute })}>
                  M
                </button>
              </div>
            ))}
          </section>
        );
      })}
      {anyFollows ? <p className="muted">* Built-in sound: its level here still follows the track&apos;s fader.</p> : null}
    </div>
  );
}
