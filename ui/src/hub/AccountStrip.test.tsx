import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render } from '../testing/render';
import { AccountStrip } from './AccountStrip';
import { HUB_ACCOUNT_CHANGED } from './frame';

beforeEach(() => vi.useFakeTimers({ now: 5_000_000, toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] }));
afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

const STATUS = { url: 'https://hub.example/v1', reachable: true, mode: 'remote', apiVersion: 1, capabilities: ['accounts'], managed: false, signedIn: false, message: '' };
const ANN = { account: { id: 'a1', displayName: 'Ann', email: 'ann@example.com', emailVerified: true, roles: [] }, accessExpiresAt: '2027-01-01T00:00:00Z' };

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function setInput(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
  setter?.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

async function strip(fake: FakeShell) {
  const view = await render(<AccountStrip shell={fake.openWindow('main')} />);
  await flush();
  const root = view.container;
  const q = <T extends Element>(s: string) => root.querySelector(s) as T | null;
  const words = () => q('.hub-status span')?.textContent;
  const accountButton = () => q<HTMLButtonElement>('.hub-status button') as HTMLButtonElement;
  const button = (text: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement | undefined;
  const openPanel = async () => {
    await act(async () => accountButton().click());
  };
  const signIn = async (email: string, password: string) => {
    const [mail, pass] = [...root.querySelectorAll('form input')] as HTMLInputElement[];
    await act(async () => {
      setInput(mail, email);
      setInput(pass, password);
    });
    await act(async () => (root.querySelector('form') as HTMLFormElement).requestSubmit());
    await flush();
  };
  return { view, root, q, words, accountButton, button, openPanel, signIn };
}

describe('the Hub account strip', () => {
  it.each([
    [{ ...STATUS, mode: 'local-demo' }, 'LOCAL HUB · DEMO CATALOG'],
    [STATUS, 'HUB CONNECTED'],
    [{ ...STATUS, reachable: false }, 'HUB UNAVAILABLE'],
  ])('reads the status %#', async (status, words) => {
    const fake = new FakeShell().command('hub_status', () => status).command('hub_session', () => null);
    const s = await strip(fake);
    expect(s.words()).toBe(words);
    await s.view.unmount();
  });

  it('says it is connecting, then that the connection failed, with the Hub error', async () => {
    let fail: (e: unknown) => void = () => {};
    const fake = new FakeShell().command('hub_status', () => new Promise((_, reject) => (fail = reject)));
    const s = await strip(fake);
    expect(s.words()).toBe('CONNECTING TO HUB');
    await s.openPanel();
    expect(s.root.textContent).toContain('Checking the Hub connection…');
    expect(s.button('Checking…')?.disabled).toBe(true);
    await act(async () => fail(new Refusal({ kind: 'offline', status: null, message: 'The Hub is offline.' })));
    await flush();
    expect(s.words()).toBe('HUB CONNECTION FAILED');
    expect(s.q('.alert')?.textContent).toBe('The Hub is offline.');
    expect(s.root.textContent).toContain('Studio works offline. Reconnect to use your Hub account.');
    await s.view.unmount();
  });

  it('shows the status when the session does not answer within 8 s, with the time-out sentence', async () => {
    const fake = new FakeShell().command('hub_status', () => STATUS).command('hub_session', () => new Promise(() => {}));
    const s = await strip(fake);
    await s.openPanel();
    await advance(8000);
    expect(s.words()).toBe('HUB CONNECTED');
    expect(s.q('.alert')?.textContent).toBe('The Hub account check timed out. Check the connection and try again.');
    await s.view.unmount();
  });

  it('offers the form only when the Hub lists accounts', async () => {
    const fake = new FakeShell().command('hub_status', () => ({ ...STATUS, mode: 'local-demo', capabilities: [] }));
    const s = await strip(fake);
    await s.openPanel();
    expect(s.q('form')).toBeNull();
    expect(s.root.textContent).toContain('Accounts are not available on this Hub yet. You can still browse and use Studio.');
    expect(fake.callsOf('hub_session', 'command')).toHaveLength(0);
    await s.view.unmount();
  });

  it('signs in with the trimmed e-mail and the password as typed, announces it and empties the password', async () => {
    const fake = new FakeShell().command('hub_status', () => STATUS).command('hub_session', () => null).command('hub_login', () => ANN);
    const announced = vi.fn();
    window.addEventListener(HUB_ACCOUNT_CHANGED, announced);
    const s = await strip(fake);
    await s.openPanel();
    expect(s.q('h2')?.textContent).toBe('Your Hub account');
    const [mail, pass] = [...s.root.querySelectorAll('form input')] as HTMLInputElement[];
    expect([mail.type, mail.autocomplete, mail.maxLength, pass.type, pass.autocomplete, pass.maxLength]).toEqual(['email', 'username', 254, 'password', 'current-password', 256]);
    await s.signIn('  ann@example.com ', ' secret ');
    expect(fake.callsOf('hub_login', 'command')[0].args).toEqual({ email: 'ann@example.com', password: ' secret ' });
    expect(announced).toHaveBeenCalledTimes(1);
    expect(s.accountButton().textContent).toBe('Ann');
    expect(s.q('h2')?.textContent).toBe('Signed in as Ann');
    expect(s.q('form')).toBeNull();
    window.removeEventListener(HUB_ACCOUNT_CHANGED, announced);
    await s.view.unmount();
  });

  it('keeps the e-mail and empties the password after a wrong password', async () => {
    const fake = new FakeShell()
      .command('hub_status', () => STATUS)
      .command('hub_session', () => null)
      .command('hub_login', () => {
        throw new Refusal({ kind: 'invalid', status: 401, message: 'Wrong email or password.' });
      });
    const s = await strip(fake);
    await s.openPanel();
    await s.signIn('ann@example.com', 'wrong');
    const [mail, pass] = [...s.root.querySelectorAll('form input')] as HTMLInputElement[];
    expect([mail.value, pass.value]).toEqual(['ann@example.com', '']);
    expect(s.q('.alert')?.textContent).toBe('Wrong email or password.');
    await s.view.unmount();
  });

  it.each([
    [5, 5],
    [0, 60],
    [undefined, 60],
  ])('a rate-limited sign-in with retry-after %s waits %i s, its buttons disabled', async (seconds, wait) => {
    let calls = 0;
    const fake = new FakeShell()
      .command('hub_status', () => STATUS)
      .command('hub_session', () => null)
      .command('hub_login', () => {
        calls++;
        throw new Refusal({ kind: 'invalid', status: 429, message: 'Too many tries.', retryAfterSeconds: seconds });
      });
    const s = await strip(fake);
    await s.openPanel();
    await s.signIn('ann@example.com', 'pw');
    const submit = () => s.q<HTMLButtonElement>('form button[type=submit]') as HTMLButtonElement;
    expect([submit().textContent, submit().disabled, s.button('Check connection')?.disabled]).toEqual([`Try again in ${wait}s`, true, true]);
    await s.signIn('ann@example.com', 'pw');
    expect(calls).toBe(1);
    await advance(wait * 1000);
    expect([submit().textContent, submit().disabled]).toEqual(['Sign in', false]);
    await s.view.unmount();
  });

  it('drops the answer of an earlier check that arrives after a later sign-in', async () => {
    let session: (v: unknown) => void = () => {};
    let checks = 0;
    const fake = new FakeShell()
      .command('hub_status', () => STATUS)
      .command('hub_session', () => (++checks === 1 ? null : new Promise((r) => (session = r))))
      .command('hub_login', () => ANN);
    const s = await strip(fake);
    await s.openPanel();
    await act(async () => s.button('Check connection')?.click());
    await flush();
    // The check's session call hangs past its limit; the user then signs in.
    await advance(8000);
    expect(s.q('form')).not.toBeNull();
    await s.signIn('ann@example.com', 'pw');
    expect(s.accountButton().textContent).toBe('Ann');
    await act(async () => session(null));
    await flush();
    expect(s.accountButton().textContent).toBe('Ann');
    await s.view.unmount();
  });

  it('signs out, announces it and shows the form again', async () => {
    const fake = new FakeShell().command('hub_status', () => STATUS).command('hub_session', () => ANN).command('hub_logout', () => null);
    const announced = vi.fn();
    window.addEventListener(HUB_ACCOUNT_CHANGED, announced);
    const s = await strip(fake);
    await s.openPanel();
    expect(s.root.textContent).toContain('ann@example.com');
    await act(async () => s.button('Sign out')?.click());
    await flush();
    expect([s.accountButton().textContent, announced.mock.calls.length, s.q('form') !== null]).toEqual(['Account', 1, true]);
    window.removeEventListener(HUB_ACCOUNT_CHANGED, announced);
    await s.view.unmount();
  });

  it('names an unverified e-mail', async () => {
    const fake = new FakeShell().command('hub_status', () => STATUS).command('hub_session', () => ({ ...ANN, account: { ...ANN.account, emailVerified: false } }));
    const s = await strip(fake);
    await s.openPanel();
    expect(s.root.textContent).toContain('ann@example.com · Email verification required before posting');
    await s.view.unmount();
  });

  it('closes on Escape with the focus back on the button and the password emptied; Escape does nothing when closed', async () => {
    const fake = new FakeShell().command('hub_status', () => STATUS).command('hub_session', () => null);
    const s = await strip(fake);
    await s.openPanel();
    const pass = s.root.querySelectorAll('form input')[1] as HTMLInputElement;
    await act(async () => setInput(pass, 'typed'));
    const escape = () => new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    const first = escape();
    await act(async () => {
      pass.focus();
      pass.dispatchEvent(first);
    });
    expect([s.q('#hub-account-panel'), first.defaultPrevented, document.activeElement === s.accountButton()]).toEqual([null, true, true]);
    expect(s.accountButton().getAttribute('aria-expanded')).toBe('false');
    const second = escape();
    await act(async () => s.accountButton().dispatchEvent(second));
    expect(second.defaultPrevented).toBe(false);
    await s.openPanel();
    expect((s.root.querySelectorAll('form input')[1] as HTMLInputElement).value).toBe('');
    await s.view.unmount();
  });

  it('opens the sign-up page with open_url and shows its refusal', async () => {
    const fake = new FakeShell()
      .command('hub_status', () => STATUS)
      .command('hub_session', () => null)
      .command('open_url', () => {
        throw new Refusal('Could not open the browser: No such file or directory (os error 2)');
      });
    const s = await strip(fake);
    await s.openPanel();
    const link = s.q<HTMLButtonElement>('.hub-link') as HTMLButtonElement;
    expect(link.textContent).toBe('Sign up at tunvale.com');
    await act(async () => link.click());
    await flush();
    expect(fake.callsOf('open_url', 'command')[0].args).toEqual({ url: 'https://tunvale.com/signup' });
    expect(s.q('.alert')?.textContent).toBe('Could not open the browser: No such file or directory (os error 2)');
    await s.view.unmount();
  });
});
