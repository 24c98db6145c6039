import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Operation } from '../document/client';
import type { Song } from '../document/types';
import type { CommandName } from '../generated/commands';
import { flush, render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { testSong } from './testing/arrangements';
import { beatUnit, lengthSignature, nearestBeat, songBars, sortedTempoMap, tempoSteps } from './tempo';
import { TEMPO_OPEN_KEY, TempoLane } from './TempoLane';
import { bar } from '../tab/testing/songs';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

/** Bars of 12, 14 and 13 spaces, then one of 16. */
const oddSong = (): Song => testSong({ length: 55, bars: [0, 12, 26, 39, 55].map((space) => bar(space)) });

describe('tempo arithmetic', () => {
  it('steps by quarters, eighths or sixteenths as the bar length allows', () => {
    expect([12, 14, 13, 16, 0, 128, 132, 62, 66].map(beatUnit)).toEqual([4, 2, 1, 4, 4, 4, 1, 2, 1]);
    expect(lengthSignature(12)).toEqual({ numerator: 3, denominator: 4 });
    expect(lengthSignature(14)).toEqual({ numerator: 7, denominator: 8 });
    expect(lengthSignature(13)).toEqual({ numerator: 13, denominator: 16 });
  });

  it('finds the nearest beat in each kind of bar', () => {
    const song = oddSong();
    const cases: Array<[number, { space: number; bar: number; beat: number }]> = [
      [5, { space: 4, bar: 1, beat: 2 }],
      [6.5, { space: 8, bar: 1, beat: 3 }],
      // Just before a bar's end rounds onto beat 1 of the next bar.
      [11, { space: 12, bar: 2, beat: 1 }],
      [14.9, { space: 14, bar: 2, beat: 2 }],
      [25.5, { space: 26, bar: 3, beat: 1 }],
      [30.4, { space: 30, bar: 3, beat: 5 }],
      [-3, { space: 0, bar: 1, beat: 1 }],
      // Past the end: clamped into the last bar.
      [90, { space: 54, bar: 4, beat: 1 + 15 / 4 }],
    ];
    for (const [at, beat] of cases) expect(nearestBeat(song, at), `at ${at}`).toEqual(beat);
  });

  it('counts a song without bars as one bar of at least 16 spaces', () => {
    expect(songBars({ bars: [], length: 6 })).toEqual([{ start: 0, len: 16 }]);
    expect(songBars({ bars: [bar(0)], length: 40 })).toEqual([{ start: 0, len: 40 }]);
  });

  it('draws the fastest tempo at 28 px, the slowest at 40, equal tempos at 32', () => {
    const steps = tempoSteps(
      [
        { space: 0, bar: 1, beat: 1, bpm: 100 },
        { space: 16, bar: 2, beat: 1, bpm: 160 },
        { space: 32, bar: 3, beat: 1, bpm: 130 },
      ],
      64,
    );
    expect(steps).toEqual([
      { from: 0, to: 16, y: 40 },
      { from: 16, to: 32, y: 28 },
      { from: 32, to: 64, y: 34 },
    ]);
    expect(tempoSteps([{ space: 0, bar: 1, beat: 1, bpm: 90 }, { space: 8, bar: 1, beat: 3, bpm: 90 }], 16).map((s) => s.y)).toEqual([32, 32]);
  });

  it('puts the tempos in space order and the signatures in bar order', () => {
    expect(
      sortedTempoMap({
        tempos: [{ space: 4, bar: 1, beat: 2, bpm: 90 }, { space: 0, bar: 1, beat: 1, bpm: 120 }],
        signatures: [{ bar: 3, space: 32, numerator: 3, denominator: 4 }, { bar: 1, space: 0, numerator: 4, denominator: 4 }],
      }),
    ).toEqual({
      tempos: [
        { space: 0, bar: 1, beat: 1, bpm: 120 },
        { space: 4, bar: 1, beat: 2, bpm: 90 },
      ],
      signatures: [
        { bar: 1, space: 0, numerator: 4, denominator: 4 },
        { bar: 3, space: 32, numerator: 3, denominator: 4 },
      ],
    });
  });
});

/** A shell answering `song_tempo_map` from a changeable map, and a runner that records edits. */
function lane(song: Song, map: () => unknown, refuse: (name: string, args: Record<string, unknown>) => string | null = () => null) {
  const sent: Array<{ name: string; args: Record<string, unknown> }> = [];
  let reads = 0;
  const shell = {
    command: ((name: string) => {
      if (name !== 'song_tempo_map') return Promise.reject(`no ${name}`);
      reads++;
      return Promise.resolve(map());
    }) as never,
  };
  const run = <K extends CommandName>(op: Operation<K>) => {
    const args: Record<string, unknown> = op.args ?? {};
    sent.push({ name: op.name, args });
    const refusal = refuse(op.name, args);
    return refusal === null ? Promise.resolve({}) : Promise.reject(refusal);
  };
  const storage = new MemoryStorage();
  return { sent, shell, run, storage, reads: () => reads, element: <TempoLane song={song} shell={shell} disabled={false} run={run} storage={storage} /> };
}

const q = (selector: string) => shown!.container.querySelector<HTMLElement>(selector);
const qa = (selector: string) => [...shown!.container.querySelectorAll<HTMLElement>(selector)];

function pointer(el: HTMLElement, type: string, clientX: number) {
  const e = new MouseEvent(type, { bubbles: true, clientX, button: 0 });
  Object.defineProperty(e, 'pointerId', { value: 1 });
  el.dispatchEvent(e);
}

async function submit(form: HTMLElement) {
  await act(async () => {
    form.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
  });
  await flush();
}

async function typeInto(input: HTMLInputElement, value: string) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const twoTempos = { tempos: [{ space: 0, bar: 1, beat: 1, bpm: 120 }, { space: 20, bar: 2, beat: 2, bpm: 90 }], signatures: [{ bar: 1, space: 0, numerator: 4, denominator: 4 }] };

describe('the tempo lane', () => {
  it('adds a tempo change at the next bar when double-clicked just before a bar end', async () => {
    const t = lane(testSong(), () => twoTempos);
    shown = await render(t.element);
    await flush();
    expect(q('.tempo-lane-summary')!.textContent).toBe('1 change · 120 BPM · 4/4');
    const track = q('[data-testid=tempo-track]')!;
    // Standalone: 8 px per space from x 10; space 15.2 is the last sixteenth of bar 1.
    await act(async () => {
      track.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, clientX: 10 + 15.2 * 8 }));
    });
    const form = q('form.tempo-popover')!;
    expect(form.getAttribute('aria-label')).toBe('Add tempo change');
    expect(form.querySelector('h3')!.textContent).toBe('Bar 2, beat 1');
    await typeInto(form.querySelector('input')!, '600');
    await submit(form);
    expect(form.textContent).toContain('Tempos run from 30 to 500 BPM.');
    expect(t.sent).toEqual([]);
    await typeInto(form.querySelector('input')!, '140');
    await submit(form);
    expect(t.sent).toEqual([{ name: 'set_tempo_at', args: { space: 16, bpm: 140 } }]);
    expect(q('form.tempo-popover')).toBeNull();
  });

  it('never drags the first marker; another drags after 3 px and never onto 0', async () => {
    const t = lane(testSong(), () => twoTempos);
    shown = await render(t.element);
    await flush();
    const [first, second] = qa('.tempo-marker');
    expect(first!.getAttribute('aria-label')).toBe('Starting tempo 120 BPM');
    expect(second!.getAttribute('aria-label')).toBe('Tempo 90 BPM at bar 2 beat 2');
    await act(async () => {
      pointer(first!, 'pointerdown', 10);
      pointer(first!, 'pointermove', 300);
      pointer(first!, 'pointerup', 300);
    });
    expect(t.sent).toEqual([]);
    // Onto position 0: nothing.
    await act(async () => {
      pointer(second!, 'pointerdown', 170);
      pointer(second!, 'pointermove', 12);
    });
    expect(second!.textContent).toBe('90 → bar 1');
    await act(async () => pointer(second!, 'pointerup', 12));
    await flush();
    expect(t.sent).toEqual([]);
    // Two pixels is no drag: the release opens the editor.
    await act(async () => {
      pointer(second!, 'pointerdown', 170);
      pointer(second!, 'pointermove', 172);
      pointer(second!, 'pointerup', 172);
    });
    expect(q('form.tempo-popover')!.getAttribute('aria-label')).toBe('Edit tempo change');
    await act(async () => q('form.tempo-popover button[type=button]:last-child')!.click());
    // A real drag to bar 3 beat 1 (space 32) moves it.
    await act(async () => {
      pointer(second!, 'pointerdown', 170);
      pointer(second!, 'pointermove', 10 + 32 * 8);
      pointer(second!, 'pointerup', 10 + 32 * 8);
    });
    await flush();
    expect(t.sent).toEqual([{ name: 'move_tempo', args: { from: 20, to: 32 } }]);
  });

  it('tells when 6/8 reads back as 3/4, and offers the loss only for "hold notes"', async () => {
    let signatures = [{ bar: 1, space: 0, numerator: 4, denominator: 4 }];
    let allow = false;
    const t = lane(
      testSong(),
      () => ({ tempos: [{ space: 0, bar: 1, beat: 1, bpm: 120 }], signatures }),
      (name, args) => {
        if (name !== 'set_bar_signature') return null;
        if (args.numerator === 2 && args.allowLoss !== true) return "Bar 2's last 8 sixteenth(s) hold notes; they'd be removed.";
        if (args.numerator === 5) return 'No such bar.';
        allow = args.allowLoss === true;
        signatures = [{ bar: 1, space: 0, numerator: 4, denominator: 4 }, { bar: 2, space: 16, numerator: 3, denominator: 4 }];
        return null;
      },
    );
    shown = await render(t.element);
    await flush();
    await act(async () => qa('.tempo-bar')[1]!.click());
    let form = q('form.tempo-popover')!;
    expect(form.getAttribute('aria-label')).toBe('Bar 2 time signature');
    expect((form.querySelector('input') as HTMLInputElement).value).toBe('4');
    await typeInto(form.querySelector('input')!, '6');
    await act(async () => {
      const select = form.querySelector('select')!;
      select.value = '8';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await submit(form);
    expect(t.sent.at(-1)).toEqual({ name: 'set_bar_signature', args: { bar: 2, numerator: 6, denominator: 8, allowLoss: false } });
    expect(q('form.tempo-popover')).toBeNull();
    expect(q('[role=status]')!.textContent).toBe('Bar 2 is now 6/8 long; Tunvale shows bars by length, so it reads as 3/4.');
    expect(q('.tempo-signature[data-bar="2"]')!.textContent).toBe('3/4');

    // A refusal naming held notes keeps the editor with the two choices.
    await act(async () => qa('.tempo-bar')[1]!.click());
    form = q('form.tempo-popover')!;
    await typeInto(form.querySelector('input')!, '2');
    await submit(form);
    const loss = q('.tempo-loss')!;
    expect(loss.getAttribute('role')).toBe('alert');
    expect(loss.textContent).toContain('hold notes');
    const [remove, keep] = [...loss.querySelectorAll('button')];
    expect(remove!.textContent).toBe('Remove those notes and set 2/4');
    expect(keep!.textContent).toBe('Keep the bar');
    await act(async () => remove!.click());
    await flush();
    expect(t.sent.at(-1)!.args).toEqual({ bar: 2, numerator: 2, denominator: 4, allowLoss: true });
    expect(allow).toBe(true);

    // Any other refusal is an error, not the loss warning.
    await act(async () => qa('.tempo-bar')[1]!.click());
    form = q('form.tempo-popover')!;
    await typeInto(form.querySelector('input')!, '5');
    await submit(form);
    expect(q('.tempo-loss')).toBeNull();
    expect(form.textContent).toContain('No such bar.');
    await typeInto(form.querySelector('input')!, '65');
    await submit(form);
    expect(form.textContent).toContain('Beats must be a whole number from 1 to 64.');
  });

  it('drops a late map reply and remembers being closed', async () => {
    const song = testSong();
    const replies: Array<(v: unknown) => void> = [];
    const storage = new MemoryStorage();
    const shell = { command: (() => new Promise((resolve) => replies.push(resolve))) as never };
    const el = (s: Song) => <TempoLane song={s} shell={shell} disabled={false} run={() => Promise.resolve()} storage={storage} />;
    shown = await render(el(song));
    await act(async () => {
      await shown!.unmount();
    });
    shown = null;
    const container = document.createElement('div');
    document.body.append(container);
    const { createRoot } = await import('react-dom/client');
    const root = createRoot(container);
    await act(async () => root.render(el(song)));
    const song2 = { ...song };
    await act(async () => root.render(el(song2)));
    expect(replies.length).toBe(3);
    // The newer reply first, then the older one: the older is dropped.
    await act(async () => replies[2]!({ tempos: [{ space: 0, bar: 1, beat: 1, bpm: 77 }], signatures: [] }));
    await act(async () => replies[1]!({ tempos: [{ space: 0, bar: 1, beat: 1, bpm: 200 }], signatures: [] }));
    expect(container.querySelector('.tempo-lane-summary')!.textContent).toContain('77 BPM');
    await act(async () => container.querySelector<HTMLElement>('.tempo-lane-toggle')!.click());
    expect(storage.getItem(TEMPO_OPEN_KEY)).toBe('0');
    expect(container.querySelector('.tempo-lane')!.classList.contains('collapsed')).toBe(true);
    await act(async () => root.unmount());
    container.remove();
  });
});
