// A command client for tests whose fakes answer by name. For tests only.

import { readReply, type Args, type CommandName } from '../generated/commands';
import type { Command } from '../shell/commands';

/**
 * A command client over a fake that answers by name, each answer read against the command's
 * declared reply type as the page's client reads it: a partial answer fails here as it would there.
 */
export function checkedCommands(answer: (name: string, args: Record<string, unknown>) => Promise<unknown>): Command {
  return <K extends CommandName>(name: K, args: Args[K]) => answer(name, args as Record<string, unknown>).then((reply) => readReply(name, reply));
}
