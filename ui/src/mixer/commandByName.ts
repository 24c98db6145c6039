// A command runner by name for the devices panels and graphs, which take one with a name as text
// (their own `Invoke`): each call goes through the typed client, so that its reply is read against
// the command's declared type, and a name the schema does not declare is refused before it goes.

import { isCommandName, type CommandName } from '../generated/commands';
import type { Shell } from '../shell/client';

export type CommandByName = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

export function commandByName(shell: Pick<Shell, 'command'>): CommandByName {
  // The panels build each command's arguments themselves; their types are checked when those
  // panels call the typed client directly, so here they go as given.
  const run = shell.command as (name: CommandName, args: Record<string, unknown>) => Promise<unknown>;
  return (name, args = {}) => (isCommandName(name) ? run.call(shell, name, args) : Promise.reject(new Error(`${name} is not a command of the back end.`)));
}
