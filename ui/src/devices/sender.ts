// The command sender a view is handed by a view of another folder: typed by the command's name
// and arguments, its reply read here against the declared type. The callers outside these
// folders still hand the shell's untyped invoke, whose reply is unchecked, so the view reads every
// reply itself; a caller that hands the typed client's command is read twice, to the same result.

import { readReply, type Args, type CommandName, type Reply } from '../generated/commands';

/** Sends a command with its whole argument record ({} for a command that takes none). */
export type Sender<N extends CommandName = CommandName> = <K extends N>(name: K, args: Args[K]) => Promise<unknown>;

export type Checked<N extends CommandName = CommandName> = <K extends N>(name: K, args: Args[K]) => Promise<Reply[K]>;

/** The sender with each reply read against its command's declared type. */
export function checked<N extends CommandName>(send: Sender<N>): Checked<N> {
  return <K extends N>(name: K, args: Args[K]) => send(name, args).then((reply) => readReply(name, reply));
}
