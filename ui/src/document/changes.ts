// The change runner that serialises every change from the studio pane's faces through the
// document client: one busy count each and the status read after a reply that is not a view.
// Nothing else is read: the window's store reads the project's parts after the stamp moved.

import type { DocumentClient } from './client';
import { isDocumentView } from './types';
import { errorText } from '../shell/client';

export const DOCUMENT_UNAVAILABLE = 'Document unavailable';

export interface ChangeContext {
  client: Pick<DocumentClient, 'document' | 'changingDocument' | 'command' | 'refreshStatus'>;
  showError(text: string): void;
  busyChanged?(count: number): void;
}

/** Every change of the pane's faces goes through here, one busy count each. */
export class ChangeRunner {
  busy = 0;

  constructor(private readonly ctx: ChangeContext) {}

  async run(operation: (client: ChangeContext['client']) => Promise<unknown>): Promise<boolean> {
    const { client } = this.ctx;
    if (!client.document || client.changingDocument) return false;
    this.busy++;
    this.ctx.busyChanged?.(this.busy);
    try {
      const reply = await operation(client);
      if (!isDocumentView(reply)) {
        await client.refreshStatus().catch(() => {});
        if (!client.document) throw new Error(DOCUMENT_UNAVAILABLE);
      }
      return true;
    } catch (failure) {
      this.ctx.showError(failure instanceof Error && failure.message === DOCUMENT_UNAVAILABLE ? DOCUMENT_UNAVAILABLE : errorText(failure));
      return false;
    } finally {
      this.busy--;
      this.ctx.busyChanged?.(this.busy);
    }
  }
}
