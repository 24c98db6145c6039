// The drawn bars of the drum step grid, kept outside React. A long clip scrolls through hundreds
// of bars of 176 step buttons each; making those buttons anew for every bar that comes into view
// costs far more than a frame. So the bars live in a pool of slots: a bar that leaves the view
// frees its slot, and the next bar to come in takes it over, rewriting only the labels, classes
// and states that differ. Bars that stay in view keep their slot and are not touched.

import { DRUM_ROWS, type BarPiece } from './bars';
import { ACCENT } from './tabViews';

/** What a step button stands for: the clip step and the drum key. */
export interface StepTarget {
  step: number;
  key: number;
}

interface Slot {
  root: HTMLDivElement;
  number: HTMLSpanElement;
  group: HTMLDivElement;
  /** The bar number shown. */
  bar: string;
  /** The steps of each row of buttons. */
  steps: number;
  /** The bar piece drawn here, or null while the slot is free (and hidden). */
  piece: BarPiece | null;
  /** The last bar piece drawn here, so that a bar coming back finds its own slot. */
  last: BarPiece | null;
  left: number;
  width: number;
  /** The buttons row by row, their label attributes (written in place: cheaper than setAttribute) and what each shows as last written. */
  buttons: HTMLButtonElement[][];
  labelAttrs: Attr[][];
  labels: string[][];
  classes: string[][];
  pressed: boolean[][];
  disabled: boolean;
}

export interface StepScene {
  pieces: readonly BarPiece[];
  layout: ReadonlyArray<{ left: number; width: number }>;
  /** The bars to draw (indexes into pieces). */
  shown: readonly number[];
  /** "<step>|<key>" to the lit note's velocity. */
  velocity(step: number, key: number): number | undefined;
  disabled: boolean;
  /** Changes whenever the notes or the disabled state change. */
  version: number;
}

function pieceKey(p: BarPiece): string {
  return `${p.bar}|${p.first}|${p.steps}|${p.offset}`;
}

export class StepPainter {
  private readonly slots: Slot[] = [];
  private readonly targets = new WeakMap<Element, { slot: Slot; row: number; s: number }>();
  private version = -1;

  constructor(private readonly track: HTMLElement) {}

  /** The step and key of a step button inside the grid, or null for any other element. */
  targetOf(el: EventTarget | null): StepTarget | null {
    const button = el instanceof Element ? el.closest('button.step') : null;
    const at = button ? this.targets.get(button) : undefined;
    if (!at || !at.slot.piece) return null;
    return { step: at.slot.piece.first + at.s, key: DRUM_ROWS[at.row]!.key };
  }

  paint(scene: StepScene): void {
    const changed = scene.version !== this.version;
    this.version = scene.version;
    // Pieces are compared by what they hold: the view works them out again whenever the song's
    // bars are read afresh, and a slot taken out of the page and put back between a press and its
    // release loses the click (and the focus) for the button under the pointer.
    const wanted = new Set(scene.shown.map((b) => pieceKey(scene.pieces[b]!)));
    // Slots whose bar is still shown keep it; the others are free.
    const byFirst = new Map<number, Slot>();
    const free: Slot[] = [];
    for (const slot of this.slots) {
      if (slot.piece && wanted.has(pieceKey(slot.piece))) byFirst.set(slot.piece.first, slot);
      else {
        if (slot.piece) slot.last = slot.piece;
        slot.piece = null;
        free.push(slot);
      }
    }
    // The focus would otherwise stay on a button that now stands for another bar.
    const focused = document.activeElement ? this.targets.get(document.activeElement)?.slot : undefined;
    if (focused && !focused.piece) (document.activeElement as HTMLElement).blur();
    // The drawn bars stay in the page in bar order, the order Tab walks the steps in. Slots kept
    // are in order already; a slot taken over is drawn off the page (each write is cheaper
    // there) and put back after the bar before it.
    let prev: HTMLElement | null = null;
    for (const b of scene.shown) {
      const piece = scene.pieces[b]!;
      let slot = byFirst.get(piece.first);
      if (slot) {
        slot.piece = piece;
        if (changed) this.draw(slot, piece, scene.layout[b]!, scene);
      } else {
        // A bar coming back takes the slot it had when its labels are still there.
        const key = pieceKey(piece);
        const own = free.findIndex((f) => f.last !== null && pieceKey(f.last) === key);
        slot = own >= 0 ? free.splice(own, 1)[0]! : (free.pop() ?? this.add());
        slot.piece = piece;
        slot.root.remove();
        if (slot.root.hidden) slot.root.hidden = false;
        this.draw(slot, piece, scene.layout[b]!, scene);
        this.track.insertBefore(slot.root, prev ? prev.nextSibling : this.track.firstChild);
      }
      prev = slot.root;
    }
    for (const slot of free) if (!slot.root.hidden) slot.root.hidden = true;
  }

  private add(): Slot {
    const root = document.createElement('div');
    root.className = 'step-bar-at';
    const number = document.createElement('span');
    number.className = 'step-bar-number';
    const group = document.createElement('div');
    group.className = 'step-bar';
    group.setAttribute('role', 'group');
    const rows = DRUM_ROWS.map(() => []);
    root.append(number, group);
    this.track.append(root);
    const slot: Slot = {
      root,
      number,
      group,
      bar: '',
      steps: 0,
      piece: null,
      last: null,
      left: NaN,
      width: NaN,
      buttons: rows.map(() => []),
      labelAttrs: rows.map(() => []),
      labels: rows.map(() => []),
      classes: rows.map(() => []),
      pressed: rows.map(() => []),
      disabled: false,
    };
    this.slots.push(slot);
    return slot;
  }

  private draw(slot: Slot, p: BarPiece, at: { left: number; width: number }, scene: StepScene): void {
    if (slot.left !== at.left) slot.root.style.left = `${(slot.left = at.left)}px`;
    if (slot.width !== at.width) slot.root.style.width = `${(slot.width = at.width)}px`;
    const bar = String(p.bar);
    if (slot.bar !== bar) {
      slot.number.textContent = slot.bar = bar;
      slot.group.setAttribute('aria-label', `Bar ${bar}`);
    }
    const disable = slot.disabled !== scene.disabled;
    slot.disabled = scene.disabled;
    if (slot.steps !== p.steps) this.build(slot, p.steps, scene.disabled);
    DRUM_ROWS.forEach((r, row) => {
      const buttons = slot.buttons[row]!;
      const attrs = slot.labelAttrs[row]!;
      const labels = slot.labels[row]!;
      const classes = slot.classes[row]!;
      const pressed = slot.pressed[row]!;
      const prefix = `${r.name}, bar ${bar} step `;
      for (let s = 0; s < p.steps; s++) {
        const button = buttons[s]!;
        const velocity = scene.velocity(p.first + s, r.key);
        const on = velocity !== undefined;
        const accent = on && velocity >= ACCENT;
        const beat = (p.offset + s) % 4 === 0;
        const label = `${prefix}${Math.round((p.offset + s) * 1000) / 1000 + 1}${accent ? ', accented' : ''}`;
        const cls = `step${beat ? ' beat' : ''}${on ? ' on' : ''}${accent ? ' accent' : ''}`;
        if (labels[s] !== label) attrs[s]!.value = labels[s] = label;
        if (classes[s] !== cls) button.className = classes[s] = cls;
        if (pressed[s] !== on) button.setAttribute('aria-pressed', String((pressed[s] = on)));
        if (disable) button.disabled = scene.disabled;
      }
    });
  }

  /** Makes the slot's buttons anew for bars of another length: eleven rows of steps, row by row. */
  private build(slot: Slot, steps: number, disabled: boolean): void {
    slot.group.replaceChildren();
    slot.group.style.setProperty('--steps', String(steps));
    slot.steps = steps;
    DRUM_ROWS.forEach((_, row) => {
      slot.buttons[row] = [];
      slot.labelAttrs[row] = [];
      slot.labels[row] = [];
      slot.classes[row] = [];
      slot.pressed[row] = [];
      for (let s = 0; s < steps; s++) {
        const button = document.createElement('button');
        button.type = 'button';
        button.disabled = disabled;
        button.setAttribute('aria-pressed', 'false');
        button.setAttribute('aria-label', '');
        this.targets.set(button, { slot, row, s });
        slot.group.append(button);
        slot.buttons[row]!.push(button);
        slot.labelAttrs[row]!.push(button.getAttributeNode('aria-label')!);
        slot.labels[row]!.push('');
        slot.classes[row]!.push('');
        slot.pressed[row]!.push(false);
      }
    });
    slot.disabled = disabled;
  }
}
