// The wire between a page and the desktop shell (GTK 3 + WebKitGTK 4.1).
//
// The start-up object, the calls, the events, the shell's operations and the automation mode are
// written once, in apps/desktop/src/shell/PROTOCOL.md; this module is the page's side of them.

/** The shell's own operations a page may call, with their arguments and results. */
export interface ShellOperations {
  'app.version': { args: Record<string, never>; result: string };
  'event.emit': { args: { event: string; payload: unknown }; result: null };
  'event.emit_to': { args: { target: string; event: string; payload: unknown }; result: null };
  'window.exists': { args: { label: string }; result: boolean };
  'window.set_title': { args: { label: string; title: string }; result: null };
  'window.destroy': { args: { label: string }; result: null };
  'window.close': { args: { label: string }; result: null };
  'window.set_focus': { args: { label: string }; result: null };
  'window.show': { args: { label: string }; result: null };
  'window.set_position': { args: { label: string; x: number; y: number }; result: null };
  'window.set_size': { args: { label: string; width: number; height: number }; result: null };
  'window.maximize': { args: { label: string }; result: null };
  'window.is_maximized': { args: { label: string }; result: boolean };
  'window.outer_position': { args: { label: string }; result: { x: number; y: number } };
  'window.outer_size': { args: { label: string }; result: { width: number; height: number } };
  'window.intercept_close': { args: { on: boolean }; result: null };
  'webview.create': { args: WindowCreateArgs; result: null };
  'monitor.current': { args: { label: string }; result: Monitor | null };
  'monitor.primary': { args: Record<string, never>; result: Monitor | null };
  'monitor.all': { args: Record<string, never>; result: Monitor[] };
  'dialog.open': { args: OpenDialogArgs; result: string | string[] | null };
  'dialog.save': { args: SaveDialogArgs; result: string | null };
  'dialog.message': { args: MessageDialogArgs; result: boolean | string };
  'link.open': { args: { url: string }; result: null };
}

export type ShellOperation = keyof ShellOperations;

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A monitor as the shell reports it; the work area leaves out panels and docks. */
export interface Monitor extends Rect {
  name: string | null;
  workArea: Rect | null;
}

/** webview.create: the reply comes once the window exists (ok) or could not be made (err). */
export interface WindowCreateArgs {
  label: string;
  url: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
  visible: boolean;
  dragDrop: boolean;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogArgs {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string | null;
}

export interface SaveDialogArgs {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string | null;
}

export interface MessageDialogArgs {
  title?: string;
  message: string;
  kind: 'info' | 'warning' | 'error';
  /**
   * "ok": one button; "ok_cancel": OK and Cancel, the reply is true for OK only;
   * "yes_no_cancel": three buttons, the reply is the label of the one chosen (the cancel label
   * when the dialog is closed otherwise).
   */
  buttons: 'ok' | 'ok_cancel' | 'yes_no_cancel';
  okLabel?: string;
  noLabel?: string;
  cancelLabel?: string;
}

/** What the shell injected for this page. */
export interface BridgeInit {
  version: number;
  label: string;
  token: string;
  automation?: boolean;
}

/** The far end of the message handler: takes a request text, resolves with the reply text. */
export interface BridgeEndpoint {
  post(text: string): Promise<unknown>;
}

export type EventReceiver = (event: string, payload: unknown, target: string | null) => void;

/**
 * Reads a reply text into its result or refusal (decodeReply, unless a caller that knows its
 * replies reads them faster; the value must be what decodeReply gives).
 */
export type ReplyReader = (reply: unknown) => DecodedReply;

/**
 * A reader that keeps what it read of the document views before: its call lists the keys of the
 * view texts it holds, the shell leaves those out of the reply (PROTOCOL.md, "Held texts"), and
 * the reader that pinned them puts back what it read from them, so that the value is the one the
 * whole reply gives.
 */
export interface HoldingReader {
  /** The keys held now and the reader of the reply to a call that lists them. */
  pin(): { holds: readonly number[]; read: ReplyReader };
}

/** One page's end of the wire. */
export interface Transport {
  readonly label: string;
  /** With `holds`, the call lists those view texts as held (the reader must put them back). */
  call(kind: 'command' | 'shell', name: string, args: unknown, read?: ReplyReader, holds?: readonly number[]): Promise<unknown>;
  /** Sets the one function events are handed to. */
  setReceiver(receiver: EventReceiver): void;
  /** What the shell's evaluated dispatch call reaches. */
  deliver(event: unknown, payloadText: unknown, target: unknown): void;
}

/** The rejection value of a call whose failure arose in the page, not in the back end. */
export class BridgeError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'BridgeError';
  }
}

/** Encodes a call as the request text, listing the view texts held when there are any. */
export function encodeRequest(token: string, kind: 'command' | 'shell', name: string, args: unknown, holds: readonly number[] = []): string {
  if (holds.length === 0) return JSON.stringify({ v: 1, token, kind, name, args: args ?? {} });
  return JSON.stringify({ v: 1, token, kind, name, args: args ?? {}, holds });
}

export type DecodedReply = { ok: true; value: unknown } | { ok: false; reason: unknown };

/** Reads a reply text; anything that is not one of the two reply forms is a BridgeError. */
export function decodeReply(reply: unknown): DecodedReply {
  if (typeof reply !== 'string') throw new BridgeError('The shell gave a reply that is not text.');
  let value: unknown;
  try {
    value = JSON.parse(reply);
  } catch {
    throw new BridgeError('The shell gave a reply that is not JSON.');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new BridgeError('The shell gave a reply that is not an object.');
  }
  const record = value as Record<string, unknown>;
  const hasOk = Object.prototype.hasOwnProperty.call(record, 'ok');
  const hasErr = Object.prototype.hasOwnProperty.call(record, 'err');
  if (hasOk === hasErr) throw new BridgeError('The shell gave a reply without a result or a refusal.');
  return hasOk ? { ok: true, value: record.ok } : { ok: false, reason: record.err };
}

/** Builds a transport on an endpoint; used for the real handler and for the test shell alike. */
export function createTransport(endpoint: BridgeEndpoint, init: BridgeInit): Transport {
  let receiver: EventReceiver | null = null;
  return {
    label: init.label,
    async call(kind, name, args, read = decodeReply, holds = []) {
      let replyText: unknown;
      try {
        replyText = await endpoint.post(encodeRequest(init.token, kind, name, args, holds));
      } catch (e) {
        throw new BridgeError(e instanceof Error ? e.message : String(e));
      }
      const reply = read(replyText);
      if (reply.ok) return reply.value;
      throw reply.reason;
    },
    setReceiver(next) {
      receiver = next;
    },
    deliver(event, payloadText, target) {
      if (typeof event !== 'string' || typeof payloadText !== 'string') return;
      let payload: unknown;
      try {
        payload = JSON.parse(payloadText);
      } catch {
        return;
      }
      receiver?.(event, payload, typeof target === 'string' ? target : null);
    },
  };
}

/** A transport for a page that no shell serves: every call fails, no event comes. */
export function createDetachedTransport(): Transport {
  return {
    label: 'main',
    call() {
      return Promise.reject(new BridgeError('The desktop shell is not available.'));
    },
    setReceiver() {},
    deliver() {},
  };
}

interface ShellWindow {
  __tunvaleShell?: unknown;
  __tunvaleDispatch?: (event: unknown, payloadText: unknown, target: unknown) => void;
  webkit?: { messageHandlers?: Record<string, { postMessage(text: string): Promise<unknown> } | undefined> };
}

function readInit(value: unknown): BridgeInit | null {
  if (value === null || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  if (typeof v.label !== 'string' || typeof v.token !== 'string' || v.version !== 1) return null;
  return { version: 1, label: v.label, token: v.token, automation: v.automation === true };
}

/**
 * Connects this page to the shell that serves it: reads and removes the injected start-up object
 * and installs the dispatch function. Without a shell the page gets a detached transport.
 */
export function connectBridge(win: Window = window): Transport {
  const w = win as unknown as ShellWindow;
  const init = readInit(w.__tunvaleShell);
  try {
    delete w.__tunvaleShell;
  } catch {
    // A shell that made the property fixed leaves it in place; nothing depends on its removal.
  }
  const handler = w.webkit?.messageHandlers?.tunvale;
  if (!init || !handler) return createDetachedTransport();
  const transport = createTransport({ post: (text) => handler.postMessage(text) }, init);
  // In the automation mode the page also keeps every event it was handed, for the driving script.
  const received: { event: string; payload: unknown; target: string | null }[] = [];
  const record = (event: unknown, payloadText: unknown, target: unknown) => {
    if (!init.automation || typeof event !== 'string' || typeof payloadText !== 'string') return;
    try {
      received.push({ event, payload: JSON.parse(payloadText), target: typeof target === 'string' ? target : null });
    } catch {
      // a payload that is not JSON is not delivered either
    }
  };
  Object.defineProperty(win, '__tunvaleDispatch', {
    value: (event: unknown, payloadText: unknown, target: unknown) => {
      record(event, payloadText, target);
      transport.deliver(event, payloadText, target);
    },
    configurable: false,
    writable: false,
    enumerable: false,
  });
  if (init.automation) {
    Object.defineProperty(win, '__tunvaleAutomation', {
      value: Object.freeze({
        call: (kind: 'command' | 'shell', name: string, args: unknown) =>
          transport.call(kind, name, args).then(
            (value) => ({ ok: true, value }),
            (reason: unknown) => ({ ok: false, reason: reason instanceof Error ? `Error: ${reason.message}` : reason }),
          ),
        received: () => received.map((e) => ({ ...e })),
      }),
      configurable: false,
      writable: false,
      enumerable: false,
    });
  }
  return transport;
}
