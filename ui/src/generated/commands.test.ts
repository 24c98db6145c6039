// The typed command client over the real schema, through a page's shell: replies of their
// declared type come through, others fail naming the command and the place; and arguments that
// are not a command's declared record do not compile (the typecheck holds those cases).

import { describe, expect, it } from 'vitest';
import type { Shell } from '../shell/client';
import { FakeShell } from '../shell/testing/fakeShell';
import { ReplyMismatch } from '../shell/shapes';

/** Never run: each line's error is what the typecheck must find. */
export function wrongArguments(shell: Shell): void {
  // @ts-expect-error a command the back end does not have
  void shell.command('paste_everywhere', {});
  // @ts-expect-error a track is a number, not a text
  void shell.command('paste', { track: '1', at: 0 });
  // @ts-expect-error the position is required
  void shell.command('paste', { track: 1 });
  // @ts-expect-error a command with required arguments cannot be called without them
  void shell.command('paste');
  // @ts-expect-error merge is true or false
  void shell.command('edit', { edits: [], merge: 'yes' });
}

function page(reply: unknown): Shell {
  return new FakeShell().command('startup_path', () => reply).openWindow('main');
}

describe('the typed client', () => {
  it.each<[unknown]>([['/songs/a.tnv'], [null]])('resolves with a reply of the declared type: %j', async (reply) => {
    await expect(page(reply).command('startup_path')).resolves.toBe(reply);
  });

  it.each<[unknown, string]>([
    [5, 'reply should be a text or null, not 5'],
    [{ path: '/a' }, 'reply should be a text or null, not an object'],
  ])('rejects %j with the command and the place named', async (reply, message) => {
    const failure = await page(reply).command('startup_path').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ReplyMismatch);
    expect((failure as Error).message).toBe(`The reply of startup_path does not match its declared type: ${message}.`);
  });
});
