import { describe, expect, it } from 'vitest';
import { BridgeError, createTransport, decodeReply } from '../wire/bridge';
import { errorText, Shell } from './client';
import { FakeShell, Refusal, settle } from './testing/fakeShell';

describe('errorText', () => {
  it.each<[string, unknown, string]>([
    ['a back-end sentence as it stands', 'Command no_such_command not found', 'Command no_such_command not found'],
    ['a front-end failure', new Error('Document unavailable'), 'Error: Document unavailable'],
    ['a bridge failure', new BridgeError('The desktop shell is not available.'), 'Error: The desktop shell is not available.'],
    ['an error value with a message', { kind: 'http', message: 'The Hub is busy.' }, 'The Hub is busy.'],
    ['an error value without one', { kind: 'offline' }, '{"kind":"offline"}'],
    ['a number', 5, '5'],
  ])('%s', (_name, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});

describe('command', () => {
  it('resolves with the reply and rejects with the sentence of an unknown command', async () => {
    const fake = new FakeShell().command('startup_path', () => null);
    const main = fake.openWindow('main');
    await expect(main.command('startup_path')).resolves.toBeNull();
    // @ts-expect-error: a name the schema does not declare does not compile
    await expect(main.command('no_such_command')).rejects.toBe('Command no_such_command not found');
    expect(fake.calls.filter((c) => c.kind === 'command').map((c) => [c.name, c.args])).toEqual([
      ['startup_path', {}],
      ['no_such_command', {}],
    ]);
  });

  it('passes the refusal value through untouched', async () => {
    const fake = new FakeShell().command('hub_status', () => {
      throw new Refusal({ kind: 'auth', status: 401 });
    });
    await expect(fake.openWindow('main').command('hub_status')).rejects.toEqual({ kind: 'auth', status: 401 });
  });
});

describe('commandText', () => {
  it('gives the reply with its text, the held reply itself for the same text, and a new one for another', async () => {
    let name = 'Lead';
    const fake = new FakeShell().command('armed_tracks', () => [name]);
    const main = fake.openWindow('main');
    const first = await main.commandText('armed_tracks', {});
    expect(first).toEqual({ text: '{"ok":["Lead"]}', value: ['Lead'] });
    await expect(main.commandText('armed_tracks', {}, first)).resolves.toBe(first);
    name = 'Clean';
    const second = await main.commandText('armed_tracks', {}, first);
    expect(second).toEqual({ text: '{"ok":["Clean"]}', value: ['Clean'] });
  });

  it('checks a reply of new text against its declared type and passes a refusal through', async () => {
    let reply: unknown = 7;
    const fake = new FakeShell().command('armed_tracks', () => {
      if (reply === 'refuse') throw new Refusal('No rigs here.');
      return reply;
    });
    const main = fake.openWindow('main');
    await expect(main.commandText('armed_tracks', {})).rejects.toThrow('The reply of armed_tracks does not match its declared type');
    reply = 'refuse';
    await expect(main.commandText('armed_tracks', {}, { text: '{"ok":[]}', value: [] })).rejects.toBe('No rigs here.');
  });
});

describe('events', () => {
  it('emit reaches every window, the sender included; emit_to reaches one', async () => {
    const fake = new FakeShell();
    const main = fake.openWindow('main');
    const mixer = fake.openWindow('mixer');
    const got: string[] = [];
    await main.listen('ping', (e) => got.push(`main:${JSON.stringify(e.payload)}`));
    await mixer.listen('ping', (e) => got.push(`mixer:${JSON.stringify(e.payload)}`));
    await main.emit('ping', { n: 1 });
    await main.emit_to('mixer', 'ping', 2);
    await settle();
    expect(got.sort()).toEqual(['main:{"n":1}', 'mixer:2', 'mixer:{"n":1}']);
  });

  it('a listener with a target hears only events sent to that window', async () => {
    const fake = new FakeShell();
    const main = fake.openWindow('main');
    const got: unknown[] = [];
    await main.listen('ping', (e) => got.push(e.payload), 'main');
    fake.backEndEmit('ping', 'to all');
    fake.backEndEmit('ping', 'to main', 'main');
    await settle();
    expect(got).toEqual(['to main']);
  });

  it('once hears one event; unlisten stops delivery', async () => {
    const fake = new FakeShell();
    const main = fake.openWindow('main');
    const once: unknown[] = [];
    const all: unknown[] = [];
    await main.once('e', (ev) => once.push(ev.payload));
    const unlisten = await main.listen('e', (ev) => all.push(ev.payload));
    fake.backEndEmit('e', 1);
    fake.backEndEmit('e', 2);
    await settle();
    unlisten();
    fake.backEndEmit('e', 3);
    await settle();
    expect([once, all]).toEqual([[1], [1, 2]]);
  });

  it('a prevented close keeps the window; otherwise it is destroyed after the handlers', async () => {
    const fake = new FakeShell();
    const main = fake.openWindow('main');
    let prevent = true;
    const order: string[] = [];
    const unlisten = await main.onCloseRequested(async (request) => {
      order.push('handler');
      if (prevent) request.preventDefault();
    });
    fake.requestClose('main');
    await settle();
    expect(fake.has('main')).toBe(true);
    prevent = false;
    fake.requestClose('main');
    await settle();
    expect(order).toEqual(['handler', 'handler']);
    expect(fake.has('main')).toBe(false);
    unlisten();
  });

  it('without close handlers the shell closes the window itself', async () => {
    const fake = new FakeShell();
    const main = fake.openWindow('main');
    const unlisten = await main.onCloseRequested(() => {});
    unlisten();
    await settle();
    expect(fake.windowState('main')?.interceptClose).toBe(false);
    fake.requestClose('main');
    expect(fake.has('main')).toBe(false);
  });
});

describe('access by window', () => {
  it.each([
    ['main', 'webview.create', true],
    ['arrangement', 'webview.create', false],
    ['main', 'window.set_position', false],
    ['mixer', 'window.set_position', true],
    ['mixer', 'window.set_focus', false],
    ['plugin-browser', 'window.close', true],
  ] as const)('%s calling %s', async (label, op, allowed) => {
    const fake = new FakeShell();
    const s = fake.openWindow(label);
    const args = op === 'webview.create'
      ? { label: 'x', url: 'index.html', title: 'x', width: 1, height: 1, minWidth: 1, minHeight: 1, visible: true, dragDrop: false }
      : { label, x: 1, y: 1 };
    const result = await s.op(op, args as never).then(() => true, () => false);
    expect(result).toBe(allowed);
  });
});

describe('commandReading', () => {
  it('lists what a holding reader holds in the request and reads the reply with the reader it pinned', async () => {
    const posted: unknown[] = [];
    const shell = new Shell(createTransport({ post: async (text) => (posted.push(JSON.parse(text)), '{"ok":7}') }, { version: 1, label: 'main', token: 't' }));
    const read: string[] = [];
    const holding = {
      pin: () => ({ holds: [4, 9], read: (reply: unknown) => (read.push(String(reply)), decodeReply(reply)) }),
    };
    await expect(shell.commandReading('current_document', {}, holding)).resolves.toBe(7);
    expect(read).toEqual(['{"ok":7}']);
    // A plain reader's call lists nothing.
    await expect(shell.commandReading('current_document', {}, decodeReply)).resolves.toBe(7);
    expect(posted).toEqual([
      { v: 1, token: 't', kind: 'command', name: 'current_document', args: {}, holds: [4, 9] },
      { v: 1, token: 't', kind: 'command', name: 'current_document', args: {} },
    ]);
  });
});
