// A writer over a fake shell, for tests whose fake answers the writes itself: every command, a
// document or a project write too, goes straight to the shell.

import type { ArgsOf, CommandName } from '../generated/commands';
import type { Operation } from '../document/client';
import { writerOf, type Writer } from '../document/store';
import type { Shell } from '../shell/client';

export function shellWriter(shell: Pick<Shell, 'command'>): Writer {
  const send = <K extends CommandName>(op: Operation<K>) => shell.command(op.name as K, ...((op.args === undefined ? [] : [op.args]) as ArgsOf<K>));
  return writerOf({ command: send, run: async (op) => void (await send(op)) }, shell);
}
