// The command clients a view is handed as one function rather than the whole shell: `Command`,
// the typed client's command (narrowed, where a view says so, to the commands it sends; the
// arguments always given; each reply read against its command's declared type), `commandByName`
// for panels that build a command's name as text, and `Sender` with `checked` for a view handed a
// function whose replies it reads against their declared types itself.

import { isCommandName, readReply, type Args, type ArgsOf, type CommandName, type Reply } from '../generated/commands';
import { command as pageCommand, type Shell } from './client';

/** The typed client's command narrowed to the commands a view sends, the arguments always given. */
export type Command<N extends CommandName = CommandName> = <K extends N>(name: K, args: Args[K]) => Promise<Reply[K]>;

/** A Command over a shell's typed client (this page's own when none is given). */
export function commandOf(shell?: Pick<Shell, 'command'>): Command {
  // Every command takes its arguments as one record; ArgsOf only lets a record that needs no
  // field be left out, so giving it always is what the typed client takes.
  return <K extends CommandName>(name: K, args: Args[K]) =>
    shell ? shell.command(name, ...([args] as ArgsOf<K>)) : pageCommand(name, ...([args] as ArgsOf<K>));
}

export type CommandByName = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

/** Runs a command named by text through the typed client; a name the schema does not declare is refused before it goes. */
export function commandByName(shell: Pick<Shell, 'command'>): CommandByName {
  // The panels build each command's arguments themselves; their types are checked when those
  // panels call the typed client directly, so here they go as given.
  const run = shell.command as (name: CommandName, args: Record<string, unknown>) => Promise<unknown>;
  return (name, args = {}) =>
    isCommandName(name) ? run.call(shell, name, args) : Promise.reject(new Error(`${name} is not a command of the back end.`));
}

/** Sends a command with its whole argument record ({} for a command that takes none). */
export type Sender<N extends CommandName = CommandName> = <K extends N>(name: K, args: Args[K]) => Promise<unknown>;

/** The sender with each reply read against its command's declared type. */
export function checked<N extends CommandName>(send: Sender<N>): Command<N> {
  return <K extends N>(name: K, args: Args[K]) => send(name, args).then((reply) => readReply(name, reply));
}
