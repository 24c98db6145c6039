// @vitest-environment jsdom
// The plug-in slot panels: a built-in panel of 500 controls re-created after a read (the reply
// taken and every control made anew; goal within one 60 Hz frame, 16.7 ms), and one meter reply
// for 32 meters applied to their controls (read and shown; goal under 1 ms). The floor case
// re-creates 500 plain elements of the same size, which is what jsdom itself costs here: the goals
// are a browser's, and the panel's figures are read against that floor. jsdom lays nothing out,
// and there the panel draws every control; the same panel in a window of a given size (the
// layout a browser would give it stood in for) draws the rows in view.
// Run by hand: npx vitest bench --run bench/plugins.bench.ts.

import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterAll, bench, describe } from 'vitest';
import { MeterStore, meterMap } from '../src/devices/plugins/pluginMath';
import { BuiltInPanel, PanelControls, type SlotCommand } from '../src/devices/plugins/SlotPanels';
import { fakePanelLayout } from '../src/testing/panelLayout';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const control = (id: number, kind: string) => ({ id, label: `Parameter ${id}`, kind, size: 'medium', units: '', steps: null, default: 0.5, value: (id % 100) / 100, display: `${id} %` });
const sections = Array.from({ length: 10 }, (_, s) => ({ title: `Section ${s + 1}`, controls: Array.from({ length: 50 }, (_, i) => control(s * 50 + i, i % 5 === 0 ? 'fader' : 'knob')) }));
const reply = { plugin: 'Big', designed: true, credit: null, sections, more: [] };

const panelHost = document.body.appendChild(document.createElement('div'));
const panelRoot = createRoot(panelHost);
act(() =>
  panelRoot.render(createElement(BuiltInPanel, { command: (() => Promise.resolve(reply)) as SlotCommand, slotKey: 'k', name: 'Big', startOpen: true, disabled: false, set: () => Promise.resolve(null) })),
);
const refresh = (host: HTMLElement = panelHost) => [...host.querySelectorAll('button')].find((b) => b.textContent === 'Refresh panel')!;

// The same panel in a window 1000 px tall, its first list 200 px below the window's top and 700 px
// wide, the controls of the page's sizes; the other lists below the window.
const sizedHost = document.body.appendChild(document.createElement('div'));
const sized = () => fakePanelLayout({ root: sizedHost, viewport: 1000, width: 700, listTop: 200, sizes: { knob: { width: 84, height: 146 }, fader: { width: 84, height: 126 }, default: { width: 84, height: 146 } } });
const sizedRoot = createRoot(sizedHost);
{
  const layout = sized();
  act(() =>
    sizedRoot.render(createElement(BuiltInPanel, { command: (() => Promise.resolve(reply)) as SlotCommand, slotKey: 'k', name: 'Big', startOpen: true, disabled: false, set: () => Promise.resolve(null) })),
  );
  layout.restore();
}

const meters = Array.from({ length: 32 }, (_, i) => control(i, 'meter'));
const store = new MeterStore();
const meterHost = document.body.appendChild(document.createElement('div'));
const meterRoot = createRoot(meterHost);
act(() => meterRoot.render(createElement(PanelControls, { controls: meters, meters: store, read: 0, disabled: false, set: () => Promise.resolve(null) })));
const lastMeter = () => meterHost.querySelectorAll('output')[31]!;
let tick = 0;

function Plain(p: { i: number }) {
  return createElement(
    'div',
    { className: 'plugin-panel-control', 'data-kind': 'knob' },
    createElement('span', null, `Parameter ${p.i}`),
    createElement('div', { role: 'slider', tabIndex: 0, 'aria-valuenow': p.i }, ...Array.from({ length: 5 }, (_, k) => createElement('span', { key: k }))),
    createElement('output', null, `${p.i} %`),
    createElement('small', null, 'Live'),
    createElement('button', null, 'Default'),
  );
}
const plainRoot = createRoot(document.body.appendChild(document.createElement('div')));
let plainRead = 0;

afterAll(() => {
  act(() => {
    panelRoot.unmount();
    sizedRoot.unmount();
    meterRoot.unmount();
    plainRoot.unmount();
  });
});

describe('plug-in panels', () => {
  bench('built-in panel of 500 controls re-created after a read', async () => {
    await act(async () => {
      refresh().click();
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
  });

  bench('the same in a window: the rows in view re-created', async () => {
    const layout = sized();
    try {
      await act(async () => {
        refresh(sizedHost).click();
        for (let i = 0; i < 10; i++) await Promise.resolve();
      });
    } finally {
      layout.restore();
    }
    if (sizedHost.querySelectorAll('.plugin-panel-control').length >= 500) throw new Error('every control was drawn');
  });

  bench('floor: 500 plain elements re-created', () => {
    plainRead++;
    act(() => plainRoot.render(createElement('div', null, ...Array.from({ length: 500 }, (_, i) => createElement(Plain, { key: `${plainRead}:${i}`, i })))));
  });

  bench('one meter reply for 32 meters applied', () => {
    tick = (tick + 1) % 100;
    const reading = meters.map((m) => ({ id: m.id, value: ((m.id as number) + tick) % 100 / 100, display: `${tick} dB` }));
    act(() => store.set(meterMap(reading)));
    if (lastMeter().textContent !== `${tick} dB`) throw new Error('the meters did not show the reply');
  });
});
