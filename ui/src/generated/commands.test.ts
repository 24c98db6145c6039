// The typed command client over the real schema, through a page's shell: replies of their
// declared type come through, others fail naming the command and the place; payloads of the
// back end's events likewise reach the typed listener only when they are of their declared type;
// and arguments that are not a command's declared record, event names the back end does not send
// and payloads used as another type do not compile (the typecheck holds those cases).

import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Shell } from '../shell/client';
import { FakeShell, settle } from '../shell/testing/fakeShell';
import { PayloadMismatch, ReplyMismatch } from '../wire/shapes';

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

/** Never run: each line's error is what the typecheck must find. */
export function wrongEvents(shell: Shell): void {
  // @ts-expect-error an event the back end does not send
  void shell.on('document-change', () => {});
  // @ts-expect-error a window event of the shell is no back-end event
  void shell.on('shell:moved', () => {});
  // @ts-expect-error the stamp is a text, not a number
  void shell.on('document-changed', (p) => { const stamp: number = p.stamp; void stamp; });
  // @ts-expect-error audio-status carries null
  void shell.on('audio-status', (p) => void p.ready);
  // @ts-expect-error a recorded slot is a committed or a refused recording, which has no fraction
  void shell.on('session-recorded', (p) => void p.fraction);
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

describe('the typed listener', () => {
  afterEach(() => vi.restoreAllMocks());

  it('hands each handler the payload of its event as the back end sent it, to the window targeted', async () => {
    const fake = new FakeShell();
    const main = fake.openWindow('main');
    const got: unknown[] = [];
    await main.on('document-changed', (p) => got.push(['doc', p.docId, p.stamp, p.shared]));
    await main.on('audio-status', (p) => got.push(['audio', p]));
    await main.on('open-file', (path) => got.push(['open', path]), 'main');
    fake.backEndEmit('document-changed', { docId: 2, stamp: '2:0:1', shared: false });
    fake.backEndEmit('audio-status', null);
    fake.backEndEmit('open-file', '/elsewhere.tnv', 'mixer');
    fake.backEndEmit('open-file', '/a.tnv', 'main');
    await settle();
    expect(got).toEqual([
      ['doc', 2, '2:0:1', false],
      ['audio', null],
      ['open', '/a.tnv'],
    ]);
  });

  it('keeps a payload of another type from the handler and reports the mismatch, naming the event and the place', async () => {
    // What the shell throws to the page's uncaught errors, caught here.
    const thrown: unknown[] = [];
    vi.spyOn(globalThis, 'queueMicrotask').mockImplementation((run) => {
      void Promise.resolve().then(() => {
        try {
          run();
        } catch (e) {
          thrown.push(e);
        }
      });
    });
    const fake = new FakeShell();
    const main = fake.openWindow('main');
    const got: unknown[] = [];
    await main.on('session-recorded', (p) => got.push(p));
    fake.backEndEmit('session-recorded', { track: 'a-1', row: 'two', cut: false });
    fake.backEndEmit('session-recorded', { track: 'a-1', row: 2, error: 'No room.' });
    await settle();
    expect(got).toEqual([{ track: 'a-1', row: 2, error: 'No room.' }]);
    expect(thrown).toHaveLength(1);
    expect(thrown[0]).toBeInstanceOf(PayloadMismatch);
    expect((thrown[0] as Error).message).toBe(
      'The payload of the event session-recorded does not match its declared type: payload should be a SessionRecordOutcome (any of "recorded", "refused"), not an object.',
    );
  });
});
