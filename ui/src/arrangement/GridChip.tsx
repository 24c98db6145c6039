// The grid chip: the grid step with Finer and Wider, and the Snap toggle.

import { useSyncExternalStore } from 'react';
import { keyInParentheses } from '../keys/display';
import { keyStore } from '../keys/store';
import { gridCommand } from './commands';
import { gridLabel, gridStep, laneUnit } from './grid';
import type { ArrangementStore } from './store';

function inside(text: string): string {
  return text.replace(/^ \((.*)\)$/, '$1');
}

export function GridChip(props: { zoom: number; store: ArrangementStore }) {
  const { store, zoom } = props;
  const state = useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.get(),
  );
  const keys = keyStore();
  const snapKey = inside(keyInParentheses('grid.snap', keys));
  return (
    <div className="grid-chip" data-help="grid" role="group" aria-label="Grid" onPointerDown={(e) => e.stopPropagation()}>
      <span className="grid-chip-label">GRID</span>
      <button type="button" aria-label="Narrower grid" title={`Narrower grid${keyInParentheses('grid.narrower', keys)}`} onClick={() => gridCommand('grid.narrower', zoom, store)}>
        Finer
      </button>
      <span className="grid-chip-name" aria-label="Grid step">
        {gridLabel(gridStep(laneUnit(zoom), state.grid.level))}
      </span>
      <button type="button" aria-label="Wider grid" title={`Wider grid${keyInParentheses('grid.wider', keys)}`} onClick={() => gridCommand('grid.wider', zoom, store)}>
        Wider
      </button>
      <button type="button" className="toggle" aria-pressed={state.grid.snap} title={`Snap to the grid (${snapKey === '' ? '' : `${snapKey}; `}hold Alt while dragging to place freely)`} onClick={() => gridCommand('grid.snap', zoom, store)}>
        Snap
      </button>
    </div>
  );
}
