// @vitest-environment jsdom
// The devices' pointer moves: one pointer move over a dragged hardware knob (the quantised value
// reported and the face redrawn; goal under 1 ms), and one drag frame over an EQ point on a
// graph of eight bands (the pending values taken, the merged set and the points redrawn, without
// the curve request, which the stubbed back end answers at once; goal under 4 ms).
// Run by hand: npx vitest bench --run bench/devices.bench.ts.

import { act, createElement, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { afterAll, bench, describe } from 'vitest';
import { HardwareControl } from '../src/devices/controls/Controls';
import { EqGraph } from '../src/devices/graphs/Graphs';
import { effectInfo } from '../src/testing/replies';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function pointer(type: string, x: number, y: number): Event {
  const e = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 });
  Object.defineProperty(e, 'pointerId', { value: 1 });
  return e;
}

// A knob whose owner keeps the value, as a parameter control does.
function Knob() {
  const [value, setValue] = useState(0.5);
  return createElement(HardwareControl, { label: 'Gain', kind: 'knob', value, onChange: setValue });
}
const knobRoot = createRoot(document.body.appendChild(document.createElement('div')));
act(() => knobRoot.render(createElement(Knob)));
const knob = document.querySelector<HTMLElement>('.hardware-control')!;
act(() => knob.dispatchEvent(pointer('pointerdown', 0, 0)));
let knobY = 0;

const params: Record<string, number> = {};
for (let n = 1; n <= 8; n++) Object.assign(params, { [`b${n}on`]: 1, [`b${n}type`]: 2, [`b${n}freq`]: 60 * 2 ** n, [`b${n}gain`]: 0, [`b${n}q`]: 1 });
const entry = effectInfo({ kind: 'eq.parametric', name: 'EQ', params: Object.keys(params).map((id) => ({ id, min: 0, max: 20000 })) });
const curve = Array.from({ length: 200 }, (_, i) => [20 * 1000 ** (i / 199), 0]);
const eqHost = document.body.appendChild(document.createElement('div'));
const eqRoot = createRoot(eqHost);
act(() =>
  eqRoot.render(
    createElement(EqGraph, { params, bypass: false, entry, invoke: () => Promise.resolve(curve), setOne: () => Promise.resolve(), band: 1, selectBand: () => {} }),
  ),
);
const svg = eqHost.querySelector('svg')!;
svg.getBoundingClientRect = () => ({ width: 400, height: 160, left: 0, top: 0 }) as DOMRect;
const node = eqHost.querySelector<SVGGElement>('.eq-node')!;
act(() => {
  node.dispatchEvent(pointer('pointerdown', 0, 0));
  node.dispatchEvent(pointer('pointermove', 5, 0));
});
let eqX = 5;

afterAll(() => {
  act(() => {
    knobRoot.unmount();
    eqRoot.unmount();
  });
});

describe('devices', () => {
  bench('knob pointer move', () => {
    knobY = knobY > -140 ? knobY - 1 : 0;
    act(() => knob.dispatchEvent(pointer('pointermove', 0, knobY)));
  });

  bench('EQ drag frame, eight bands', () => {
    eqX = eqX < 200 ? eqX + 1 : 5;
    act(() => node.dispatchEvent(pointer('pointermove', eqX, -eqX / 10)));
  });
});
