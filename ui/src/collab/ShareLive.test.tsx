import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { flush, render, type Rendered } from '../testing/render';
import { Rerender } from '../testing/rerender';
import { HISTORY_PAGE, HistoryList, indicatorTexts, LiveIndicator, SHARE_TEXTS, ShareLiveDialog, type ShareLiveProps } from './ShareLive';
import { LiveStore, STATE_TEXTS } from './store';
import type { Command } from '../shell/commands';
import { checkedCommands } from '../app/testing';
import { FakeBridge, socketRecorder } from './testing';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

/** A command client answering hub_call by its op and other commands by name. */
function commands(answers: Record<string, Answer>) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const command = checkedCommands((name, args) => {
    const key = name === 'hub_call' ? `hub_call:${(args.op as { op: string }).op}` : name;
    calls.push([key, name === 'hub_call' ? (args.op as Record<string, unknown>) : args]);
    if (!(key in answers)) return Promise.reject(`${key} not answered`);
    const a = answers[key];
    try {
      return Promise.resolve(typeof a === 'function' ? (a as (x: Record<string, unknown>) => unknown)(args) : a);
    } catch (failure) {
      return Promise.reject(failure);
    }
  });
  return { calls, command, of: (key: string) => calls.filter((c) => c[0] === key).map((c) => c[1]) };
}

const SIGNED_IN = { hub_session: { account: { id: 'me', displayName: 'Mia' }, accessExpiresAt: '2027-01-01T00:00:00Z' } };

function historyItems(count: number, from: number) {
  return Array.from({ length: count }, (_, i) => ({ seq: from - i, author: i % 2 === 0 ? 'me' : 'ann', authorName: i % 2 === 0 ? 'Mia' : i === 1 ? '' : 'Ann', at: Date.UTC(2026, 4, 3, 14, 7), change: { id: { n: i } } }));
}

function makeStore(invoke: Command) {
  const sockets = socketRecorder();
  const store = new LiveStore({ invoke, listen: () => Promise.resolve(() => {}), bridge: new FakeBridge(), socket: sockets.factory });
  return { store, sockets };
}

async function dialog(answers: Record<string, Answer>, props: Partial<ShareLiveProps> = {}) {
  const c = commands({
    ...SIGNED_IN,
    hub_live_ticket: { wsBase: 'wss://hub.example', token: 'tok', accountId: 'me' },
    'hub_call:sharedProjects': { items: [] },
    'hub_call:projectHistory': { items: [] },
    collab_describe: [],
    collab_detach: null,
    ...answers,
  });
  const { store, sockets } = makeStore(c.command);
  const errors: string[] = [];
  const questions: string[] = [];
  const copied: string[] = [];
  let answer = true;
  let closed = 0;
  view = await render(
    <ShareLiveDialog
      invoke={c.command}
      store={store}
      title="Blue Road"
      dirty={false}
      ask={(message, options) => {
        questions.push(`${options.title}: ${message}`);
        return Promise.resolve(answer);
      }}
      copy={(t) => {
        copied.push(t);
        return Promise.resolve();
      }}
      onError={(t) => errors.push(t)}
      onClose={() => closed++}
      {...props}
    />,
  );
  await flush();
  const root = view.container;
  const q = (sel: string) => root.querySelector(sel);
  const button = (label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === label) ?? null;
  const click = async (el: Element | null) => {
    expect(el).not.toBeNull();
    await act(async () => (el as HTMLElement).click());
    await flush();
  };
  const type = async (el: Element | null, value: string) => {
    const input = el as HTMLInputElement;
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(input, value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  };
  return { c, store, sockets, errors, questions, copied, root, q, button, click, type, setAnswer: (v: boolean) => (answer = v), closed: () => closed };
}

describe('the share dialog', () => {
  it('says it is checking, then signed out, without listing anything', async () => {
    let resolve: (v: unknown) => void = () => {};
    const d = await dialog({ hub_session: () => new Promise((r) => (resolve = r)) });
    expect(d.root.querySelector('.share-dialog')?.className).toBe('dialog song-dialog wide share-dialog');
    expect(d.q('.eyebrow')?.textContent).toBe('FILE');
    expect(d.root.textContent).toContain(SHARE_TEXTS.checking);
    resolve(null);
    await flush();
    expect(d.root.textContent).toContain(SHARE_TEXTS.signedOut);
    expect(d.c.of('hub_call:sharedProjects')).toEqual([]);
    await d.click(d.button('Close'));
    expect(d.closed()).toBe(1);
  });

  it('asks the session and the list once, however often the opener draws it again', async () => {
    const c = commands({ ...SIGNED_IN, 'hub_call:sharedProjects': { items: [] } });
    const { store } = makeStore(c.command);
    view = await render(
      <Rerender
        initial={0}
        make={(n: number) => (
          // A new command function on every draw, as the studio hands in.
          <ShareLiveDialog invoke={(cmd, a) => c.command(cmd, a)} store={store} title={`Song ${n}`} dirty={false} ask={() => Promise.resolve(true)} copy={() => Promise.resolve()} onError={() => {}} onClose={() => {}} />
        )}
      />,
    );
    await flush();
    for (let i = 1; i <= 3; i++) {
      await act(async () => Rerender.set(i));
      await flush();
    }
    expect(view.container.textContent).toContain('Share "Song 3"');
    expect(c.of('hub_session')).toHaveLength(1);
    expect(c.of('hub_call:sharedProjects')).toHaveLength(1);
  });

  it('shares the titled song, lists it first and shows it shared; untitled songs cannot be shared', async () => {
    const d = await dialog({
      'hub_call:sharedProjects': { items: [{ id: 'old', name: 'Old one', role: 'viewer' }] },
      'hub_call:newSharedProject': { id: 'p9', name: 'Blue Road', role: 'owner' },
    });
    expect(d.root.textContent).toContain(SHARE_TEXTS.notShared);
    await d.click(d.button('Share "Blue Road"'));
    expect(d.c.of('hub_call:newSharedProject')).toEqual([{ op: 'newSharedProject', name: 'Blue Road' }]);
    expect(d.q('.share-current strong')?.textContent).toBe('Blue Road');
    expect(d.q('.share-state')?.textContent).toBe(STATE_TEXTS.connecting);
    expect(d.q('.share-people')?.textContent).toBe(SHARE_TEXTS.nobody);
    const rows = [...d.root.querySelectorAll('.share-mine li')].map((li) => li.textContent);
    expect(rows).toEqual(['Blue Road yours Open now', 'Old one you follow Open']);
    expect(d.button('Open now')!.disabled).toBe(true);
    await view!.unmount();
    const u = await dialog({}, { title: '  ' });
    const share = u.button('Share "this song"');
    expect(share?.disabled).toBe(true);
  });

  it('the owner makes an invite code and copies it; an editor sees no invites', async () => {
    const d = await dialog({ 'hub_call:inviteToProject': { token: 'CODE-42' } });
    await act(() => d.store.startSharing({ id: 'p1', name: 'Band', role: 'owner' }));
    await flush();
    const select = d.q('.share-invite select') as HTMLSelectElement;
    await act(async () => {
      select.value = 'viewer';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await d.click(d.button('Make an invite code'));
    expect(d.c.of('hub_call:inviteToProject')).toEqual([{ op: 'inviteToProject', projectId: 'p1', role: 'viewer', days: 7 }]);
    expect(d.q('[aria-label="Invite code"]')?.textContent).toBe('Code: CODE-42');
    expect(d.root.textContent).toContain('Send it to them; they paste it here under "Join". It works for 7 days.');
    await d.click(d.button('Copy'));
    expect(d.copied).toEqual(['CODE-42']);
    await act(() => d.store.startSharing({ id: 'p2', name: 'Theirs', role: 'editor' }));
    await flush();
    expect(d.q('.share-invite')).toBeNull();
  });

  it('join with unsaved changes asks first; No keeps the code, Yes joins and empties the field', async () => {
    const d = await dialog({ 'hub_call:acceptInvite': { id: 'p5', name: 'Jam', role: 'editor' } }, { dirty: true });
    const field = d.q('input[aria-label="Invite code to join"]') as HTMLInputElement;
    expect(field.placeholder).toBe('Paste the code');
    expect(d.button('Join')!.disabled).toBe(true);
    await d.type(field, '  abc  ');
    d.setAnswer(false);
    await d.click(d.button('Join'));
    expect(d.questions).toEqual([`Open shared song: ${SHARE_TEXTS.replace}`]);
    expect(d.c.of('hub_call:acceptInvite')).toEqual([]);
    expect(field.value).toBe('  abc  ');
    d.setAnswer(true);
    await d.click(d.button('Join'));
    expect(d.c.of('hub_call:acceptInvite')).toEqual([{ op: 'acceptInvite', token: 'abc' }]);
    expect(field.value).toBe('');
    expect(d.store.state.project).toEqual({ id: 'p5', name: 'Jam', role: 'editor' });
  });

  it('a failing action goes to the error line and frees the buttons', async () => {
    const d = await dialog({ 'hub_call:newSharedProject': () => Promise.reject({ code: 'quota', message: 'Too many shared songs.' }) });
    await d.click(d.button('Share "Blue Road"'));
    expect(d.errors).toEqual(['Too many shared songs.']);
    expect(d.button('Share "Blue Road"')!.disabled).toBe(false);
  });

  it('shows who is here and the missed edits, which can be cleared; peer names stay text', async () => {
    const d = await dialog({ collab_take_dropped: ['Set a note on bar 3'], collab_sync_audio: 0 });
    await act(() => d.store.startSharing({ id: 'p1', name: '<b>Band</b>', role: 'editor' }));
    const sock = d.sockets.last();
    await act(async () => {
      sock.open();
      sock.deliver({ type: 'welcome', role: 'editor', seq: 0, people: [{ author: 'ann', data: { name: '<img src=x>' } }, { author: 'bo', data: { name: 'Bo' } }] });
      await d.store.handle!.settled();
    });
    await flush();
    expect(d.q('.share-people')?.textContent).toBe('Here with you: <img src=x>, Bo');
    expect(d.root.querySelector('img')).toBeNull();
    expect(d.q('.share-missed li')?.textContent).toBe('Set a note on bar 3');
    await d.click(d.button('Clear the list'));
    expect(d.q('.share-missed')).toBeNull();
    await d.click(d.button('Stop sharing on this computer'));
    expect(d.store.state.project).toBeNull();
  });
});

describe('the history', () => {
  async function history(pages: Record<string, unknown>, describe: Answer = (a: Record<string, unknown>) => (a.changes as unknown[]).map((_, i) => `Change ${i}`)) {
    const c = commands({ 'hub_call:projectHistory': (args: Record<string, unknown>) => pages[String((args.op as Record<string, unknown>).before ?? 'first')] ?? { items: [] }, collab_describe: describe });
    view = await render(<HistoryList command={c.command} projectId="p1" me="me" />);
    await flush();
    return c;
  }

  it('a page of 50 offers older changes, the next of 49 does not; one describe per page', async () => {
    const c = await history({ first: { items: historyItems(HISTORY_PAGE, 120) }, '71': { items: historyItems(49, 70) } });
    const rows = () => [...view!.container.querySelectorAll('.share-history li')];
    expect(rows()).toHaveLength(50);
    expect(rows()[0]!.querySelector('strong')?.textContent).toBe('You');
    expect(rows()[1]!.querySelector('strong')?.textContent).toBe('Someone');
    expect(rows()[3]!.querySelector('strong')?.textContent).toBe('Ann');
    expect(rows()[0]!.querySelector('small')?.textContent).toBe(new Date(Date.UTC(2026, 4, 3, 14, 7)).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' }));
    expect(rows()[0]!.textContent).toContain('Change 0');
    const older = [...view!.container.querySelectorAll('button')].find((b) => b.textContent === 'Older changes')!;
    await act(async () => older.click());
    await flush();
    expect(c.of('hub_call:projectHistory')).toEqual([
      { op: 'projectHistory', projectId: 'p1' },
      { op: 'projectHistory', projectId: 'p1', before: 71 },
    ]);
    expect(c.of('collab_describe')).toHaveLength(2);
    expect(rows()).toHaveLength(99);
    expect([...view!.container.querySelectorAll('button')].some((b) => b.textContent === 'Older changes')).toBe(false);
  });

  it('a failed describe reads "A change"; an empty or failed history "No changes yet."', async () => {
    await history({ first: { items: historyItems(2, 2) } }, () => {
      throw 'no';
    });
    expect([...view!.container.querySelectorAll('.share-history li')].map((li) => li.textContent?.endsWith('A change'))).toEqual([true, true]);
    await view!.unmount();
    view = null;
    await history({ first: 'not a page' });
    expect(view!.container.textContent).toContain(SHARE_TEXTS.noHistory);
  });
});

describe('the header indicator', () => {
  it.each([
    [0, 0, '● Live', 'Shared live'],
    [1, 0, '● Live · 2', 'Shared live with 1 person'],
    [2, 3, '● Live · 3 !', "Shared live with 2 people, 3 edits didn't make it"],
    [0, 1, '● Live !', "Shared live, 1 edits didn't make it"],
  ])('%i others, %i missed', (others, missed, text, label) => {
    const people = new Map(Array.from({ length: others }, (_, i) => [`p${i}`, { name: 'x', color: '#000', cursor: null }]));
    expect(indicatorTexts({ people, missed: Array.from({ length: missed }, () => 'm') })).toEqual({ text, label });
  });

  it('shows only while shared, with the status as its tooltip, and opens the dialog', async () => {
    const c = commands({ hub_live_ticket: { wsBase: 'wss://h', token: 't', accountId: 'me' }, hub_session: null });
    const { store } = makeStore(c.command);
    let opened = 0;
    view = await render(<LiveIndicator store={store} onOpen={() => opened++} />);
    expect(view.container.querySelector('button')).toBeNull();
    await act(() => store.startSharing({ id: 'p', name: 'n', role: 'owner' }));
    const b = view.container.querySelector('button')!;
    expect(b.textContent).toBe('● Live');
    expect(b.title).toBe(STATE_TEXTS.connecting);
    expect(b.getAttribute('aria-label')).toBe('Shared live');
    await act(async () => b.click());
    expect(opened).toBe(1);
  });
});
