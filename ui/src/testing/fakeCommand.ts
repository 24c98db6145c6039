// A stand-in for the document client's `command` in a view's test: the reply a test gives is
// checked against the command's declaration as the client checks a real one (the document view
// in it left to the view reader), so a test cannot hand a view a reply the back end never sends.

import type { Operation } from '../document/client';
import { readAroundView, type CommandName, type Reply } from '../generated/commands';

/** The client's command over `answer`, which gives (or resolves with) the reply of each operation. */
export function fakeCommand(answer: (operation: Operation) => unknown): <K extends CommandName>(operation: Operation<K>) => Promise<Reply[K]> {
  return async <K extends CommandName>(operation: Operation<K>) => readAroundView(operation.name as K, await answer(operation as Operation));
}
