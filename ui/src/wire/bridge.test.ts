import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { BridgeError, connectBridge, createTransport, decodeReply, encodeRequest } from './bridge';

describe('replies', () => {
  it.each<[string, unknown, unknown]>([
    ['a result', '{"ok":{"a":1}}', { ok: true, value: { a: 1 } }],
    ['no result', '{"ok":null}', { ok: true, value: null }],
    ['a refusal sentence', '{"err":"Command x not found"}', { ok: false, reason: 'Command x not found' }],
    ['a refusal value', '{"err":{"kind":"http","status":500}}', { ok: false, reason: { kind: 'http', status: 500 } }],
  ])('%s', (_name, text, expected) => {
    expect(decodeReply(text)).toEqual(expected);
  });

  it.each<[string, unknown]>([
    ['not text', { ok: 1 }],
    ['not JSON', '{ok:1}'],
    ['an array', '[1]'],
    ['null', 'null'],
    ['neither key', '{"value":1}'],
    ['both keys', '{"ok":1,"err":"x"}'],
  ])('%s is a bridge failure', (_name, text) => {
    expect(() => decodeReply(text)).toThrow(BridgeError);
  });

  it('any text either decodes or fails as a bridge failure', () => {
    fc.assert(
      fc.property(fc.oneof(fc.string(), fc.jsonValue().map((v) => JSON.stringify(v))), (text) => {
        try {
          decodeReply(text);
        } catch (e) {
          expect(e).toBeInstanceOf(BridgeError);
        }
      }),
    );
  });
});

describe('transport', () => {
  it('sends the token, kind, name and arguments as one JSON text', async () => {
    const post = vi.fn(async (_text: string) => '{"ok":42}');
    const t = createTransport({ post }, { version: 1, label: 'mixer', token: 's3cret' });
    await expect(t.call('command', 'startup_path', { a: 1 })).resolves.toBe(42);
    expect(JSON.parse(post.mock.calls[0]![0] as string)).toEqual({ v: 1, token: 's3cret', kind: 'command', name: 'startup_path', args: { a: 1 } });
    expect(encodeRequest('t', 'shell', 'app.version', undefined)).toBe('{"v":1,"token":"t","kind":"shell","name":"app.version","args":{}}');
  });

  it('rejects with the refusal itself, and with a BridgeError when the handler fails', async () => {
    const refuse = createTransport({ post: async () => '{"err":"No theme x"}' }, { version: 1, label: 'main', token: 't' });
    await expect(refuse.call('command', 'theme_get', {})).rejects.toBe('No theme x');
    const broken = createTransport({ post: async () => Promise.reject(new Error('bad token')) }, { version: 1, label: 'main', token: 't' });
    await expect(broken.call('command', 'x', {})).rejects.toEqual(new BridgeError('bad token'));
  });

  it.each<[string, unknown, unknown, unknown, unknown[] | null]>([
    ['an event to all', 'open-file', '"/tmp/a.kve"', null, ['open-file', '/tmp/a.kve', null]],
    ['an event to one window', 'x', '{"a":[1]}', 'mixer', ['x', { a: [1] }, 'mixer']],
    ['a payload that is not JSON', 'x', '{a', null, null],
    ['a payload that is not text', 'x', { a: 1 }, null, null],
    ['a name that is not text', 7, '1', null, null],
    ['code in the payload stays text', 'x', '"alert(1)"', null, ['x', 'alert(1)', null]],
  ])('delivers %s', (_name, event, payloadText, target, expected) => {
    const t = createTransport({ post: async () => '{"ok":null}' }, { version: 1, label: 'main', token: 't' });
    const got: unknown[][] = [];
    t.setReceiver((...args) => got.push(args));
    t.deliver(event, payloadText, target);
    expect(got).toEqual(expected ? [expected] : []);
  });
});

describe('connecting to the shell', () => {
  it('without a shell every call fails in the page and the label is main', async () => {
    const t = connectBridge(window);
    expect(t.label).toBe('main');
    await expect(t.call('command', 'startup_path', {})).rejects.toBeInstanceOf(BridgeError);
  });

  it('reads and removes the injected object and installs the dispatch function', async () => {
    const win = { __tunvaleShell: { version: 1, label: 'arrangement', token: 'abc' }, webkit: { messageHandlers: { tunvale: { postMessage: vi.fn(async () => '{"ok":"1.0.0"}') } } } };
    const t = connectBridge(win as unknown as Window);
    expect(t.label).toBe('arrangement');
    expect('__tunvaleShell' in win).toBe(false);
    await expect(t.call('shell', 'app.version', {})).resolves.toBe('1.0.0');
    const got: unknown[] = [];
    t.setReceiver((event, payload) => got.push([event, payload]));
    (win as unknown as { __tunvaleDispatch: (...a: unknown[]) => void }).__tunvaleDispatch('tunvale-theme', '{"from":"main","data":null}', null);
    expect(got).toEqual([['tunvale-theme', { from: 'main', data: null }]]);
  });

  it('offers automation scripts the bridge only in the automation mode', async () => {
    const post = vi.fn(async (text: string) => (JSON.parse(text).name === 'no_such_command' ? '{"err":"Command no_such_command not found"}' : '{"ok":null}'));
    const plain = { __tunvaleShell: { version: 1, label: 'main', token: 't' }, webkit: { messageHandlers: { tunvale: { postMessage: post } } } };
    connectBridge(plain as unknown as Window);
    expect('__tunvaleAutomation' in plain).toBe(false);
    const driven = { __tunvaleShell: { version: 1, label: 'main', token: 't', automation: true }, webkit: { messageHandlers: { tunvale: { postMessage: post } } } };
    connectBridge(driven as unknown as Window);
    const automation = (driven as unknown as { __tunvaleAutomation: { call(k: string, n: string, a: unknown): Promise<unknown> } }).__tunvaleAutomation;
    await expect(automation.call('command', 'startup_path', {})).resolves.toEqual({ ok: true, value: null });
    await expect(automation.call('command', 'no_such_command', {})).resolves.toEqual({ ok: false, reason: 'Command no_such_command not found' });
  });

  it('keeps the events it was handed for automation scripts, and only in the automation mode', () => {
    const driven = { __tunvaleShell: { version: 1, label: 'main', token: 't', automation: true }, webkit: { messageHandlers: { tunvale: { postMessage: vi.fn() } } } };
    connectBridge(driven as unknown as Window);
    const dispatch = (driven as unknown as { __tunvaleDispatch: (...a: unknown[]) => void }).__tunvaleDispatch;
    dispatch('open-file', '"/a/b.kve"', null);
    dispatch('shell:moved', '{"x":1,"y":2}', 'main');
    dispatch('broken', '{', null);
    const automation = (driven as unknown as { __tunvaleAutomation: { received(): unknown } }).__tunvaleAutomation;
    expect(automation.received()).toEqual([
      { event: 'open-file', payload: '/a/b.kve', target: null },
      { event: 'shell:moved', payload: { x: 1, y: 2 }, target: 'main' },
    ]);
    const plain = { __tunvaleShell: { version: 1, label: 'main', token: 't' }, webkit: { messageHandlers: { tunvale: { postMessage: vi.fn() } } } };
    connectBridge(plain as unknown as Window);
    expect('__tunvaleAutomation' in plain).toBe(false);
  });

  it.each([
    ['a wrong version', { version: 2, label: 'main', token: 't' }],
    ['no token', { version: 1, label: 'main' }],
    ['a label that is not text', { version: 1, label: 3, token: 't' }],
  ])('refuses an injected object with %s', (_name, init) => {
    const win = { __tunvaleShell: init, webkit: { messageHandlers: { tunvale: { postMessage: vi.fn() } } } };
    expect(connectBridge(win as unknown as Window).label).toBe('main');
  });
});
