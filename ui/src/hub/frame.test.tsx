import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import type { Shell } from '../shell/client';
import { flush, render } from '../testing/render';
import type { HubStatus } from '../generated/commands';
import { hubStatus } from './testing/hubStatus';
import { AccessGate, ActionStatus, HUB_ACCOUNT_CHANGED, HubDate, PageFrame, Pager, useActionRunner, useHubPage, type ActionRunner } from './frame';

beforeEach(() => vi.useFakeTimers({ now: 1_000_000, toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] }));
afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

const rate = (seconds: unknown) => new Refusal({ kind: 'invalid', status: 429, message: 'Slow down.', retryAfterSeconds: seconds });

function Page(props: { shell: Shell; address: string }) {
  const { state, retry } = useHubPage(props.shell, props.address);
  const failure = state && 'error' in state ? state.error : null;
  const data = state && 'data' in state ? state.data : null;
  return (
    <PageFrame loading={data === null} failure={failure} retry={retry}>
      <p className="content">{JSON.stringify(data)}</p>
    </PageFrame>
  );
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const text = (root: HTMLElement) => root.textContent ?? '';
const button = (root: HTMLElement, label: RegExp | string) =>
  [...root.querySelectorAll('button')].find((b) => (typeof label === 'string' ? b.textContent === label : label.test(b.textContent ?? ''))) as HTMLButtonElement;

describe('the page loader and frame', () => {
  it('gives up a page after 8 s, and its late answer does not replace the message', async () => {
    let answer: (v: unknown) => void = () => {};
    const fake = new FakeShell().command('hub_song', () => new Promise((r) => (answer = r)));
    const view = await render(<Page shell={fake.openWindow('main')} address="/songs/s1" />);
    await flush();
    expect(text(view.container)).toBe('Loading the Hub…');
    await advance(7999);
    expect(text(view.container)).toBe('Loading the Hub…');
    await advance(1);
    expect(view.container.querySelector('[role=alert] h2')?.textContent).toBe('Hub took too long');
    await advance(1000);
    answer({ items: [1] });
    await flush();
    expect(view.container.querySelector('.content')).toBeNull();
    expect(text(view.container)).toContain('The request timed out. Try again in a moment.');
    expect(fake.callsOf('hub_song', 'command')[0].args).toEqual({ id: 's1' });
    await view.unmount();
  });

  it('counts a rate limit down from 5 before it lets the page be tried again', async () => {
    let calls = 0;
    const fake = new FakeShell().command('hub_songs', () => {
      calls++;
      if (calls === 1) throw rate(5);
      return { items: ['ok'] };
    });
    const view = await render(<Page shell={fake.openWindow('main')} address="/songs?offset=0" />);
    await flush();
    const retry = () => view.container.querySelector('.hub-primary') as HTMLButtonElement;
    expect(view.container.querySelector('h2')?.textContent).toBe('Please wait before trying again');
    const seen: string[] = [];
    for (let i = 0; i < 5; i++) {
      seen.push(`${retry().textContent}:${retry().disabled}`);
      await advance(1000);
    }
    expect(seen).toEqual(['Try again in 5s:true', 'Try again in 4s:true', 'Try again in 3s:true', 'Try again in 2s:true', 'Try again in 1s:true']);
    expect([retry().textContent, retry().disabled]).toEqual(['Try again', false]);
    await act(async () => retry().click());
    await flush();
    expect(view.container.querySelector('.content')?.textContent).toBe('{"items":["ok"]}');
    await view.unmount();
  });

  it('fails an address no command serves, and offers no retry for a page that is gone', async () => {
    const fake = new FakeShell().command('hub_artist', () => {
      throw new Refusal({ kind: 'invalid', status: 404, message: 'No such artist.' });
    });
    const shell = fake.openWindow('main');
    const view = await render(<Page shell={shell} address="/playlists" />);
    await flush();
    expect(text(view.container)).toContain('This Hub page is not supported.');
    expect(fake.calls.filter((c) => c.kind === 'command')).toEqual([]);
    await view.unmount();
    const gone = await render(<Page shell={shell} address="/artists/a1" />);
    await flush();
    expect(gone.container.querySelector('h2')?.textContent).toBe('This page is no longer available');
    expect(gone.container.querySelector('button')).toBeNull();
    await gone.unmount();
  });
});

describe('the pager', () => {
  const page = (items: number, nextOffset: number | null) => ({ items: Array.from({ length: items }, (_, i) => i), total: 40, nextOffset });
  const shown = (root: HTMLElement) => [...(root.querySelector('.hub-pagination')?.children ?? [])].map((c) => c.textContent);

  it.each([
    [24, page(12, 36), ['First page', 'Previous', '25–36 of 40', 'Next page']],
    [12, page(12, 24), ['Previous', '13–24 of 40', 'Next page']],
    [36, page(4, null), ['First page', 'Previous', '37–40 of 40']],
    [12, page(0, null), ['First page', 'Previous', 'No items on this page']],
    [0, page(12, 12), ['1–12 of 40', 'Next page']],
  ])('at offset %i', async (offset, p, expected) => {
    const view = await render(<Pager label="Songs pages" offset={offset} page={p} onOffset={() => {}} />);
    expect(shown(view.container)).toEqual(expected);
    await view.unmount();
  });

  it('is not shown for a single first page, nor before a page exists', async () => {
    const view = await render(
      <>
        <Pager label="a" offset={0} page={page(3, null)} onOffset={() => {}} />
        <Pager label="b" offset={0} page={null} onOffset={() => {}} />
      </>,
    );
    expect(view.container.querySelector('.hub-pagination')).toBeNull();
    await view.unmount();
  });

  it('focuses the section and scrolls it to the top before changing the offset', async () => {
    const moves: Array<[number, string, number]> = [];
    function Host() {
      const [offset, setOffset] = useState(24);
      return (
        <main className="hub" tabIndex={-1}>
          <Pager
            label="Songs pages"
            offset={offset}
            page={page(12, 36)}
            onOffset={(o) => {
              const section = document.querySelector('main.hub') as HTMLElement;
              moves.push([o, document.activeElement === section ? 'focused' : 'not', section.scrollTop]);
              setOffset(o);
            }}
          />
        </main>
      );
    }
    const view = await render(<Host />);
    const section = view.container.querySelector('main.hub') as HTMLElement;
    section.scrollTop = 300;
    await act(async () => button(view.container, 'Previous').click());
    await act(async () => button(view.container, 'Next page').click());
    expect(moves).toEqual([
      [12, 'focused', 0],
      [36, 'focused', 0],
    ]);
    expect(view.container.querySelector('nav')?.getAttribute('aria-label')).toBe('Songs pages');
    await view.unmount();
  });
});

describe('the access gate', () => {
  const status = (fields: Partial<HubStatus> = {}) => hubStatus({ capabilities: ['accounts', 'forum_writes'], ...fields });

  async function gate(fake: FakeShell, capability = 'forum_writes', publicRead = false) {
    const view = await render(
      <AccessGate shell={fake.openWindow('main')} capability={capability} publicRead={publicRead}>
        {(account) => <p className="gated">{account ? String(account.id) : 'anonymous'}</p>}
      </AccessGate>,
    );
    await flush();
    return view;
  }

  it.each([
    ['a local demonstration Hub', status({ mode: 'local-demo' }), { account: { id: 'a1', emailVerified: true }, accessExpiresAt: '2027-01-01T00:00:00Z' }, 'This Hub does not support forum writes yet.'],
    ['an unreachable Hub', status({ reachable: false }), null, 'This Hub does not support forum writes yet.'],
    ['a Hub without the capability', status({ capabilities: ['accounts'] }), null, 'This Hub does not support forum writes yet.'],
    ['nobody signed in', status(), null, 'Sign in using Account to continue.'],
    ['an unverified e-mail', status(), { account: { id: 'a1', emailVerified: false }, accessExpiresAt: '2027-01-01T00:00:00Z' }, 'Verify your account email before publishing changes.'],
    ['a verified account', status(), { account: { id: 'a1', emailVerified: true }, accessExpiresAt: '2027-01-01T00:00:00Z' }, 'a1'],
  ])('on %s', async (_, statusReply, session, shown) => {
    const fake = new FakeShell().command('hub_status', () => statusReply).command('hub_session', () => session);
    const view = await gate(fake);
    expect(view.container.textContent).toBe(shown);
    await view.unmount();
  });

  it('lets public reads through without an account and asks for no session when the Hub has no accounts', async () => {
    const fake = new FakeShell().command('hub_status', () => status({ capabilities: ['forum_writes'] }));
    const view = await gate(fake, 'forum_writes', true);
    expect(view.container.textContent).toBe('anonymous');
    expect(fake.callsOf('hub_session', 'command')).toHaveLength(0);
    await view.unmount();
  });

  it('settles after 8 s with the time-out, ignores the late answer and checks again on Retry', async () => {
    let answer: (v: unknown) => void = () => {};
    let calls = 0;
    const fake = new FakeShell().command('hub_status', () => (++calls === 1 ? new Promise((r) => (answer = r)) : status())).command('hub_session', () => ({ account: { id: 'a2', emailVerified: true }, accessExpiresAt: '2027-01-01T00:00:00Z' }));
    const view = await gate(fake);
    expect(view.container.textContent).toBe('Checking Hub access…');
    await advance(8000);
    expect(view.container.querySelector('[role=alert] p')?.textContent).toBe('Hub access check timed out.');
    answer(status());
    await flush();
    expect(view.container.querySelector('.gated')).toBeNull();
    await act(async () => button(view.container, 'Retry access check').click());
    await flush();
    expect(view.container.textContent).toBe('a2');
    await view.unmount();
  });

  it('shows a failure with its field errors', async () => {
    const fake = new FakeShell().command('hub_status', () => {
      throw new Refusal({ kind: 'offline', status: null, message: 'No network.', fieldErrors: { url: 'unreachable' } });
    });
    const view = await gate(fake);
    expect(view.container.querySelector('[role=alert] p')?.textContent).toBe('No network. · url: unreachable');
    await view.unmount();
  });

  it('checks again on an account change and rebuilds its content for another account', async () => {
    let who = 'a1';
    const fake = new FakeShell().command('hub_status', () => status()).command('hub_session', () => ({ account: { id: who, emailVerified: true }, accessExpiresAt: '2027-01-01T00:00:00Z' }));
    let mounts = 0;
    function Counted(props: { id: string }) {
      const [first] = useState(() => ++mounts);
      return <p className="gated">{`${props.id}#${first}`}</p>;
    }
    const view = await render(
      <AccessGate shell={fake.openWindow('main')} capability="forum_writes">
        {(account) => <Counted id={String(account?.id)} />}
      </AccessGate>,
    );
    await flush();
    expect(view.container.textContent).toBe('a1#1');
    await act(async () => window.dispatchEvent(new Event(HUB_ACCOUNT_CHANGED)));
    await flush();
    expect(view.container.textContent).toBe('a1#2');
    who = 'a9';
    await act(async () => window.dispatchEvent(new Event(HUB_ACCOUNT_CHANGED)));
    await flush();
    expect(view.container.textContent).toBe('a9#3');
    expect(fake.callsOf('hub_status', 'command')).toHaveLength(3);
    await view.unmount();
  });
});

describe('the action runner', () => {
  let runner: ActionRunner;
  function Host() {
    runner = useActionRunner();
    return (
      <div>
        <ActionStatus runner={runner} />
        <span className="disabled">{String(runner.disabled)}</span>
      </div>
    );
  }

  it('runs one operation at a time, shows "Working…" and returns the value wrapped', async () => {
    const view = await render(<Host />);
    let finish: (v: string) => void = () => {};
    let first: Promise<{ value: string } | undefined> = Promise.resolve(undefined);
    await act(async () => {
      first = runner.run(() => new Promise<string>((r) => (finish = r)));
    });
    expect(view.container.querySelector('[role=status]')?.textContent).toBe('Working…');
    let second: { value: string } | undefined = { value: 'not run' };
    const op = vi.fn(async () => 'second');
    await act(async () => {
      second = await runner.run(op);
    });
    expect(second).toBeUndefined();
    expect(op).not.toHaveBeenCalled();
    await act(async () => finish('done'));
    expect(await first).toEqual({ value: 'done' });
    expect(view.container.querySelector('.disabled')?.textContent).toBe('false');
    await view.unmount();
  });

  it.each([
    [5, 5],
    [0, 0],
    [undefined, 60],
    [-3, 60],
  ])('after a 429 with retry-after %s it waits %i s', async (seconds, wait) => {
    const view = await render(<Host />);
    await act(async () => {
      await runner.run(async () => {
        throw rate(seconds).reason;
      });
    });
    expect(view.container.querySelector('[role=alert]')?.textContent).toBe('Slow down.');
    if (wait > 0) {
      expect(view.container.textContent).toContain(`Try again in ${wait}s.`);
      expect(runner.waiting).toBe(wait);
      const refused = vi.fn(async () => 1);
      await act(async () => {
        await runner.run(refused);
      });
      expect(refused).not.toHaveBeenCalled();
      await advance(wait * 1000 - 1000);
      expect(view.container.textContent).toContain('Try again in 1s.');
      await advance(1000);
    }
    expect([runner.waiting, runner.disabled]).toEqual([0, false]);
    let ran: unknown;
    await act(async () => {
      ran = await runner.run(async () => 7);
    });
    expect(ran).toEqual({ value: 7 });
    await view.unmount();
  });

  it('returns nothing once the view has gone', async () => {
    const view = await render(<Host />);
    let finish: () => void = () => {};
    let result: Promise<unknown> = Promise.resolve('x');
    await act(async () => {
      result = runner.run(() => new Promise<number>((r) => (finish = () => r(1))));
    });
    await view.unmount();
    finish();
    expect(await result).toBeUndefined();
  });
});

describe('the date display', () => {
  it('shows a time element with the ISO form, or "Date unavailable"', async () => {
    const view = await render(
      <>
        <HubDate iso="2026-03-04T05:06:07Z" />
        <HubDate iso="not a date" />
      </>,
    );
    const time = view.container.querySelector('time') as HTMLTimeElement;
    expect([time.dateTime, time.title]).toEqual(['2026-03-04T05:06:07.000Z', '2026-03-04T05:06:07.000Z']);
    expect(time.textContent).toMatch(/2026/);
    expect(view.container.querySelector('.muted')?.textContent).toBe('Date unavailable');
    await view.unmount();
  });
});
