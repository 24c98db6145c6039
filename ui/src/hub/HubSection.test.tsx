import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { sendFeedback, takePendingForum } from '../app/destinations';
import { render } from '../testing/render';
import { HubSection, useHubNavigation, type HubPageRef } from './HubSection';

afterEach(() => {
  takePendingForum();
  document.body.replaceChildren();
});

function Opener(props: { page: HubPageRef; label: string }) {
  const nav = useHubNavigation();
  return (
    <button type="button" className="opener" onClick={() => nav?.openPage(props.page)}>
      {props.label}
    </button>
  );
}

function Home() {
  return (
    <div className="home" style={{ height: '2000px' }}>
      <Opener page={{ kind: 'song', id: 's1' }} label="Song one" />
      <Opener page={{ kind: 'song', id: 's2' }} label="Song two" />
    </div>
  );
}

function Detail(props: { page: HubPageRef }) {
  const { page } = props;
  const id = 'id' in page ? page.id : '';
  return (
    <div className="detail" data-id={id}>
      <Opener page={{ kind: 'artist', id: `artist-of-${id}` }} label={`Artist of ${id}`} />
      <Opener page={{ kind: 'thread', id: `thread-of-${id}` }} label={`Thread of ${id}`} />
    </div>
  );
}

async function section(name: 'Library' | 'Artists' | 'Community' = 'Library') {
  const view = await render(<HubSection section={name} home={<Home />} page={(p) => <Detail page={p} />} />);
  const main = view.container.querySelector('main.hub') as HTMLElement;
  const click = async (label: string) => {
    const b = [...view.container.querySelectorAll('button')].find((e) => e.textContent === label && !e.closest('[hidden]'));
    if (!b) throw new Error(`no visible button ${label}`);
    await act(async () => {
      b.focus();
      b.click();
    });
  };
  const pages = () => [...main.querySelectorAll(':scope > .hub-page')].map((p) => `${(p as HTMLElement).dataset.page ?? 'home'}:${(p as HTMLElement).hidden ? 'hidden' : 'shown'}`);
  return { view, main, click, pages };
}

describe('the Hub section', () => {
  it('is a focusable main named after its section, with the home and no breadcrumb at first', async () => {
    const { view, main, pages } = await section('Artists');
    expect([main.getAttribute('aria-label'), main.tabIndex]).toEqual(['Artists Hub', -1]);
    expect(pages()).toEqual(['home:shown']);
    expect(view.container.querySelector('.hub-breadcrumb')).toBeNull();
    await view.unmount();
  });

  it('keeps every page mounted, hidden and inert under the top one, and focuses the section going deeper', async () => {
    const { view, main, click, pages } = await section();
    await click('Song one');
    expect(document.activeElement).toBe(main);
    await click('Artist of s1');
    await click('Thread of artist-of-s1');
    expect(pages()).toEqual(['home:hidden', 'song:hidden', 'artist:hidden', 'thread:shown']);
    const hidden = [...main.querySelectorAll(':scope > .hub-page')].slice(0, 3);
    expect(hidden.every((p) => p.hasAttribute('inert'))).toBe(true);
    expect(view.container.querySelector('.hub-breadcrumb')?.textContent).toBe('← BackLibrary/ thread');
    // The section's name empties the stack at once.
    await click('Library');
    expect(pages()).toEqual(['home:shown']);
    expect(view.container.querySelector('.hub-breadcrumb')).toBeNull();
    await view.unmount();
  });

  it('going back restores the scroll position and the focus of each depth', async () => {
    const { view, main, click, pages } = await section();
    main.scrollTop = 480;
    await click('Song two');
    expect(main.scrollTop).toBe(0);
    main.scrollTop = 120;
    await click('Artist of s2');
    await click('← Back');
    expect(pages()).toEqual(['home:hidden', 'song:shown']);
    expect(main.scrollTop).toBe(120);
    expect(document.activeElement?.textContent).toBe('Artist of s2');
    await click('← Back');
    expect(main.scrollTop).toBe(480);
    expect(document.activeElement?.textContent).toBe('Song two');
    await view.unmount();
  });

  it('focuses the section when the control that opened a page is gone or not shown', async () => {
    const { view, main, click } = await section();
    await click('Song one');
    // The card that opened the page disappears while the page is open.
    const card = [...view.container.querySelectorAll('.home button')].find((b) => b.textContent === 'Song one') as HTMLElement;
    card.remove();
    await click('← Back');
    expect(document.activeElement).toBe(main);
    await view.unmount();
  });

  it('a new page at a depth gets its own view, not the one of the page popped from there', async () => {
    const { view, click } = await section();
    await click('Song one');
    await click('← Back');
    await click('Song two');
    const shown = view.container.querySelector('.hub-page:not([hidden]) .detail') as HTMLElement;
    expect(shown.dataset.id).toBe('s2');
    await view.unmount();
  });

  it('starts the Community with a pending forum and follows the deep link without opening it twice', async () => {
    sendFeedback();
    const { view, pages, click } = await section('Community');
    expect(pages()).toEqual(['home:hidden', 'forum:shown']);
    expect(takePendingForum()).toBeNull();
    // The forum already on top: nothing new.
    await act(async () => sendFeedback());
    expect(pages()).toEqual(['home:hidden', 'forum:shown']);
    await click('Community');
    await act(async () => sendFeedback());
    expect(pages()).toEqual(['home:hidden', 'forum:shown']);
    expect(view.container.querySelector('.hub-breadcrumb')?.textContent).toBe('← BackCommunity/ forum');
    await view.unmount();
  });

  it('other sections ignore the forum deep link', async () => {
    const { view, pages } = await section('Library');
    await act(async () => sendFeedback());
    expect(pages()).toEqual(['home:shown']);
    await view.unmount();
  });
});
