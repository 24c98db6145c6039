// The command client and event subscriptions every view stands on, and the shell's window,
// monitor and dialog operations, all over one page's transport.

import {
  BridgeError,
  connectBridge,
  decodeReply,
  type HoldingReader,
  type Monitor,
  type OpenDialogArgs,
  type ReplyReader,
  type SaveDialogArgs,
  type ShellOperation,
  type ShellOperations,
  type Transport,
  type WindowCreateArgs,
} from '../wire/bridge';
import {
  readReply,
  typedListen,
  type Args,
  type ArgsOf,
  type CommandName,
  type EventName,
  type EventPayload,
  type Reply,
} from '../generated/commands';

export type Unlisten = () => void;

/** A command's reply with the reply text it was read from. */
export interface TextReply<T> {
  readonly text: string;
  readonly value: T;
}

/** An event as a handler receives it. */
export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;

/** The close request handed to close handlers; a handler that prevents it keeps the window. */
export interface CloseRequest {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

export interface DragDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths: string[];
  x: number;
  y: number;
}

interface Listener {
  event: string;
  target: string | null;
  handler: EventHandler;
}

/**
 * Turns a failure into the text a view shows: a back-end refusal as it stands, a failure raised
 * inside the front end as "Error: " and its message.
 */
export function errorText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return `Error: ${failure.message}`;
  if (failure !== null && typeof failure === 'object') {
    const message = (failure as Record<string, unknown>).message;
    if (typeof message === 'string') return message;
    try {
      return JSON.stringify(failure);
    } catch {
      return String(failure);
    }
  }
  return String(failure);
}

/** One page's view of the shell: the back end's commands, events and the shell's operations. */
export class Shell {
  readonly label: string;
  private readonly transport: Transport;
  private listeners: Listener[] = [];
  private closeHandlers: Array<(request: CloseRequest) => void | Promise<void>> = [];
  private closing = false;

  constructor(transport: Transport) {
    this.transport = transport;
    this.label = transport.label || 'main';
    transport.setReceiver((event, payload, target) => this.receive(event, payload, target));
  }

  /**
   * Runs a back-end command with the arguments its declaration gives (left out when it requires
   * none); resolves with the reply read against its declared type (src/generated/commands.ts),
   * rejects with the back end's refusal or a front-end Error (a ReplyMismatch when the reply is
   * not of its declared type).
   */
  command<K extends CommandName>(command: K, ...args: ArgsOf<K>): Promise<Reply[K]> {
    return this.transport.call('command', command, args[0] ?? {}).then((reply) => readReply(command, reply));
  }

  /**
   * Runs a back-end command with its declared arguments, the reply text read by a hand-written
   * reader in place of the bridge's decoding and the declared type's check: for a reply the page
   * wants in another shape (the document client's view reader keeps unchanged tracks' objects).
   * A holding reader's call lists the view texts it holds, which the reply then leaves out for
   * the reader to put back.
   */
  commandReading<K extends CommandName>(command: K, args: Args[K], read: ReplyReader | HoldingReader): Promise<unknown> {
    if (typeof read === 'function') return this.transport.call('command', command, args, read);
    const pinned = read.pin();
    return this.transport.call('command', command, args, pinned.read, pinned.holds);
  }

  /**
   * Runs a back-end command and resolves with its reply and the text the reply came in. When the
   * text is the held reply's, the held reply comes back as it is, neither parsed nor checked
   * again, so that a caller keeping replies sees an unchanged one as the same object; otherwise
   * the reply is read against its declared type as command does.
   */
  commandText<K extends CommandName>(command: K, args: Args[K], held: TextReply<Reply[K]> | null = null): Promise<TextReply<Reply[K]>> {
    let text: string | null = null;
    const read: ReplyReader = (reply) => {
      if (typeof reply === 'string') text = reply;
      if (held !== null && reply === held.text) return { ok: true, value: held.value };
      return decodeReply(reply);
    };
    return this.transport.call('command', command, args, read).then((value) => {
      // A transport that hands over values, not texts (a test's command driver), is compared by the value's JSON text.
      const came = text ?? JSON.stringify({ ok: value });
      if (held !== null && came === held.text) return held;
      return { text: came, value: readReply(command, value) };
    });
  }

  /** Runs one of the shell's own operations. */
  op<K extends ShellOperation>(name: K, args: ShellOperations[K]['args']): Promise<ShellOperations[K]['result']> {
    return this.transport.call('shell', name, args) as Promise<ShellOperations[K]['result']>;
  }

  /**
   * Follows an event. With a target, only events sent to that window label with emit_to reach the
   * handler; without one, every event delivered to this window does.
   */
  listen<T = unknown>(event: string, handler: EventHandler<T>, target?: string): Promise<Unlisten> {
    const entry: Listener = { event, target: target ?? null, handler: handler as EventHandler };
    this.listeners.push(entry);
    return Promise.resolve(() => {
      this.listeners = this.listeners.filter((l) => l !== entry);
    });
  }

  /**
   * Follows an event the back end declares (src/generated/commands.ts), the handler given its
   * payload of the declared type. A payload of another type does not reach the handler: its
   * PayloadMismatch is reported as an uncaught error, as a failing handler's is. With a target, as
   * listen.
   */
  on<K extends EventName>(event: K, handler: (payload: EventPayload[K]) => void, target?: string): Promise<Unlisten> {
    return typedListen((name, take, to) => this.listen(name, (e) => take(e.payload), to))(event, handler, target);
  }

  /** Like listen, unlistening itself after the first delivery. */
  once<T = unknown>(event: string, handler: EventHandler<T>, target?: string): Promise<Unlisten> {
    let unlisten: Unlisten = () => {};
    let done = false;
    const promise = this.listen<T>(
      event,
      (e) => {
        if (done) return;
        done = true;
        unlisten();
        handler(e);
      },
      target,
    );
    return promise.then((u) => {
      unlisten = u;
      if (done) u();
      return u;
    });
  }

  /** Sends an event to every window, this one included. */
  emit(event: string, payload: unknown = null): Promise<void> {
    return this.op('event.emit', { event, payload }).then(() => undefined);
  }

  /** Sends an event to the window with the label. */
  emit_to(label: string, event: string, payload: unknown = null): Promise<void> {
    return this.op('event.emit_to', { target: label, event, payload }).then(() => undefined);
  }

  // Windows -------------------------------------------------------------------------------

  windowExists(label: string): Promise<boolean> {
    return this.op('window.exists', { label });
  }

  setTitle(title: string, label: string = this.label): Promise<null> {
    return this.op('window.set_title', { label, title });
  }

  destroy(label: string = this.label): Promise<null> {
    return this.op('window.destroy', { label });
  }

  close(label: string = this.label): Promise<null> {
    return this.op('window.close', { label });
  }

  setFocus(label: string = this.label): Promise<null> {
    return this.op('window.set_focus', { label });
  }

  show(label: string = this.label): Promise<null> {
    return this.op('window.show', { label });
  }

  setPosition(x: number, y: number, label: string = this.label): Promise<null> {
    return this.op('window.set_position', { label, x, y });
  }

  setSize(width: number, height: number, label: string = this.label): Promise<null> {
    return this.op('window.set_size', { label, width, height });
  }

  maximize(label: string = this.label): Promise<null> {
    return this.op('window.maximize', { label });
  }

  isMaximized(label: string = this.label): Promise<boolean> {
    return this.op('window.is_maximized', { label });
  }

  outerPosition(label: string = this.label): Promise<{ x: number; y: number }> {
    return this.op('window.outer_position', { label });
  }

  outerSize(label: string = this.label): Promise<{ width: number; height: number }> {
    return this.op('window.outer_size', { label });
  }

  /** Creates a window; resolves once it exists, rejects with the shell's reason otherwise. */
  createWindow(args: WindowCreateArgs): Promise<null> {
    return this.op('webview.create', args);
  }

  currentMonitor(label: string = this.label): Promise<Monitor | null> {
    return this.op('monitor.current', { label });
  }

  primaryMonitor(): Promise<Monitor | null> {
    return this.op('monitor.primary', {});
  }

  availableMonitors(): Promise<Monitor[]> {
    return this.op('monitor.all', {});
  }

  appVersion(): Promise<string> {
    return this.op('app.version', {});
  }

  /** Follows the end of any window (this one's own end is never delivered here). */
  onWindowDestroyed(handler: (label: string) => void): Promise<Unlisten> {
    return this.listen<{ label?: unknown }>('shell:window-destroyed', (e) => {
      const label = e.payload?.label;
      if (typeof label === 'string') handler(label);
    });
  }

  onMoved(handler: (position: { x: number; y: number }) => void): Promise<Unlisten> {
    return this.listen<{ x: number; y: number }>('shell:moved', (e) => handler(e.payload));
  }

  onResized(handler: (size: { width: number; height: number }) => void): Promise<Unlisten> {
    return this.listen<{ width: number; height: number }>('shell:resized', (e) => handler(e.payload));
  }

  onDragDrop(handler: (event: DragDropEvent) => void): Promise<Unlisten> {
    return this.listen<DragDropEvent>('shell:drag-drop', (e) => handler(e.payload));
  }

  /**
   * Follows requests to close this window. Every handler runs (a returned promise is awaited);
   * unless one of them prevented it, the window is then destroyed.
   */
  async onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): Promise<Unlisten> {
    if (this.closeHandlers.length === 0) {
      await this.op('window.intercept_close', { on: true });
      await this.listen('shell:close-requested', () => void this.runCloseHandlers());
    }
    this.closeHandlers.push(handler);
    return () => {
      this.closeHandlers = this.closeHandlers.filter((h) => h !== handler);
      if (this.closeHandlers.length === 0) {
        this.listeners = this.listeners.filter((l) => l.event !== 'shell:close-requested');
        this.op('window.intercept_close', { on: false }).catch(() => {});
      }
    };
  }

  private async runCloseHandlers(): Promise<void> {
    if (this.closing) return;
    this.closing = true;
    let prevented = false;
    const request: CloseRequest = {
      preventDefault: () => {
        prevented = true;
      },
      get defaultPrevented() {
        return prevented;
      },
    };
    try {
      for (const handler of [...this.closeHandlers]) {
        try {
          await handler(request);
        } catch {
          // A failing handler does not keep the window open.
        }
      }
      if (!prevented) await this.destroy().catch(() => null);
    } finally {
      this.closing = false;
    }
  }

  // Native dialogs ------------------------------------------------------------------------

  openDialog(args: OpenDialogArgs): Promise<string | string[] | null> {
    return this.op('dialog.open', args);
  }

  saveDialog(args: SaveDialogArgs): Promise<string | null> {
    return this.op('dialog.save', args);
  }

  /** The warning dialog with an OK and a cancel button; true only for OK. */
  async ask(message: string, options: { title?: string; okLabel?: string; cancelLabel?: string } = {}): Promise<boolean> {
    const answer = await this.op('dialog.message', {
      message,
      title: options.title ?? 'Tunvale',
      kind: 'warning',
      buttons: 'ok_cancel',
      okLabel: options.okLabel ?? 'Yes',
      cancelLabel: options.cancelLabel ?? 'No',
    });
    return answer === true;
  }

  /**
   * The warning dialog with three buttons; resolves with the label of the button chosen (the
   * cancel label when the dialog was closed otherwise).
   */
  async choose(
    message: string,
    options: { title?: string; yesLabel?: string; noLabel?: string; cancelLabel?: string } = {},
  ): Promise<string> {
    const cancelLabel = options.cancelLabel ?? 'Cancel';
    const answer = await this.op('dialog.message', {
      message,
      title: options.title ?? 'Tunvale',
      kind: 'warning',
      buttons: 'yes_no_cancel',
      okLabel: options.yesLabel ?? 'Yes',
      noLabel: options.noLabel ?? 'No',
      cancelLabel,
    });
    return typeof answer === 'string' ? answer : cancelLabel;
  }

  /** The message dialog with one button. */
  async tell(message: string, options: { title?: string; okLabel?: string; kind?: 'info' | 'warning' | 'error' } = {}): Promise<void> {
    await this.op('dialog.message', {
      message,
      title: options.title ?? 'Tunvale',
      kind: options.kind ?? 'info',
      buttons: 'ok',
      okLabel: options.okLabel ?? 'OK',
    });
  }

  /** Opens an outside web page in the system's browser (main window group only). */
  openLink(url: string): Promise<null> {
    return this.op('link.open', { url });
  }

  private receive(event: string, payload: unknown, target: string | null): void {
    for (const listener of [...this.listeners]) {
      if (listener.event !== event) continue;
      if (listener.target !== null && listener.target !== target) continue;
      if (!this.listeners.includes(listener)) continue;
      try {
        listener.handler({ event, payload });
      } catch (e) {
        // One handler's failure must not keep the event from the others; it is reported as an
        // uncaught error, as a DOM event listener's would be.
        queueMicrotask(() => {
          throw e;
        });
      }
    }
  }
}

let pageShell: Shell | null = null;

/** This page's shell, connected on first use. */
export function shell(): Shell {
  pageShell ??= new Shell(connectBridge());
  return pageShell;
}

/** Runs a declared back-end command through this page's shell, typed and checked as Shell.command. */
export function command<K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<Reply[K]> {
  return shell().command(name, ...args);
}

export function listen<T = unknown>(event: string, handler: EventHandler<T>, target?: string): Promise<Unlisten> {
  return shell().listen(event, handler, target);
}

export function once<T = unknown>(event: string, handler: EventHandler<T>, target?: string): Promise<Unlisten> {
  return shell().once(event, handler, target);
}

export function emit(event: string, payload: unknown = null): Promise<void> {
  return shell().emit(event, payload);
}

export function emit_to(label: string, event: string, payload: unknown = null): Promise<void> {
  return shell().emit_to(label, event, payload);
}

export { BridgeError };
