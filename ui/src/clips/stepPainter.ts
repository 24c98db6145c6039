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
  rows: HTMLDivElement[];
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
    const wanted = new Set(scene.shown.map((b) => scene.pieces[b]!));
    // Slots whose bar is still shown keep it; the others are free.
    const byFirst = new Map<number, Slot>();
    const free: Slot[] = [];
    for (const slot of this.slots) {
      const keep = slot.piece && wanted.has(slot.piece) ? slot.piece : null;
      if (keep) byFirst.set(keep.first, slot);
      else {
        if (slot.piece) this.release(slot);
        free.push(slot);
      }
    }
    for (const b of scene.shown) {
      const piece = scene.pieces[b]!;
      let slot = byFirst.get(piece.first);
      if (!slot) {
        // A bar coming back takes the slot it had when its labels are still there.
        const own = free.findIndex((f) => f.last === piece);
        slot = own >= 0 ? free.splice(own, 1)[0]! : (free.pop() ?? this.add());
        slot.piece = piece;
        slot.root.hidden = false;
      } else if (!changed) continue;
      this.draw(slot, piece, scene.layout[b]!, scene);
    }
  }

  private release(slot: Slot): void {
    // The focus would otherwise stay on a button that now stands for another bar.
    if (slot.root.contains(document.activeElement)) (document.activeElement as HTMLElement).blur();
    slot.last = slot.piece;
    slot.piece = null;
    slot.root.hidden = true;
  }

  private add(): Slot {
    const root = document.createElement('div');
    root.className = 'step-bar-at';
    const number = document.createElement('span');
    number.className = 'step-bar-number';
    const group = document.createElement('div');
    group.className = 'step-bar';
    group.setAttribute('role', 'group');
    const rows = DRUM_ROWS.map(() => {
      const row = document.createElement('div');
      row.className = 'step-row';
      group.append(row);
      return row;
    });
    root.append(number, group);
    this.track.append(root);
    const slot: Slot = {
      root,
      number,
      group,
      rows,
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
    if (slot.number.textContent !== bar) {
      slot.number.textContent = bar;
      slot.group.setAttribute('aria-label', `Bar ${bar}`);
    }
    const disable = slot.disabled !== scene.disabled;
    slot.disabled = scene.disabled;
    DRUM_ROWS.forEach((r, row) => {
      const el = slot.rows[row]!;
      const buttons = slot.buttons[row]!;
      const attrs = slot.labelAttrs[row]!;
      const labels = slot.labels[row]!;
      const classes = slot.classes[row]!;
      const pressed = slot.pressed[row]!;
      while (buttons.length > p.steps) {
        buttons.pop()!.remove();
        attrs.pop();
        labels.pop();
        classes.pop();
        pressed.pop();
      }
      while (buttons.length < p.steps) {
        const button = document.createElement('button');
        button.type = 'button';
        button.disabled = scene.disabled;
        button.setAttribute('aria-pressed', 'false');
        button.setAttribute('aria-label', '');
        this.targets.set(button, { slot, row, s: buttons.length });
        el.append(button);
        buttons.push(button);
        attrs.push(button.getAttributeNode('aria-label')!);
        labels.push('');
        classes.push('');
        pressed.push(false);
      }
      for (let s = 0; s < p.steps; s++) {
        const button = buttons[s]!;
        const velocity = scene.velocity(p.first + s, r.key);
        const on = velocity !== undefined;
        const accent = on && velocity >= ACCENT;
        const beat = (p.offset + s) % 4 === 0;
        const label = `${r.name}, bar ${bar} step ${Math.round((p.offset + s) * 1000) / 1000 + 1}${accent ? ', accented' : ''}`;
        const cls = `step${beat ? ' beat' : ''}${on ? ' on' : ''}${accent ? ' accent' : ''}`;
        if (labels[s] !== label) attrs[s]!.value = labels[s] = label;
        if (classes[s] !== cls) button.className = classes[s] = cls;
        if (pressed[s] !== on) button.setAttribute('aria-pressed', String((pressed[s] = on)));
        if (disable) button.disabled = scene.disabled;
      }
    });
  }
}
