import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { acceptChannelPayload, acceptCursorMessage, CHANNEL, follow, readOpenAnnouncement, send } from './channel';
import { FakeShell, settle } from './testing/fakeShell';

describe('channel receiver rules', () => {
  it.each<[string, unknown, { from: string; data: unknown } | null]>([
    ['a string payload', 'main', null],
    ['a number payload', 3, null],
    ['null', null, null],
    ['an array', [{ from: 'main', data: 1 }], null],
    ['no from', { data: 1 }, null],
    ['a from that is not text', { from: 7, data: 1 }, null],
    ['its own from', { from: 'mixer', data: 1 }, null],
    ['another window', { from: 'main', data: { x: 1 } }, { from: 'main', data: { x: 1 } }],
    ['no data', { from: 'main' }, { from: 'main', data: null }],
  ])('%s', (_name, payload, expected) => {
    expect(acceptChannelPayload(payload, 'mixer')).toEqual(expected);
  });

  it('never throws and accepts only objects from another window', () => {
    fc.assert(
      fc.property(fc.jsonValue(), fc.string(), (payload, own) => {
        const message = acceptChannelPayload(payload, own);
        if (message) {
          expect(typeof message.from).toBe('string');
          expect(message.from).not.toBe(own);
        }
      }),
    );
  });
});

describe('cursor messages', () => {
  const cursor = { track: 1, s: 12, g: 3 };
  it.each<[string, unknown, { playing: boolean; docId: number | null }, boolean]>([
    ['applied', { cursor, selection: null, docId: 1 }, { playing: false, docId: 1 }, true],
    ['ignored while playing', { cursor, selection: null, docId: 1 }, { playing: true, docId: 1 }, false],
    ['ignored without a cursor', { selection: null, docId: 1 }, { playing: false, docId: 1 }, false],
    ['ignored with a broken cursor', { cursor: { track: 'x', s: 1, g: 1 }, docId: null }, { playing: false, docId: null }, false],
    ['ignored for another document', { cursor, selection: null, docId: 2 }, { playing: false, docId: 1 }, false],
    ['applied with a null docId', { cursor, selection: null, docId: null }, { playing: false, docId: 1 }, true],
    ['applied when the receiver has no docId', { cursor, selection: null, docId: 2 }, { playing: false, docId: null }, true],
    ['ignored when data is text', 'cursor', { playing: false, docId: null }, false],
  ])('%s', (_name, data, receiver, applies) => {
    expect(acceptCursorMessage(data, receiver) !== null).toBe(applies);
  });

  it('keeps a selection with anchor and focus', () => {
    const m = acceptCursorMessage({ cursor, selection: { anchor: 1, focus: 2 }, docId: null }, { playing: false, docId: null });
    expect(m?.selection).toEqual({ anchor: 1, focus: 2 });
  });
});

describe('open announcements', () => {
  it.each<[unknown, boolean | null]>([
    [{ open: true }, true],
    [{ open: false }, false],
    [{ open: 'true' }, null],
    [null, null],
    [true, null],
  ])('%j', (data, expected) => {
    expect(readOpenAnnouncement(data)).toBe(expected);
  });
});

describe('send and follow between windows', () => {
  it('delivers to every other window and never to the sender', async () => {
    const fake = new FakeShell();
    const main = fake.openWindow('main');
    const score = fake.openWindow('arrangement');
    const mixer = fake.openWindow('mixer');
    const got: string[] = [];
    for (const [name, s] of [['main', main], ['arrangement', score], ['mixer', mixer]] as const) {
      await follow(s, CHANNEL.mixChanged, (_data, from) => got.push(`${name}<-${from}`));
    }
    send(score, CHANNEL.mixChanged);
    await settle();
    expect(got.sort()).toEqual(['main<-arrangement', 'mixer<-arrangement']);
    expect(fake.callsOf('event.emit')[0]!.args).toEqual({ event: 'tunvale-mix-changed', payload: { from: 'arrangement', data: null } });
  });

  it('ignores a failed send', async () => {
    const fake = new FakeShell();
    const s = fake.openWindow('stranger');
    expect(() => send(s, CHANNEL.exit)).not.toThrow();
    await settle();
  });
});
