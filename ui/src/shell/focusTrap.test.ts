import { afterEach, describe, expect, it } from 'vitest';
import { el } from '../testing/render';
import { activateFocusTrap, focusableEntries } from './focusTrap';

// jsdom lays nothing out: an element has a box here unless it or a parent is hidden.
const hasLayoutBox = (element: Element) => !element.closest('[hidden]');

function page(...dialogBody: HTMLElement[]) {
  document.body.replaceChildren(
    el('button', { id: 'before' }, 'before'),
    el('div', { class: 'tab-scroll', tabindex: '-1' }),
    el('div', { class: 'scrim' }, el('section', { class: 'dialog', role: 'dialog', 'aria-modal': 'true' }, ...dialogBody)),
  );
  return document.querySelector('.dialog') as HTMLElement;
}

const buttons = (...ids: string[]) => ids.map((id) => el('button', { id }));

function tab(shift = false): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: 'Tab', shiftKey: shift, bubbles: true, cancelable: true });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
}

afterEach(() => {
  document.body.replaceChildren();
});

describe('focus trap', () => {
  it('lists enabled controls and tabindex-0 elements with a layout box, in order', () => {
    const dialog = page(
      el('button', { id: 'a' }),
      el('button', { id: 'off', disabled: true }),
      el('input', { id: 'b' }),
      el('div', { id: 'c', tabindex: '0' }),
      el('div', { tabindex: '-1' }),
      el('div', { hidden: true }, el('button', { id: 'h' })),
      el('select', { id: 'd' }),
      el('textarea', { id: 'e' }),
      el('a', { href: '#' }, 'link'),
    );
    expect(focusableEntries(dialog, hasLayoutBox).map((e) => e.id)).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it.each<[string, string | null, boolean, string]>([
    ['Tab on the last goes to the first', 'b', false, 'a'],
    ['Shift+Tab on the first goes to the last', 'a', true, 'b'],
    ['Tab from outside the list goes to the first', null, false, 'a'],
    ['Shift+Tab from outside the list goes to the last', null, true, 'b'],
  ])('%s', (_name, start, shift, expected) => {
    const dialog = page(...buttons('a', 'b'));
    const stop = activateFocusTrap(document, { hasLayoutBox });
    if (start) (document.getElementById(start) as HTMLElement).focus();
    else dialog.focus();
    const event = tab(shift);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe(expected);
    stop();
  });

  it('leaves a move inside the list to the browser', () => {
    page(...buttons('a', 'b', 'c'));
    const stop = activateFocusTrap(document, { hasLayoutBox });
    (document.getElementById('b') as HTMLElement).focus();
    expect(tab().defaultPrevented).toBe(false);
    stop();
  });

  it('keeps focus on the dialog when nothing in it can take focus', () => {
    const dialog = page(el('p', {}, 'Nothing to press'));
    const stop = activateFocusTrap(document, { hasLayoutBox });
    expect(document.activeElement).toBe(dialog);
    expect(tab().defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(dialog);
    stop();
  });

  it('moves focus to the first input on activation, and back where it was on deactivation', () => {
    page(el('button', { id: 'x' }), el('input', { id: 'name' }));
    const before = document.getElementById('before') as HTMLElement;
    before.focus();
    const stop = activateFocusTrap(document, { hasLayoutBox });
    expect(document.activeElement?.id).toBe('name');
    stop();
    expect(document.activeElement).toBe(before);
  });

  it('pulls focus that lands outside back to the first entry', () => {
    page(...buttons('a', 'b'));
    const stop = activateFocusTrap(document, { hasLayoutBox });
    (document.getElementById('before') as HTMLElement).focus();
    expect(document.activeElement?.id).toBe('a');
    stop();
  });

  it('gives focus to the tab editor when the remembered element is gone', () => {
    page(...buttons('a'));
    const before = document.getElementById('before') as HTMLElement;
    before.focus();
    const stop = activateFocusTrap(document, { hasLayoutBox });
    before.remove();
    stop();
    expect(document.activeElement?.className).toBe('tab-scroll');
  });
});
