// Command clients for views that take one as a function: by name as text (the devices panels' and
// graphs' own `Invoke`), and typed with the arguments always given (what the studio hands to live
// sharing and the set-up wizard to the buffer search, as a function of its own). Both go through
// the typed client, so that each reply is read against its command's declared type.

import { isCommandName, type Args, type ArgsOf, type CommandName, type Reply } from '../generated/commands';
import { command as pageCommand, type Shell } from '../shell/client';

export type CommandByName = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

/** Runs a command named by text through the typed client; a name the schema does not declare is refused before it goes. */
export function commandByName(shell: Pick<Shell, 'command'>): CommandByName {
  // The panels build each command's arguments themselves; their types are checked when those
  // panels call the typed client directly, so here they go as given.
  const run = shell.command as (name: CommandName, args: Record<string, unknown>) => Promise<unknown>;
  return (name, args = {}) => (isCommandName(name) ? run.call(shell, name, args) : Promise.reject(new Error(`${name} is not a command of the back end.`)));
}

/** The typed client with the arguments always given. */
export type Command = <K extends CommandName>(name: K, args: Args[K]) => Promise<Reply[K]>;

/** A Command over a shell's typed client (this page's own when none is given). */
export function commandOf(shell?: Pick<Shell, 'command'>): Command {
  // Every command takes its arguments as one record; ArgsOf only lets a record that needs no
  // field be left out, so giving it always is what the typed client takes.
  return <K extends CommandName>(name: K, args: Args[K]) => (shell ? shell.command(name, ...([args] as ArgsOf<K>)) : pageCommand(name, ...([args] as ArgsOf<K>)));
}
