// The front end's commands run against the real command bodies: a transport that speaks to
// tools/command-driver (JSON lines {"cmd", "args"} in; {"ok"}, {"error"} and {"event", "payload"}
// lines out) instead of a window's shell. Native dialogs answer from a queue the test fills.
// For tests only.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { BridgeError, type EventReceiver, type Transport } from '../wire/bridge';
import { Shell } from '../shell/client';
import { isCommandName, readReply } from '../generated/commands';
import { findBuiltTool } from './builtTools';

export { REPO_ROOT } from './builtTools';

/** The driver program: tools/command-driver as TUNVALE_COMMAND_DRIVER names it or as built; null when there is none. */
export function findCommandDriver(): string | null {
  return findBuiltTool('command-driver', 'TUNVALE_COMMAND_DRIVER');
}

interface Pending {
  name: string;
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

/** A transport over a running command driver, with its own scratch HOME. */
export class DriverTransport implements Transport {
  readonly label = 'main';
  /** Answers for the native dialogs (open, save, message), taken in order. */
  readonly dialogAnswers: unknown[] = [];
  /** Every command sent, in order. */
  readonly sent: Array<{ name: string; args: unknown }> = [];
  readonly home: string;
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly pending: Pending[] = [];
  private receiver: EventReceiver | null = null;
  private exited: Promise<number | null>;
  private stderr = '';

  constructor(driver: string) {
    this.home = mkdtempSync(path.join(tmpdir(), 'tunvale-contract-'));
    const env = {
      ...process.env,
      HOME: this.home,
      XDG_DATA_HOME: path.join(this.home, 'data'),
      XDG_STATE_HOME: path.join(this.home, 'state'),
      XDG_CACHE_HOME: path.join(this.home, 'cache'),
      XDG_CONFIG_HOME: path.join(this.home, 'config'),
      XDG_RUNTIME_DIR: path.join(this.home, 'runtime'),
    };
    this.child = spawn(driver, [], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stderr.on('data', (chunk: Buffer) => {
      this.stderr += chunk.toString();
    });
    this.exited = new Promise((resolve) => this.child.on('close', (code) => resolve(code)));
    this.exited.then(() => {
      for (const p of this.pending.splice(0)) p.reject(new BridgeError(`The command driver ended before answering ${p.name}. ${this.stderr}`));
    });
    createInterface({ input: this.child.stdout }).on('line', (line) => this.take(line));
  }

  setReceiver(receiver: EventReceiver): void {
    this.receiver = receiver;
  }

  deliver(): void {}

  call(kind: 'command' | 'shell', name: string, args: unknown): Promise<unknown> {
    if (kind === 'shell') return this.shellOperation(name, args as Record<string, unknown>);
    return new Promise((resolve, reject) => {
      this.pending.push({ name, resolve, reject });
      this.sent.push({ name, args });
      this.child.stdin.write(`${JSON.stringify({ cmd: name, args: args ?? {} })}\n`);
    });
  }

  /** The commands sent so far with that name. */
  sentOf(name: string): unknown[] {
    return this.sent.filter((s) => s.name === name).map((s) => s.args);
  }

  /** Ends the driver and removes its scratch folder. */
  async close(): Promise<void> {
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill(), 10_000);
    await this.exited;
    clearTimeout(timer);
    rmSync(this.home, { recursive: true, force: true });
  }

  private take(line: string): void {
    let value: Record<string, unknown>;
    try {
      value = JSON.parse(line) as Record<string, unknown>;
    } catch {
      return;
    }
    if (typeof value.event === 'string') {
      this.receiver?.(value.event, value.payload ?? null, null);
      return;
    }
    const waiting = this.pending.shift();
    if (!waiting) return;
    if (!('ok' in value)) {
      waiting.reject(value.error);
      return;
    }
    // Every reply of a command the schema declares is checked against its declared type here,
    // whichever reader the page then reads it with; a mismatch fails the call with the place.
    try {
      waiting.resolve(isCommandName(waiting.name) ? readReply(waiting.name, value.ok) : value.ok);
    } catch (e) {
      waiting.reject(e);
    }
  }

  private async shellOperation(name: string, args: Record<string, unknown>): Promise<unknown> {
    switch (name) {
      case 'event.emit':
        queueMicrotask(() => this.receiver?.(String(args.event), args.payload ?? null, null));
        return null;
      case 'dialog.open':
      case 'dialog.save':
      case 'dialog.message':
        if (this.dialogAnswers.length === 0) throw 'No dialog answer is queued.';
        return this.dialogAnswers.shift();
      default:
        throw new BridgeError(`The command driver has no shell operation ${name}.`);
    }
  }
}

/** A page shell whose commands run in the command driver. */
export function driverShell(driver: string): { shell: Shell; transport: DriverTransport } {
  const transport = new DriverTransport(driver);
  return { shell: new Shell(transport), transport };
}

/** True for the answer to a command the program does not have (yet). */
export function isNotFound(reason: unknown, name: string): boolean {
  return reason === `Command ${name} not found`;
}
