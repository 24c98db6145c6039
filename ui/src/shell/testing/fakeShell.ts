// An in-page stand-in for the desktop shell, for tests: it speaks the bridge's wire protocol,
// records every call, answers commands from handlers the test gives, keeps fake windows with
// their geometry and carries events between them.

import { createTransport, type Monitor, type Rect, type WindowCreateArgs } from '../../wire/bridge';
import { Shell } from '../client';
import { pageLinkAllowed } from '../links';

export interface RecordedCall {
  window: string;
  kind: 'command' | 'shell';
  name: string;
  args: Record<string, unknown>;
}

export type CommandHandler = (args: Record<string, unknown>, window: string) => unknown;

/** Returned by a command handler to answer with this reply text as it is (a reply with hints). */
export class ReplyText {
  constructor(readonly text: string) {}
}

/** Thrown by a command handler to refuse with a value (the back end's sentence). */
export class Refusal {
  constructor(readonly reason: unknown) {}
}

interface FakeWindow {
  label: string;
  token: string;
  shell: Shell;
  transport: ReturnType<typeof createTransport>;
  visible: boolean;
  focused: boolean;
  maximized: boolean;
  interceptClose: boolean;
  position: { x: number; y: number };
  size: { width: number; height: number };
  created: WindowCreateArgs | null;
}

const MAIN_GROUP = new Set(['main', 'plugin-browser']);
const STUDIO_GROUP = new Set(['arrangement', 'mixer']);
const MAIN_ONLY = new Set(['webview.create', 'window.close', 'window.set_focus', 'link.open']);
const STUDIO_ONLY = new Set(['window.show', 'window.set_position', 'window.set_size', 'window.maximize']);

function allowed(label: string, op: string): boolean {
  if (MAIN_ONLY.has(op)) return MAIN_GROUP.has(label);
  if (STUDIO_ONLY.has(op)) return STUDIO_GROUP.has(label);
  return MAIN_GROUP.has(label) || STUDIO_GROUP.has(label);
}

export const DEFAULT_MONITOR: Monitor = {
  name: 'Screen 1',
  x: 0,
  y: 0,
  width: 1920,
  height: 1080,
  workArea: { x: 0, y: 32, width: 1920, height: 1048 },
};

export class FakeShell {
  readonly calls: RecordedCall[] = [];
  monitors: Monitor[] = [DEFAULT_MONITOR];
  primary: string | null = DEFAULT_MONITOR.name;
  /** Makes webview.create fail for a label with the returned reason. */
  createFailure: ((label: string) => string | null) | null = null;
  /** Holds back webview.create replies until release() is called. */
  holdCreates = false;
  private held: Array<() => void> = [];
  /** The addresses link.open handed to the browser, in order. */
  readonly openedLinks: string[] = [];
  /** Answers for the native dialogs, taken in order; with none queued a dialog answers as cancelled (a message as OK). */
  readonly dialogAnswers: unknown[] = [];
  private readonly windows = new Map<string, FakeWindow>();
  private readonly commands = new Map<string, CommandHandler>();
  private tokenCount = 0;

  /** Answers a command; a handler throws a Refusal to refuse. */
  command(name: string, handler: CommandHandler): this {
    this.commands.set(name, handler);
    return this;
  }

  /** Creates a window that already exists when the test starts and returns its page's shell. */
  openWindow(label: string, geometry: Partial<Rect> = {}): Shell {
    return this.addWindow(label, null, true, geometry).shell;
  }

  /** The page shell of an existing window. */
  shellFor(label: string): Shell {
    const win = this.windows.get(label);
    if (!win) throw new Error(`no window ${label}`);
    return win.shell;
  }

  has(label: string): boolean {
    return this.windows.has(label);
  }

  windowState(label: string): Readonly<FakeWindow> | undefined {
    return this.windows.get(label);
  }

  labels(): string[] {
    return [...this.windows.keys()];
  }

  /** The calls of one kind and name, in order. */
  callsOf(name: string, kind: 'command' | 'shell' = 'shell'): RecordedCall[] {
    return this.calls.filter((c) => c.name === name && c.kind === kind);
  }

  /** Sends an event as the back end would, to every window or to one. */
  backEndEmit(event: string, payload: unknown, target?: string): void {
    this.deliver(event, payload, target ?? null);
  }

  /** The user moves a window. */
  move(label: string, x: number, y: number): void {
    const win = this.windows.get(label);
    if (!win) return;
    win.position = { x, y };
    this.deliverTo(win, 'shell:moved', { x, y }, null);
  }

  /** The user resizes a window. */
  resize(label: string, width: number, height: number): void {
    const win = this.windows.get(label);
    if (!win) return;
    win.size = { width, height };
    this.deliverTo(win, 'shell:resized', { width, height }, null);
  }

  /** The user clicks a window's close button. */
  requestClose(label: string): void {
    const win = this.windows.get(label);
    if (!win) return;
    if (win.interceptClose) this.deliverTo(win, 'shell:close-requested', {}, null);
    else this.remove(label);
  }

  /** Queues answers for the next native dialogs (open, save, message), in order. */
  answerDialogs(...answers: unknown[]): this {
    this.dialogAnswers.push(...answers);
    return this;
  }

  /** Lets held window creations answer. */
  release(): void {
    const held = this.held;
    this.held = [];
    for (const go of held) go();
  }

  private addWindow(label: string, created: WindowCreateArgs | null, visible: boolean, geometry: Partial<Rect>): FakeWindow {
    const token = `token-${++this.tokenCount}`;
    const transport = createTransport({ post: (text) => this.receive(label, token, text) }, { version: 1, label, token });
    const win: FakeWindow = {
      label,
      token,
      transport,
      shell: new Shell(transport),
      visible,
      focused: false,
      maximized: false,
      interceptClose: false,
      position: { x: geometry.x ?? 100, y: geometry.y ?? 100 },
      size: { width: geometry.width ?? created?.width ?? 800, height: geometry.height ?? created?.height ?? 600 },
      created,
    };
    this.windows.set(label, win);
    return win;
  }

  private remove(label: string): void {
    if (!this.windows.delete(label)) return;
    this.deliver('shell:window-destroyed', { label }, null);
  }

  private deliverTo(win: FakeWindow, event: string, payload: unknown, target: string | null): void {
    const text = JSON.stringify(payload ?? null);
    queueMicrotask(() => {
      if (this.windows.get(win.label) === win) win.transport.deliver(event, text, target);
    });
  }

  private deliver(event: string, payload: unknown, target: string | null): void {
    for (const win of this.windows.values()) {
      if (target === null || win.label === target) this.deliverTo(win, event, payload, target);
    }
  }

  private async receive(label: string, token: string, text: string): Promise<string> {
    const win = this.windows.get(label);
    if (!win || win.token !== token) throw new Error('This page may not call the shell.');
    const message = JSON.parse(text) as { v: number; token: string; kind: 'command' | 'shell'; name: string; args: Record<string, unknown> };
    if (message.v !== 1 || message.token !== token) throw new Error('This page may not call the shell.');
    this.calls.push({ window: label, kind: message.kind, name: message.name, args: message.args });
    try {
      const value = message.kind === 'command' ? await this.runCommand(message.name, message.args, label) : await this.runOp(win, message.name, message.args);
      if (value instanceof ReplyText) return value.text;
      return JSON.stringify({ ok: value === undefined ? null : value });
    } catch (e) {
      if (e instanceof Refusal) return JSON.stringify({ err: e.reason });
      throw e;
    }
  }

  private async runCommand(name: string, args: Record<string, unknown>, label: string): Promise<unknown> {
    const handler = this.commands.get(name);
    if (!handler) throw new Refusal(`Command ${name} not found`);
    try {
      return await handler(args, label);
    } catch (e) {
      if (e instanceof Refusal) throw e;
      throw new Refusal(e instanceof Error ? e.message : String(e));
    }
  }

  private target(args: Record<string, unknown>): FakeWindow {
    const label = args.label as string;
    const win = this.windows.get(label);
    if (!win) throw new Refusal(`window not found: ${label}`);
    return win;
  }

  private monitorAt(x: number, y: number): Monitor | null {
    return this.monitors.find((m) => m.x <= x && x < m.x + m.width && m.y <= y && y < m.y + m.height) ?? null;
  }

  private async runOp(caller: FakeWindow, op: string, args: Record<string, unknown>): Promise<unknown> {
    if (!allowed(caller.label, op)) throw new Refusal(`${op} is not allowed in window ${caller.label}.`);
    switch (op) {
      case 'app.version':
        return '1.0.0';
      case 'event.emit':
        this.deliver(args.event as string, args.payload, null);
        return null;
      case 'event.emit_to':
        this.deliver(args.event as string, args.payload, args.target as string);
        return null;
      case 'window.exists':
        return this.windows.has(args.label as string);
      case 'window.set_title':
        this.target(args);
        return null;
      case 'window.destroy':
        this.target(args);
        this.remove(args.label as string);
        return null;
      case 'window.close':
        this.requestClose(this.target(args).label);
        return null;
      case 'window.set_focus':
        for (const w of this.windows.values()) w.focused = false;
        this.target(args).focused = true;
        return null;
      case 'window.show':
        this.target(args).visible = true;
        return null;
      case 'window.set_position':
        this.target(args).position = { x: args.x as number, y: args.y as number };
        return null;
      case 'window.set_size':
        this.target(args).size = { width: args.width as number, height: args.height as number };
        return null;
      case 'window.maximize':
        this.target(args).maximized = true;
        return null;
      case 'window.is_maximized':
        return this.target(args).maximized;
      case 'window.outer_position':
        return { ...this.target(args).position };
      case 'window.outer_size':
        return { ...this.target(args).size };
      case 'window.intercept_close':
        caller.interceptClose = args.on === true;
        return null;
      case 'webview.create':
        return this.create(args as unknown as WindowCreateArgs);
      case 'monitor.current': {
        const win = this.target(args);
        return this.monitorAt(win.position.x, win.position.y) ?? this.primaryMonitor();
      }
      case 'monitor.primary':
        return this.primaryMonitor();
      case 'monitor.all':
        return this.monitors;
      case 'dialog.open':
      case 'dialog.save':
      case 'dialog.message': {
        if (this.dialogAnswers.length > 0) {
          const answer = this.dialogAnswers.shift();
          if (answer instanceof Refusal) throw answer;
          return answer;
        }
        if (op !== 'dialog.message') return null;
        return args.buttons === 'yes_no_cancel' ? (args.cancelLabel ?? 'Cancel') : true;
      }
      case 'link.open':
        if (!pageLinkAllowed(args.url)) throw new Refusal('Only web addresses beginning with http:// or https:// can be opened.');
        this.openedLinks.push(args.url);
        return null;
      default:
        throw new Refusal(`unknown shell operation ${op}`);
    }
  }

  private primaryMonitor(): Monitor | null {
    return this.monitors.find((m) => m.name === this.primary) ?? null;
  }

  private async create(args: WindowCreateArgs): Promise<null> {
    if (this.holdCreates) await new Promise<void>((resolve) => this.held.push(resolve));
    if (this.windows.has(args.label)) throw new Refusal(`a window labelled ${args.label} already exists`);
    const failure = this.createFailure?.(args.label) ?? null;
    if (failure !== null) throw new Refusal(failure);
    this.addWindow(args.label, args, args.visible, {});
    return null;
  }
}

/** Lets queued microtasks and promise chains run. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
