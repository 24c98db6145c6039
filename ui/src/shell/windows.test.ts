import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CHANNEL, follow, send } from './channel';
import { SCORE_WINDOW_KEY } from './placement';
import { FakeShell, settle } from './testing/fakeShell';
import { openFailureText, runMixerWindow, runScoreWindow, SCORE_DOCK_REQUEST, SecondaryWindows, windowCreateArgs } from './windows';

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

function mainWindow(fake = new FakeShell()) {
  const main = fake.openWindow('main');
  const errors: string[] = [];
  const windows = new SecondaryWindows(main, localStorage, (text) => errors.push(text));
  return { fake, main, windows, errors };
}

describe('opener texts', () => {
  it.each([
    ['arrangement', 'out of memory', 'The score window could not open: out of memory'],
    ['mixer', 'no display', 'The mixer window could not open: no display'],
    ['plugin-browser', 'a window labelled plugin-browser already exists', 'The plugin browser window could not open: a window labelled plugin-browser already exists'],
  ] as const)('%s', (label, reason, text) => {
    expect(openFailureText(label, reason)).toBe(text);
    expect(openFailureText(label, new Error(reason))).toBe(text);
  });
});

describe('window table', () => {
  it.each([
    ['arrangement', 'index.html#arrangement', 'Score & Arrangement · Tunvale', 1280, 820, 640, 360, true],
    ['mixer', 'index.html#mixer', 'Mixer · Tunvale', 1100, 460, 480, 260, true],
    ['plugin-browser', 'index.html#plugin-browser', 'Plugins · Tunvale', 460, 760, 320, 400, false],
  ] as const)('%s', (label, url, title, width, height, minWidth, minHeight, dragDrop) => {
    expect(windowCreateArgs(label, true)).toEqual({ label, url, title, width, height, minWidth, minHeight, visible: true, dragDrop });
  });
});

describe('opening secondary windows', () => {
  it('creates the score window visible when no geometry is stored and records it popped out', async () => {
    const { fake, windows } = mainWindow();
    await windows.open('arrangement');
    expect(fake.callsOf('webview.create')).toHaveLength(1);
    expect(fake.windowState('arrangement')?.visible).toBe(true);
    expect(windows.current.scoreOpen).toBe(true);
    expect(JSON.parse(localStorage.getItem(SCORE_WINDOW_KEY)!)).toEqual({ poppedOut: true });
  });

  it('creates the score window hidden when a geometry is stored', async () => {
    localStorage.setItem(SCORE_WINDOW_KEY, '{"bounds":{"x":1,"y":2,"width":800,"height":600}}');
    const { fake, windows } = mainWindow();
    await windows.open('arrangement');
    expect(fake.windowState('arrangement')?.visible).toBe(false);
  });

  it('focuses an existing window and creates nothing', async () => {
    const { fake, windows } = mainWindow();
    fake.openWindow('arrangement');
    await windows.open('arrangement');
    expect(fake.callsOf('webview.create')).toHaveLength(0);
    expect(fake.windowState('arrangement')?.focused).toBe(true);
    expect(windows.current.scoreOpen).toBe(true);
  });

  it('ignores a second request while one is in progress', async () => {
    const { fake, windows } = mainWindow();
    fake.holdCreates = true;
    const first = windows.open('mixer');
    await settle();
    await windows.open('mixer');
    fake.release();
    await first;
    expect(fake.callsOf('webview.create')).toHaveLength(1);
    expect(windows.current.mixerOpen).toBe(true);
  });

  it('shows the failure and records the window closed', async () => {
    const { fake, windows, errors } = mainWindow();
    fake.createFailure = () => 'no display';
    await windows.open('arrangement');
    expect(errors).toEqual(['The score window could not open: no display']);
    expect(windows.current.scoreOpen).toBe(false);
    expect(JSON.parse(localStorage.getItem(SCORE_WINDOW_KEY)!)).toEqual({ poppedOut: false });
  });

  it('records the window closed when it is destroyed', async () => {
    const { fake, windows } = mainWindow();
    await windows.open('mixer');
    expect(windows.current.mixerOpen).toBe(true);
    fake.requestClose('mixer');
    await settle();
    expect(windows.current.mixerOpen).toBe(false);
  });

  it('a score window may not open further windows', async () => {
    const fake = new FakeShell();
    const score = fake.openWindow('arrangement');
    const errors: string[] = [];
    await new SecondaryWindows(score, localStorage, (t) => errors.push(t)).open('plugin-browser');
    expect(errors).toEqual(['The plugin browser window could not open: webview.create is not allowed in window arrangement.']);
  });
});

describe('docking and closing', () => {
  it('docks the score: records, stores, sends the message and destroys it 1500 ms later', async () => {
    vi.useFakeTimers();
    const { fake, windows } = mainWindow();
    await windows.open('arrangement');
    // The score page here runs nothing of its own, so the main window's delayed destroy ends it.
    windows.dockScore();
    expect(windows.current.scoreOpen).toBe(false);
    expect(JSON.parse(localStorage.getItem(SCORE_WINDOW_KEY)!).poppedOut).toBe(false);
    await vi.advanceTimersByTimeAsync(1499);
    expect(fake.has('arrangement')).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.has('arrangement')).toBe(false);
    expect(fake.callsOf('event.emit').map((c) => c.args.event)).toContain('tunvale-arrangement-dock');
  });

  it('toggles the mixer window by the page event', async () => {
    vi.useFakeTimers();
    const { fake, windows } = mainWindow();
    await windows.start(window);
    window.dispatchEvent(new Event('tunvale-mixer-window-toggle'));
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.has('mixer')).toBe(true);
    runMixerWindow(fake.shellFor('mixer'));
    await vi.advanceTimersByTimeAsync(0);
    window.dispatchEvent(new Event('tunvale-mixer-window-toggle'));
    await vi.advanceTimersByTimeAsync(0);
    // The mixer window answered the close message and destroyed itself at once.
    expect(fake.has('mixer')).toBe(false);
    expect(windows.current.mixerOpen).toBe(false);
    windows.stop();
  });
});

describe('start of the main window', () => {
  it('reopens a score window that was popped out', async () => {
    localStorage.setItem(SCORE_WINDOW_KEY, '{"poppedOut":true}');
    const { fake, windows } = mainWindow();
    await windows.start(window);
    expect(fake.has('arrangement')).toBe(true);
    windows.stop();
  });

  it('marks existing windows open and creates nothing', async () => {
    localStorage.setItem(SCORE_WINDOW_KEY, '{"poppedOut":true}');
    const { fake, windows } = mainWindow();
    fake.openWindow('arrangement');
    fake.openWindow('mixer');
    await windows.start(window);
    expect(windows.current).toEqual({ scoreOpen: true, mixerOpen: true });
    expect(fake.callsOf('webview.create')).toHaveLength(0);
    windows.stop();
  });

  it('follows the announcements of the other windows', async () => {
    const { fake, windows } = mainWindow();
    await windows.start(window);
    const mixer = fake.openWindow('mixer');
    send(mixer, CHANNEL.mixerWindow, { open: true });
    await settle();
    expect(windows.current.mixerOpen).toBe(true);
    send(mixer, CHANNEL.mixerWindow, 'open');
    send(mixer, CHANNEL.mixerWindow, { open: false });
    await settle();
    expect(windows.current.mixerOpen).toBe(false);
    windows.stop();
  });
});

describe('the score window itself', () => {
  async function scoreWindow(fake: FakeShell) {
    const main = fake.openWindow('main');
    const announced: unknown[] = [];
    await follow(main, CHANNEL.arrangementWindow, (data) => announced.push(data));
    const score = fake.openWindow('arrangement', { x: 5, y: 5, width: 700, height: 500 });
    const stop = await runScoreWindow(score, localStorage);
    await settle();
    return { main, score, stop, announced };
  }

  it('places itself at the stored bounds on the same monitor, maximizes, shows and announces', async () => {
    localStorage.setItem(
      SCORE_WINDOW_KEY,
      JSON.stringify({ poppedOut: true, bounds: { x: 100, y: 200, width: 1000, height: 700 }, maximized: true, monitor: { name: 'Screen 1', x: 0, y: 0, width: 1920, height: 1080 } }),
    );
    const fake = new FakeShell();
    const { announced, stop } = await scoreWindow(fake);
    const w = fake.windowState('arrangement')!;
    expect([w.position, w.size, w.maximized, w.visible]).toEqual([{ x: 100, y: 200 }, { width: 1000, height: 700 }, true, true]);
    expect(announced).toEqual([{ open: true }]);
    stop();
  });

  it('places nothing without stored bounds but still shows itself', async () => {
    const fake = new FakeShell();
    const { stop } = await scoreWindow(fake);
    expect(fake.callsOf('window.set_position')).toHaveLength(0);
    expect(fake.windowState('arrangement')!.visible).toBe(true);
    stop();
  });

  it('saves its geometry 400 ms after the last move or resize', async () => {
    vi.useFakeTimers();
    const fake = new FakeShell();
    const { stop } = await scoreWindow(fake);
    fake.move('arrangement', 40, 50);
    await vi.advanceTimersByTimeAsync(300);
    fake.resize('arrangement', 900, 650);
    await vi.advanceTimersByTimeAsync(399);
    expect(localStorage.getItem(SCORE_WINDOW_KEY)).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(JSON.parse(localStorage.getItem(SCORE_WINDOW_KEY)!)).toEqual({
      maximized: false,
      monitor: { name: 'Screen 1', x: 0, y: 0, width: 1920, height: 1080 },
      bounds: { x: 40, y: 50, width: 900, height: 650 },
    });
    stop();
  });

  it('on a dock message saves, stores docked, announces closed once and destroys itself', async () => {
    const fake = new FakeShell();
    const { main, announced } = await scoreWindow(fake);
    send(main, CHANNEL.arrangementDock);
    send(main, CHANNEL.arrangementDock);
    await settle(60);
    expect(fake.has('arrangement')).toBe(false);
    expect(announced).toEqual([{ open: true }, { open: false }]);
    const state = JSON.parse(localStorage.getItem(SCORE_WINDOW_KEY)!);
    expect(state.poppedOut).toBe(false);
    expect(state.bounds).toEqual({ x: 5, y: 5, width: 700, height: 500 });
  });

  it('docks on its own views\' request too, and stops listening for it once stopped', async () => {
    const fake = new FakeShell();
    const { announced, stop } = await scoreWindow(fake);
    window.dispatchEvent(new Event(SCORE_DOCK_REQUEST));
    await settle(60);
    expect(fake.has('arrangement')).toBe(false);
    expect(announced).toEqual([{ open: true }, { open: false }]);
    stop();
    const again = await scoreWindow(new FakeShell());
    again.stop();
    window.dispatchEvent(new Event(SCORE_DOCK_REQUEST));
    await settle(60);
    expect(again.announced).toEqual([{ open: true }]);
  });

  it('on a close request saves and announces, and the window closes', async () => {
    const fake = new FakeShell();
    const { announced } = await scoreWindow(fake);
    fake.requestClose('arrangement');
    await settle(60);
    expect(announced).toEqual([{ open: true }, { open: false }]);
    expect(fake.has('arrangement')).toBe(false);
  });
});

describe('the mixer window itself', () => {
  it('announces open at start and closed once when asked to close', async () => {
    const fake = new FakeShell();
    const main = fake.openWindow('main');
    const announced: unknown[] = [];
    await follow(main, CHANNEL.mixerWindow, (data) => announced.push(data));
    runMixerWindow(fake.openWindow('mixer'));
    await settle();
    fake.requestClose('mixer');
    send(main, CHANNEL.mixerClose);
    await settle(60);
    expect(announced).toEqual([{ open: true }, { open: false }]);
    expect(fake.has('mixer')).toBe(false);
  });
});
