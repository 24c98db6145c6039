// What the clip tools and the chord review take of the document client: whether a document is
// open and unchanging, and its command queue.

import type { Operation } from '../document/client';
import type { CommandName, Reply } from '../generated/commands';

export interface ToolsClient {
  readonly document: unknown;
  readonly changingDocument: boolean;
  command<K extends CommandName>(operation: Operation<K>): Promise<Reply[K]>;
}
