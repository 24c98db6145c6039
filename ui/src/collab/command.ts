// The command client the live sharing runs its commands through: typed by name, arguments and
// reply like the shell's `command`, with the arguments always given (the studio hands in its own
// function of this form).

import type { Args, ArgsOf, CommandName, Reply } from '../generated/commands';
import { command as pageCommand, type Shell } from '../shell/client';

export type Command = <K extends CommandName>(name: K, args: Args[K]) => Promise<Reply[K]>;

/** A Command over a shell's typed client (this page's own when none is given). */
export function commandOf(shell?: Pick<Shell, 'command'>): Command {
  // Every command takes its arguments as one record; ArgsOf only lets a record that needs no
  // field be left out, so giving it always is what the typed client takes.
  return <K extends CommandName>(name: K, args: Args[K]) =>
    (shell ? shell.command(name, ...([args] as ArgsOf<K>)) : pageCommand(name, ...([args] as ArgsOf<K>)));
}
