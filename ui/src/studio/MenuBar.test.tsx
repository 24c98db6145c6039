import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import type { MenuTitle } from '../keys/route';
import { render, type Rendered } from '../testing/render';
import { MenuBar, focusInSubmenu, focusOpensSubmenu, moveInMenu } from './MenuBar';
import type { Menu } from './menus';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
});

const chosen: string[] = [];
const item = (label: string, enabled = true, checked = false) => ({ kind: 'item' as const, label, key: '', checked, enabled, run: () => void chosen.push(label) });
const MENUS: Menu[] = [
  {
    title: 'Edit',
    items: [item('Undo', false), item('Redo'), { kind: 'separator' }, { kind: 'submenu', label: 'Shift', enabled: true, items: [item('Notes Left'), item('Notes Right')] }, item('Clear', true, true)],
  },
  { title: 'View', items: [item('Status Bar')] },
];

function Bar() {
  const [open, setOpen] = useState<MenuTitle | null>(null);
  return <MenuBar menus={MENUS} open={open} setOpen={setOpen} />;
}

describe('the menu bar', () => {
  it('opens a menu with its first enabled item focused and moves over enabled items, wrapping', async () => {
    const view = await render(<Bar />);
    mounted.push(view);
    await act(async () => view.container.querySelector<HTMLButtonElement>('.menu-button')!.click());
    const text = () => document.activeElement?.firstElementChild?.textContent;
    expect(text()).toBe('Redo');
    moveInMenu(1);
    expect(text()).toBe('Shift');
    expect(focusOpensSubmenu()).toBe(true);
    moveInMenu(1);
    expect(text()).toBe('✓ Clear');
    moveInMenu(1);
    expect(text()).toBe('Redo');
  });

  it('opens a submenu with Right and leaves it with Left, then runs the chosen item and closes', async () => {
    const view = await render(<Bar />);
    mounted.push(view);
    await act(async () => view.container.querySelector<HTMLButtonElement>('.menu-button')!.click());
    const opener = [...view.container.querySelectorAll<HTMLButtonElement>('.menu-item')].find((b) => b.textContent?.startsWith('Shift'))!;
    opener.focus();
    await act(async () => {
      opener.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    });
    expect(focusInSubmenu()).toBe(true);
    expect(document.activeElement?.textContent).toBe('Notes Left');
    await act(async () => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true })));
    expect(document.activeElement).toBe(opener);
    expect(view.container.querySelector('.menu .menu')).toBeNull();
    await act(async () => [...view.container.querySelectorAll<HTMLButtonElement>('.menu-item')].find((b) => b.textContent === 'Redo')!.click());
    expect(chosen).toEqual(['Redo']);
    expect(view.container.querySelector('.menu')).toBeNull();
  });
});
