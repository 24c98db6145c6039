import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { KeyStore } from '../../keys/store';
import { BarsStore, LayoutStore, type Layout } from '../../settings/layout';
import { WorkspaceStore } from '../../workspaces/workspaces';
import { FakeShell, Refusal } from '../../shell/testing/fakeShell';
import { el, flush, render } from '../../testing/render';
import { MemoryStorage } from '../../testing/storage';
import { CustomiseHandles, CustomisePanel, MEASURE_MS, measurePage, themeChoices } from './CustomisePanel';
import { WorkspaceNameDialog } from './WorkspaceNameDialog';
import { applyZone, currentZone, handlePosition, nextZone, opensWith, zoneAt, zoneRects, type Measured } from './zones';

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

function stores(layout: Partial<Layout> = {}) {
  const storage = new MemoryStorage();
  const layoutStore = new LayoutStore(storage, null);
  layoutStore.change(layout);
  const bars = new BarsStore(storage);
  const workspaces = new WorkspaceStore({ storage, layout: layoutStore, bars });
  return { storage, layout: layoutStore, bars, workspaces, keys: new KeyStore(storage) };
}

const U = { x: 0, y: 100, width: 1000, height: 500 };
const A = { x: 0, y: 40, width: 1000, height: 760 };

describe('the drop zones', () => {
  it('are laid out from the upper area and the main view', () => {
    const z = zoneRects(U, A);
    expect(z['browser-left']).toEqual({ x: 0, y: 100, width: 260, height: 500 });
    expect(z['browser-right']).toEqual({ x: 740, y: 100, width: 260, height: 500 });
    expect(zoneRects({ ...U, width: 800 }, A)['browser-left'].width).toBeCloseTo(224);
    expect(z['bar-top']).toEqual({ x: 0, y: 92, width: 1000, height: 64 });
    expect(z['bar-bottom']).toEqual({ x: 0, y: 736, width: 1000, height: 64 });
    expect(z['mixer-detail'].y).toBeCloseTo(410);
    expect(z['mixer-detail'].width).toBeCloseTo(658.667, 2);
    expect(z['mixer-detail'].height).toBeCloseTo(190);
    expect(z['mixer-session']).toMatchObject({ x: 0, y: 108, height: 250 });
    expect(z['mixer-window'].x).toBeCloseTo(666.667, 2);
    expect(z['mixer-window']).toMatchObject({ y: 108, height: 484 });
    expect(z['mixer-window'].width).toBeCloseTo(325.333, 2);
    // Only the dragged part's zones are looked for.
    expect(zoneAt(z, 'browser', 900, 300)).toBe('browser-right');
    expect(zoneAt(z, 'controlBar', 900, 300)).toBeNull();
    expect(zoneAt(z, 'mixer', 900, 300)).toBe('mixer-window');
  });

  it('places the handles and walks the places with Enter', () => {
    const { layout } = stores({ controlBar: 'bottom', mixerPlace: 'window' });
    const l = layout.snapshot();
    expect(handlePosition('controlBar', { x: 0, y: 700, width: 1000, height: 40 }, l)).toEqual({ left: 430, top: 672 });
    expect(handlePosition('controlBar', { x: 0, y: 70, width: 1000, height: 40 }, { ...l, controlBar: 'top' })).toEqual({ left: 430, top: 114 });
    expect(handlePosition('browser', { x: 0, y: 100, width: 100, height: 500 }, l)).toEqual({ left: 4, top: 104 });
    expect(nextZone('controlBar', l)).toBe('bar-top');
    expect(nextZone('browser', l)).toBe('browser-right');
    expect(nextZone('mixer', l)).toBe('mixer-detail');
    expect(nextZone('mixer', { ...l, mixerPlace: 'detail' })).toBe('mixer-session');
    expect(currentZone('mixer', l)).toBe('mixer-window');
  });

  it('reads only parts wider and higher than 0, and the main view for a missing upper area', () => {
    const box = (el: Element, rect: { x: number; y: number; width: number; height: number }) =>
      (el.getBoundingClientRect = () => ({ left: rect.x, top: rect.y, width: rect.width, height: rect.height }) as DOMRect);
    const main = el('main', { class: 'app' }, el('section', { class: 'transport' }), el('div', { class: 'studio-layout' }, el('aside', { class: 'sound-browser' }), el('section', { class: 'device-pane', 'aria-label': 'Mixer' })));
    document.body.append(main);
    box(main, A);
    box(main.querySelector('.transport')!, { x: 0, y: 40, width: 1000, height: 40 });
    box(main.querySelector('.sound-browser')!, { x: 0, y: 100, width: 0, height: 500 });
    box(main.querySelector('.device-pane')!, { x: 0, y: 500, width: 1000, height: 300 });
    const { layout } = stores();
    const m = measurePage(document, layout.snapshot(), false);
    expect(Object.keys(m.parts)).toEqual(['controlBar', 'mixer']);
    expect(m.upper).toEqual(A);
    // In its own window the mixer has no handle.
    expect(Object.keys(measurePage(document, { ...layout.snapshot(), mixerPlace: 'window' }, true).parts)).toEqual(['controlBar']);
  });
});

const measured: Measured = {
  main: A,
  upper: U,
  parts: { browser: { x: 0, y: 100, width: 210, height: 500 }, controlBar: { x: 0, y: 40, width: 1000, height: 40 }, mixer: { x: 0, y: 500, width: 1000, height: 300 } },
};

function pointer(target: Element, type: string, x: number, y: number) {
  target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 }));
}

describe('the handles', () => {
  it('drag the browser: zones only while dragging, a drop on its own zone changes nothing, on the other it moves', async () => {
    const s = stores({ browser: true });
    const move = vi.fn((zone) => applyZone(zone, s.layout));
    const view = await render(<CustomiseHandles measured={measured} layout={s.layout.snapshot()} move={move} />);
    const handle = view.container.querySelector<HTMLButtonElement>('[aria-label="Move the browser"]')!;
    expect(handle.textContent).toBe('⠿ Browser');
    expect(handle.style.left).toBe('35px');
    expect(view.container.querySelectorAll('.customise-handle')).toHaveLength(3);
    expect(view.container.querySelector('.customise-zone')).toBeNull();
    await act(async () => pointer(handle, 'pointerdown', 50, 300));
    const zones = [...view.container.querySelectorAll<HTMLElement>('.customise-zone')];
    expect(zones.map((z) => z.textContent)).toEqual(['Browser on the left (it is here)', 'Browser on the right']);
    expect(view.container.querySelector('.customise-layer')!.className).toBe('customise-layer dragging');
    expect(zones[0]!.style.width).toBe('260px');
    await act(async () => pointer(handle, 'pointermove', 100, 300));
    expect(zones[0]!.className).toBe('customise-zone over current');
    await act(async () => pointer(handle, 'pointerup', 100, 300));
    expect(move).not.toHaveBeenCalled();
    expect(view.container.querySelector('.customise-zone')).toBeNull();

    // Escape cancels a drag over the other zone.
    await act(async () => pointer(handle, 'pointerdown', 50, 300));
    await act(async () => pointer(handle, 'pointermove', 900, 300));
    expect(view.container.querySelector('[data-zone="browser-right"]')!.className).toBe('customise-zone over');
    await act(async () => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(view.container.querySelector('.customise-zone')).toBeNull();
    await act(async () => pointer(handle, 'pointerup', 900, 300));
    expect(move).not.toHaveBeenCalled();

    await act(async () => pointer(handle, 'pointerdown', 50, 300));
    await act(async () => pointer(handle, 'pointerup', 900, 300));
    expect(move).toHaveBeenCalledWith('browser-right');
    expect(s.layout.snapshot()).toMatchObject({ browserSide: 'right', browser: true });
    await view.unmount();
  });

  it('Enter on the mixer handle with the place "window" moves it to the detail view and shows it', async () => {
    const s = stores({ mixerPlace: 'window', detail: false });
    const view = await render(<CustomiseHandles measured={measured} layout={s.layout.snapshot()} move={(zone) => applyZone(zone, s.layout)} />);
    const handle = view.container.querySelector<HTMLButtonElement>('[aria-label="Move the mixer"]')!;
    await act(async () => void handle.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(s.layout.snapshot()).toMatchObject({ mixerPlace: 'detail', detail: true, detailTab: 'mixer' });
    expect(s.layout.mixerShown()).toBe(true);
    await view.unmount();
  });

  it('Space on the control bar handle puts the bar at the other edge', async () => {
    const s = stores();
    const view = await render(<CustomiseHandles measured={measured} layout={s.layout.snapshot()} move={(zone) => applyZone(zone, s.layout)} />);
    await act(async () => void view.container.querySelector('[aria-label="Move the control bar"]')!.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true })));
    expect(s.layout.snapshot().controlBar).toBe('bottom');
    await view.unmount();
  });
});

function panel(s: ReturnType<typeof stores>, fake: FakeShell, more: { hasSong?: boolean; onClose?: () => void; onPractice?: (open: boolean) => void } = {}) {
  return (
    <CustomisePanel
      workspace={s.workspaces.current()}
      hasSong={more.hasSong ?? false}
      practiceOpen={false}
      onPractice={more.onPractice ?? (() => {})}
      onSaveAs={() => {}}
      onReset={() => {}}
      onClose={more.onClose ?? (() => {})}
      layout={s.layout}
      bars={s.bars}
      workspaces={s.workspaces}
      keys={s.keys}
      shell={fake.openWindow('main')}
    />
  );
}

async function pick(select: HTMLSelectElement, value: string) {
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await flush(100);
}

describe('the customising panel', () => {
  it('"Opens with" shows the rule and needs a song for Session and Practice mode', async () => {
    const s = stores({ view: 'arrangement', tabEditor: true });
    const fake = new FakeShell().command('themes_list', () => []);
    const practice: boolean[] = [];
    const view = await render(panel(s, fake, { onPractice: (open) => practice.push(open) }));
    const select = view.container.querySelector<HTMLSelectElement>('select[aria-label="Opens with"]')!;
    expect(select.value).toBe('tab');
    expect([...select.options].filter((o) => o.disabled).map((o) => o.textContent)).toEqual(['Session', 'Practice mode']);
    await pick(select, 'arrangement');
    expect(s.layout.snapshot()).toMatchObject({ view: 'arrangement', tabEditor: false });
    expect(practice).toEqual([false]);
    expect(opensWith(s.layout.snapshot(), false, true)).toBe('practice');
    expect(opensWith({ ...s.layout.snapshot(), view: 'session', tabEditor: true }, false, false)).toBe('session');
    await view.unmount();
  });

  it('writes each control to its store at once, with the Kelvane toolbar in three states', async () => {
    const s = stores({ browser: false });
    const fake = new FakeShell().command('themes_list', () => []);
    const view = await render(panel(s, fake, { hasSong: true }));
    const q = <T extends Element>(sel: string) => view.container.querySelector<T>(sel)!;
    await act(async () => q<HTMLInputElement>('input[aria-label="Show the browser"]').click());
    expect(s.layout.snapshot().browser).toBe(true);
    expect(s.workspaces.current().layout.browser).toBe(true);
    const kelvane = q<HTMLSelectElement>('select[aria-label="Kelvane toolbar"]');
    expect(kelvane.title).toBe("Kelvane's toolbar: New, Open, Save, Cut, Copy, Paste, Undo, Track Properties, Play");
    await pick(kelvane, 'row');
    expect(s.bars.snapshot()).toMatchObject({ mainToolbar: true, menuRow: true });
    await pick(kelvane, 'beside');
    expect(s.bars.snapshot()).toMatchObject({ mainToolbar: true, menuRow: false });
    await pick(kelvane, 'off');
    expect(s.bars.snapshot().mainToolbar).toBe(false);
    const tempo = [...view.container.querySelectorAll('label.customise-check')].find((l) => l.textContent === 'Tempo and time')!;
    expect(tempo.getAttribute('title')).toBe('The tempo, tap tempo, bar length and key');
    await act(async () => tempo.querySelector('input')!.click());
    expect(s.layout.snapshot().barTempo).toBe(false);
    const always = [...view.container.querySelectorAll('label.customise-check')].find((l) => l.textContent === 'Play, stop, record')!.querySelector('input')!;
    expect([always.checked, always.disabled]).toEqual([true, true]);
    await act(async () => [...view.container.querySelectorAll<HTMLButtonElement>('[aria-label="Browser side"] button')].find((b) => b.textContent === 'Right')!.click());
    expect(s.layout.snapshot().browserSide).toBe('right');
    await view.unmount();
  });

  it('keeps a workspace theme that is no longer listed by its id; choosing a theme puts it on or says why not', async () => {
    const s = stores();
    s.workspaces.patchCurrent({ theme: 'gone-theme' });
    const fake = new FakeShell()
      .command('themes_list', () => [{ id: 'studio-dark', name: 'Studio Dark', dark: true, builtIn: true, vibe: false }, { id: 'midnight', name: 'Midnight', dark: true, builtIn: false, vibe: false }])
      .command('theme_set_current', (a) => {
        if (a.id === 'midnight') return { format: 'tunvale-theme', id: 'midnight', name: 'Midnight', dark: true, colors: { editor: '#0f1420' }, fonts: { ui: 'sans', tab: 'mono' }, density: 'comfortable' };
        throw new Refusal('That theme is not there.');
      });
    const view = await render(panel(s, fake));
    await flush(100);
    const theme = view.container.querySelector<HTMLSelectElement>('select[aria-label="Workspace theme"]')!;
    expect([...theme.options].map((o) => o.textContent)).toEqual(['Leave the theme as it is', 'Studio Dark', 'Midnight', 'gone-theme']);
    expect(theme.value).toBe('gone-theme');
    await pick(theme, 'midnight');
    expect(s.workspaces.current().theme).toBe('midnight');
    expect(document.documentElement.getAttribute('data-theme')).toBe('midnight');
    await pick(theme, 'studio-dark');
    expect(view.container.querySelector('[role="alert"]')!.textContent).toBe('That theme could not be put on: That theme is not there.');
    await pick(theme, '');
    expect(s.workspaces.current().theme).toBeNull();
    expect(view.container.querySelector('[role="alert"]')).toBeNull();
    expect(themeChoices([{ id: 'a', name: 'A' }], 'a')).toHaveLength(1);

    const keys = view.container.querySelector<HTMLSelectElement>('select[aria-label="Workspace key set"]')!;
    expect(keys.title.endsWith('In use now: Tunvale.')).toBe(true);
    await pick(keys, 'logic');
    expect(s.keys.currentSet()).toBe('logic');
    expect(s.workspaces.current().keySet).toBe('logic');
    await view.unmount();
  });

  it('closes on Escape, keeps other plain keys inside, lets Ctrl chords and function keys through, and stops measuring when closed', async () => {
    vi.useFakeTimers();
    const s = stores();
    const fake = new FakeShell().command('themes_list', () => []);
    const onClose = vi.fn();
    const seen: string[] = [];
    const listen = (e: KeyboardEvent) => seen.push(`${e.ctrlKey ? 'Ctrl+' : ''}${e.key}`);
    window.addEventListener('keydown', listen);
    const intervals = vi.spyOn(globalThis, 'setInterval');
    const cleared = vi.spyOn(globalThis, 'clearInterval');
    const removed = vi.spyOn(window, 'removeEventListener');
    const view = await render(panel(s, fake, { onClose }));
    const dialog = view.container.querySelector<HTMLElement>('[role="dialog"][aria-label="Customise workspace"]')!;
    expect(dialog.className).toBe('customise-panel right');
    for (const init of [{ key: 'a' }, { key: 'F5' }, { key: 's', ctrlKey: true }]) dialog.dispatchEvent(new KeyboardEvent('keydown', { ...init, bubbles: true }));
    expect(seen).toEqual(['F5', 'Ctrl+s']);
    await act(async () => view.container.querySelector<HTMLButtonElement>('[aria-label="Move this panel to the other side"]')!.click());
    expect(dialog.className).toBe('customise-panel left');
    dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(intervals.mock.calls.some((c) => c[1] === MEASURE_MS)).toBe(true);
    await view.unmount();
    expect(cleared).toHaveBeenCalled();
    expect(removed.mock.calls.some((c) => c[0] === 'resize')).toBe(true);
    window.removeEventListener('keydown', listen);
  });
});

describe('the workspace name dialog', () => {
  it('renames: empty is impossible, the store refuses a built-in, typing clears the refusal', async () => {
    const s = stores();
    s.workspaces.switchTo('produce');
    const closed = vi.fn();
    const view = await render(
      <WorkspaceNameDialog mode="rename" current={s.workspaces.current().name} onName={(name) => s.workspaces.rename(s.workspaces.current().id, name)} onClose={closed} />,
    );
    const input = view.container.querySelector<HTMLInputElement>('input')!;
    const submit = view.container.querySelector<HTMLButtonElement>('button[type="submit"]')!;
    expect(view.container.querySelector('h2')!.textContent).toBe('Rename Produce');
    expect([input.value, input.maxLength, document.activeElement === input]).toEqual(['Produce', 40, true]);
    const type = async (text: string) =>
      act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    await type('   ');
    expect(submit.disabled).toBe(true);
    await type('Mixing');
    await act(async () => submit.click());
    expect(view.container.querySelector('[role="alert"]')!.textContent).toBe("Produce is one of Tunvale's own: use Save As to make your own copy with another name.");
    expect(closed).not.toHaveBeenCalled();
    await type('Mixing 2');
    expect(view.container.querySelector('[role="alert"]')).toBeNull();
    await act(async () => view.container.querySelector('section')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closed).toHaveBeenCalledTimes(1);
    await view.unmount();
  });

  it('saves as a new workspace, listed and current', async () => {
    const s = stores({ browser: true, browserSide: 'right' });
    const closed = vi.fn();
    const view = await render(<WorkspaceNameDialog mode="saveAs" current="My layout" onName={(name) => s.workspaces.saveAs(name)} onClose={closed} />);
    const input = view.container.querySelector<HTMLInputElement>('input')!;
    expect([input.value, input.placeholder]).toEqual(['', 'Recording at my desk']);
    expect(view.container.querySelector('h2')!.textContent).toBe('Save this layout as a workspace');
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, 'Recording at my desk');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => view.container.querySelector<HTMLButtonElement>('button[type="submit"]')!.click());
    expect(closed).toHaveBeenCalledTimes(1);
    expect(s.workspaces.current()).toMatchObject({ name: 'Recording at my desk', builtIn: null });
    expect(s.workspaces.current().layout.browserSide).toBe('right');
    await view.unmount();
  });
});
