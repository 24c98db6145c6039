// The commands a view is handed, as one function each: `Command`, the typed client's command
// narrowed to the commands a view sends (its replies read against their declared types), and
// `Sender`, what a view takes from a view of another folder that still hands the shell's untyped
// invoke: typed by the command's name and arguments, the reply read by the view itself with
// `checked` (a caller that hands the typed client's command has its reply read twice, to the same
// result).

import { readReply, type Args, type CommandName, type Reply } from '../generated/commands';
import type { Shell } from '../shell/client';

/** Sends a command with its whole argument record ({} for a command that takes none). */
export type Sender<N extends CommandName = CommandName> = <K extends N>(name: K, args: Args[K]) => Promise<unknown>;

/** The typed client's command narrowed to the commands a view sends, the arguments always given. */
export type Command<N extends CommandName = CommandName> = <K extends N>(name: K, args: Args[K]) => Promise<Reply[K]>;

/** The sender with each reply read against its command's declared type. */
export function checked<N extends CommandName>(send: Sender<N>): Command<N> {
  return <K extends N>(name: K, args: Args[K]) => send(name, args).then((reply) => readReply(name, reply));
}

/** The shell's typed command as a view's Command (one function, the arguments always given). */
export function commandOf(shell: Pick<Shell, 'command'>): Command {
  return <K extends CommandName>(name: K, args: Args[K]) => shell.command(name, args);
}
