import { act } from 'react';
import fc from 'fast-check';
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render, showIn, type Rendered } from '../testing/render';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import { AboutDialog, versionLine } from './About';
import { CreditsDialog, LicenceViewer } from './Credits';
import { readReply } from '../generated/commands';
import { builtinCredits, bundledCredits, byKind, linkable, type BundledCredit } from './credits';
import { findAll, foldCase, nextMatch, PAGE_SIZE, pageCount, pagePieces, prepareLicenceText } from './licenceSearch';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
});
const show = (node: Parameters<typeof render>[0]) => showIn(mounted, node);
const button = (root: ParentNode, label: string) => {
  const found = [...root.querySelectorAll('button')].find((b) => b.textContent === label);
  if (!found) throw new Error(`no button ${label}`);
  return found;
};
async function click(el: Element) {
  await act(async () => (el as HTMLElement).click());
  await flush();
}
async function type(input: HTMLInputElement, value: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await flush();
}
async function key(el: Element, name: string, shiftKey = false) {
  await act(async () => el.dispatchEvent(new KeyboardEvent('keydown', { key: name, shiftKey, bubbles: true })));
  await flush();
}

/** The reference: every code-point position where the query's folded code points match the text's. */
function naive(text: string, query: string): number[] {
  const fold = (s: string) =>
    [...s].map((ch) => {
      const lower = ch.toLowerCase();
      return [...lower].length === 1 ? lower : ch;
    });
  const t = fold(text);
  const q = fold(query);
  const out: number[] = [];
  if (q.length === 0) return out;
  for (let i = 0; i + q.length <= t.length; i++) if (q.every((c, j) => t[i + j] === c)) out.push(i);
  return out;
}

describe('the licence search', () => {
  it.each([
    ['aaaa', 'aaa', [0, 1]],
    ['MIT mit Mit', 'mit', [0, 4, 8]],
    ['MIT mit', 'MiT', [0, 4]],
    ['nothing here', 'mit', []],
    ['abc', '', []],
    // The capital I with a dot keeps its place: its lower case is two code points.
    ['\u0130stanbul istanbul', 'istanbul', [9]],
    ['\u0130stanbul', '\u0130st', [0]],
    // A final capital sigma folds like any other.
    ['ΟΔΟΣ οδος', 'οδοσ', [0]],
    // Positions count code points: the letters beyond the first plane count one each.
    ['\u{10400}x\u{10428}x', '\u{10428}x', [0, 2]],
    ['\u{1F600}mit', 'mit', [1]],
    // A lone half of a pair never matches inside a whole pair.
    ['\u{1F600}', '\ud83d', []],
    ['\u{1F600}', '\ude00', []],
    ['\ud83dx', '\ud83d', [0]],
  ])('%j finds %j at %j', (text, query, positions) => {
    expect(findAll(prepareLicenceText(text), query)).toEqual(positions);
    expect(naive(text, query)).toEqual(positions);
  });

  it('agrees with a naive code-point search on arbitrary text', () => {
    const letters = fc.constantFrom('a', 'A', 'm', 'I', 'T', 't', '\u0130', 'i', 'Σ', 'σ', 'ς', 'ß', '\u{10400}', '\u{10428}', '\ud83d', '\ude00', '\u{1F600}', 'ﬁ', ' ');
    const text = fc.oneof(fc.string({ unit: letters, maxLength: 60 }), fc.string({ unit: 'binary', maxLength: 60 }));
    const query = fc.oneof(fc.string({ unit: letters, minLength: 1, maxLength: 4 }), fc.string({ unit: 'binary', minLength: 1, maxLength: 3 }));
    fc.assert(
      fc.property(text, query, (t, q) => {
        expect(findAll(prepareLicenceText(t), q)).toEqual(naive(t, q));
      }),
      { numRuns: 2000 },
    );
  });

  it('folds without moving any position', () => {
    fc.assert(
      fc.property(fc.string({ unit: 'binary', maxLength: 80 }), (t) => {
        const folded = foldCase(t);
        expect(folded.length).toBe(t.length);
        expect([...folded].length).toBe([...t].length);
      }),
    );
  });

  it('selects the first from typing, the next forward and the one before backward, wrapping', () => {
    const m = [3, 10, 20];
    expect([nextMatch(m, -1, 'typing'), nextMatch(m, 20, 'typing')]).toEqual([3, 3]);
    expect([nextMatch(m, -1, 'forward'), nextMatch(m, 3, 'forward'), nextMatch(m, 10, 'forward'), nextMatch(m, 20, 'forward'), nextMatch(m, 12, 'forward')]).toEqual([3, 10, 20, 3, 20]);
    expect([nextMatch(m, 20, 'backward'), nextMatch(m, 10, 'backward'), nextMatch(m, 3, 'backward'), nextMatch(m, -1, 'backward'), nextMatch(m, 12, 'backward')]).toEqual([10, 3, 20, 20, 10]);
    expect([nextMatch([], 4, 'forward'), nextMatch([], -1, 'typing')]).toEqual([-1, -1]);
  });

  it('cuts pages of 12000 code points and marks the part of a match on each', () => {
    const text = 'a'.repeat(PAGE_SIZE - 2) + 'MIT' + 'b'.repeat(PAGE_SIZE) + 'c';
    const doc = prepareLicenceText(text);
    expect(pageCount(doc)).toBe(3);
    expect(pageCount(prepareLicenceText(''))).toBe(1);
    const first = pagePieces(doc, 0, PAGE_SIZE - 2, 3);
    expect([first.before.length, first.mark, first.after]).toEqual([PAGE_SIZE - 2, 'MI', '']);
    const second = pagePieces(doc, 1, PAGE_SIZE - 2, 3);
    expect([second.before, second.mark, second.after.length]).toEqual(['', 'T', PAGE_SIZE - 1]);
    expect(pagePieces(doc, 2, PAGE_SIZE - 2, 3)).toEqual({ before: 'bc', mark: '', after: '' });
    // A page of letters beyond the first plane holds 12000 of them, never half of one.
    const wide = prepareLicenceText('\u{1F600}'.repeat(PAGE_SIZE + 1));
    expect(pageCount(wide)).toBe(2);
    expect([...pagePieces(wide, 0, -1, 0).before].length).toBe(PAGE_SIZE);
    expect(pagePieces(wide, 1, PAGE_SIZE, 1)).toEqual({ before: '', mark: '\u{1F600}', after: '' });
  });
});

describe('the credits lists', () => {
  const builtin = (name: string) => ({ ...BUILTIN.plugins[0]!, name });
  const bundled = (name: string, donate?: string | null) => {
    const { donate: _, ...rest } = BUNDLED.plugins[0]!;
    return donate === undefined ? { ...rest, name } : { ...rest, name, donate };
  };

  it('leave out plug-ins without a name and give a missing donation address as the empty text', () => {
    expect(builtinCredits({ plugins: [builtin('Fernhollow'), builtin('')], problems: ['missing file'] })).toEqual({ plugins: [builtin('Fernhollow')], problems: ['missing file'] });
    const shipped = bundledCredits({ plugins: [bundled('Verb', null), bundled(''), bundled('Organ'), bundled('Pad', 'https://give.example')], problems: [] });
    expect(shipped.plugins.map((p) => [p.name, p.donate])).toEqual([
      ['Verb', ''],
      ['Organ', ''],
      ['Pad', 'https://give.example'],
    ]);
  });

  it.each<[string, () => unknown, string | null]>([
    ['whole built-in credits', () => readReply('builtin_plugins', BUILTIN), null],
    ['whole shipped credits', () => readReply('bundled_credits', BUNDLED), null],
    ['the notices text', () => readReply('third_party_notices', 'zlib licence'), null],
    ['a built-in plug-in without its components', () => readReply('builtin_plugins', { plugins: [{ ...BUILTIN.plugins[0], components: undefined }], problems: [] }), 'builtin_plugins does not match its declared type: reply.plugins[0].components should be an array, not missing.'],
    ['shipped credits without their problems', () => readReply('bundled_credits', { plugins: [] }), 'bundled_credits does not match its declared type: reply.problems should be an array, not missing.'],
    ['notices that are not text', () => readReply('third_party_notices', null), 'third_party_notices does not match its declared type: reply should be a text, not null.'],
  ])('a credits reply checked against its declared type: %s', (_name, read, refusal) => {
    if (refusal === null) expect(read).not.toThrow();
    else expect(read).toThrow(`The reply of ${refusal}`);
  });

  it('links only web addresses link.open takes', () => {
    expect(['http://a.org', 'HTTPS://a.org/x', 'Https://a.org'].map(linkable)).toEqual([true, true, true]);
    expect(['ftp://a.org', '', 'a.org', 'javascript:alert(1)', 'https://me@a.org', 'https://a.org/\n', `https://a.org/${'x'.repeat(2048)}`].map(linkable)).toEqual([false, false, false, false, false, false, false]);
  });

  it('puts the plug-ins under their kinds in order, an unknown kind with the effects', () => {
    const p = (name: string, kind: string) => ({ name, kind }) as BundledCredit;
    expect(byKind([p('A', 'midi'), p('B', 'effect'), p('C', 'instrument'), p('D', 'sampler')]).map((s) => [s.title, s.plugins.map((x) => x.name)])).toEqual([
      ['Instruments', ['C']],
      ['Effects', ['B', 'D']],
      ['MIDI tools', ['A']],
    ]);
    expect(byKind([])).toEqual([]);
  });
});

const BUILTIN = {
  plugins: [
    {
      id: 'fernhollow',
      name: 'Fernhollow',
      version: '2.1',
      copyright: '© 2026 The Tunvale developers',
      licence: 'GPL-3.0-only',
      description: 'A wavetable and convolution instrument.',
      source: 'Source code on request',
      sourcePublished: false,
      kind: 'instrument',
      vendor: 'Tunvale',
      by: 'The Tunvale developers',
      blurb: 'Wavetables and rooms.',
      hasGuide: false,
      components: [
        { name: 'JUCE', version: '7.0.5', licence: 'GPL-3.0', note: 'Debian package', url: 'https://juce.com', licenceText: 'JUCE terms' },
        { name: 'Wavetables', version: '', licence: 'CC0', note: '', url: 'ftp://tables.example', licenceText: '' },
      ],
      licenceText: '',
    },
  ],
  problems: ['licences/GPL-3.txt does not match its digest'],
};
/** The fields of a shipped plug-in's credit the dialog does not show. */
const SHIPPED_REST = { standsFor: '', section: '', group: '', blurb: '', description: '', plugins: [] };
const BUNDLED = {
  plugins: [
    { id: 'verb', name: 'Glass Verb', version: '1.2', kind: 'effect', by: 'Ann and Bo', licence: 'MIT', website: 'ftp://example.org/glass', source: 'https://example.org/glass-src', donate: '', licenceText: 'MIT licence text', ...SHIPPED_REST },
    { id: 'organ', name: 'Tone Organ', version: '0.9', kind: 'instrument', by: 'C', licence: 'GPL-3.0', website: 'HTTPS://example.org/organ', source: '', donate: 'https://example.org/give', licenceText: '', ...SHIPPED_REST },
  ],
  problems: ['Tone Organ: organ.lv2/manifest.ttl is missing'],
};

function creditsShell(builtin: () => unknown = () => BUILTIN, bundled: () => unknown = () => BUNDLED, notices: () => unknown = () => 'zlib licence') {
  const fake = new FakeShell();
  fake.command('builtin_plugins', builtin).command('bundled_credits', bundled).command('third_party_notices', notices);
  const shell = fake.openWindow('main');
  return { fake, shell };
}

async function showCredits(shell: ReturnType<FakeShell['openWindow']>, onClose = () => {}) {
  return show(
    <StoreProvider store={new WindowStore(shell, { events: null })}>
      <CreditsDialog openLink={(url) => shell.openLink(url)} tabAreaSite="https://tabarea.example" onClose={onClose} />
    </StoreProvider>,
  );
}

describe('the Credits and licences dialog', () => {
  it('lists the built-in plug-ins, TabArea, the tape samples and the shipped plug-ins by kind', async () => {
    const { fake, shell } = creditsShell();
    const v = await showCredits(shell);
    const list = v.container.querySelector('[aria-label="Plugin authors and licences"]')!;
    expect([...list.querySelectorAll('h3')].map((h) => h.textContent)).toEqual(['Tunvale instruments', 'TabArea tabs', 'Tape keyboard samples', 'Installation needs attention', 'Instruments', 'Effects']);
    const builtin = list.querySelector('.credits-builtin')!;
    expect(builtin.textContent).toContain('Fernhollow © 2026 The Tunvale developers, GPL-3.0-only');
    expect(builtin.textContent).toContain('Built into Tunvale. A wavetable and convolution instrument.');
    // An unpublished source is text, not a link; a component's ftp address has no link.
    const source = builtin.querySelector('.credit-placeholder')!;
    expect([source.textContent, source.closest('a')]).toEqual(['Source code on request', null]);
    expect([...builtin.querySelectorAll('.credit-components li')].map((li) => li.textContent)).toEqual(['JUCE 7.0.5 · GPL-3.0 (Debian package) Website', 'Wavetables · CC0']);
    expect([...builtin.querySelectorAll('summary')].map((s) => s.textContent)).toEqual(['Licence text for Fernhollow (GPL-3.0-only)', 'Licence text for JUCE (GPL-3.0)']);
    expect(builtin.querySelector('details pre')!.textContent).toBe('Licence text was not provided by this installation.');
    expect(builtin.querySelector('.credit-problems')!.textContent).toBe('licences/GPL-3.txt does not match its digest');
    // The ftp website shows no link; each link only when its address qualifies.
    const links = (name: string) => [...list.querySelectorAll(`nav[aria-label="${name} links"] a`)].map((a) => [a.textContent, a.getAttribute('href')]);
    expect(links('Glass Verb')).toEqual([['Source code', 'https://example.org/glass-src']]);
    expect(links('Tone Organ')).toEqual([
      ['Website', 'HTTPS://example.org/organ'],
      ['Support the authors', 'https://example.org/give'],
    ]);
    expect(links('TabArea')).toEqual([['TabArea', 'https://tabarea.example']]);
    expect(list.textContent).toContain('By Ann and Bo');
    expect(list.textContent).toContain('VSCO 2 Community Edition by Versilian Studios · CC0.');
    // A link opens through the shell's link.open, not in the page.
    await click(list.querySelector('nav[aria-label="Tone Organ links"] a')!);
    expect(fake.openedLinks).toEqual(['HTTPS://example.org/organ']);
  });

  it('says so when no plug-ins were reported, and hides the built-in section when that list fails', async () => {
    const { shell } = creditsShell(
      () => {
        throw new Refusal('no catalogue');
      },
      () => ({ plugins: [], problems: [] }),
    );
    const v = await showCredits(shell);
    expect(v.container.querySelector('.credits-builtin')).toBeNull();
    expect(v.container.querySelector('[role=alert]')).toBeNull();
    expect(v.container.textContent).toContain('No bundled plugin credits were reported by this installation.');
  });

  it('shows a failed credits read with its retry, which reads the credits again and keeps the window\'s own plug-ins', async () => {
    let fail = true;
    const { fake, shell } = creditsShell(undefined, () => {
      if (fail) throw new Refusal('bundled.json: unexpected end');
      return BUNDLED;
    });
    const v = await showCredits(shell);
    expect(v.container.querySelector('[role=alert]')!.textContent).toBe('Could not read credits: bundled.json: unexpected end Retry credits');
    expect(v.container.querySelector('.credits-builtin')).not.toBeNull();
    expect(v.container.querySelector('.credits-kind')).toBeNull();
    fail = false;
    await click(button(v.container, 'Retry credits'));
    expect(v.container.querySelector('[role=alert]')).toBeNull();
    expect(v.container.querySelectorAll('.credits-kind')).toHaveLength(2);
    // The program's own plug-ins are the window's catalogue, read once.
    expect([fake.callsOf('builtin_plugins', 'command').length, fake.callsOf('bundled_credits', 'command').length]).toEqual([1, 2]);
  });

  it('switches to the licences, loaded once, and closes on Escape and its button', async () => {
    const { fake, shell } = creditsShell();
    const onClose = vi.fn();
    const v = await showCredits(shell, onClose);
    expect(fake.callsOf('third_party_notices', 'command')).toHaveLength(0);
    await click(button(v.container, 'Open-source licences'));
    expect(button(v.container, 'Open-source licences').getAttribute('aria-pressed')).toBe('true');
    expect(v.container.querySelector('[aria-label="Licence text"]')!.textContent).toBe('zlib licence');
    await click(button(v.container, 'Included plugins'));
    await click(button(v.container, 'Open-source licences'));
    expect(fake.callsOf('third_party_notices', 'command')).toHaveLength(1);
    await key(v.container.querySelector('.dialog')!, 'Escape');
    await click(button(v.container, 'Close credits'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('the licence viewer', () => {
  // "mit" on the first, second and fourth pages (and twice, overlapping nothing, on the second).
  const filler = (n: number) => 'x'.repeat(n);
  const notices = `${filler(100)}MIT${filler(PAGE_SIZE)}mit${filler(50)}Mit${filler(2 * PAGE_SIZE)}mIt`;
  const positions = [100, 100 + 3 + PAGE_SIZE, 100 + 3 + PAGE_SIZE + 3 + 50, 100 + 3 + PAGE_SIZE + 3 + 50 + 3 + 2 * PAGE_SIZE];

  async function viewer(text: unknown = notices) {
    const fake = new FakeShell();
    fake.command('third_party_notices', typeof text === 'function' ? (text as () => unknown) : () => text);
    const shell = fake.openWindow('main');
    const v = await show(
      <StoreProvider store={new WindowStore(shell, { events: null })}>
        <LicenceViewer />
      </StoreProvider>,
    );
    return { v, fake };
  }
  const status = (v: Rendered) => v.container.querySelector('.licence-status')!.textContent;
  const pageLine = (v: Rendered) => v.container.querySelector('[aria-label="Licence pages"] span')!.textContent;
  const marked = (v: Rendered) => v.container.querySelector('[aria-label="Licence text"] mark')?.textContent ?? null;

  it('finds "mit" from page 1, steps through every match with Next and wraps to the first', async () => {
    const scrolled: Element[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    onTestFinished(() => {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    });
    const { v } = await viewer();
    expect([status(v), pageLine(v)]).toEqual(['Full notices are available across the pages below.', 'Page 1 of 4']);
    expect(button(v.container, 'Next match').disabled).toBe(true);
    const field = v.container.querySelector<HTMLInputElement>('input[type=search]')!;
    await type(field, 'mit');
    expect([status(v), pageLine(v), marked(v)]).toEqual(['Selected match starts on page 1. Enter finds next; Shift+Enter finds previous.', 'Page 1 of 4', 'MIT']);
    expect(scrolled.at(-1)?.tagName).toBe('MARK');
    const seen: string[] = [];
    for (let i = 0; i < positions.length; i++) {
      await click(button(v.container, 'Next match'));
      seen.push(`${pageLine(v)} ${marked(v)}`);
    }
    expect(seen).toEqual(['Page 2 of 4 mit', 'Page 2 of 4 Mit', 'Page 4 of 4 mIt', 'Page 1 of 4 MIT']);
    // Backward from the first wraps to the last; Shift+Enter and Enter in the field step too.
    await click(button(v.container, 'Previous match'));
    expect(pageLine(v)).toBe('Page 4 of 4');
    await key(field, 'Enter', true);
    expect([pageLine(v), marked(v)]).toEqual(['Page 2 of 4', 'Mit']);
    await key(field, 'Enter');
    expect([pageLine(v), marked(v)]).toEqual(['Page 4 of 4', 'mIt']);
    // Only the current page is in the document.
    expect(v.container.querySelector('[aria-label="Licence text"]')!.textContent!.length).toBeLessThanOrEqual(PAGE_SIZE);
  });

  it('pages by hand, scrolls an unmarked page to its top, and says when nothing matches', async () => {
    const { v } = await viewer();
    const pre = v.container.querySelector<HTMLPreElement>('[aria-label="Licence text"]')!;
    expect(button(v.container, 'Previous page').disabled).toBe(true);
    pre.scrollTop = 300;
    await click(button(v.container, 'Next page'));
    expect([pageLine(v), pre.scrollTop]).toEqual(['Page 2 of 4', 0]);
    await click(button(v.container, 'Next page'));
    await click(button(v.container, 'Next page'));
    expect([pageLine(v), button(v.container, 'Next page').disabled]).toEqual(['Page 4 of 4', true]);
    const field = v.container.querySelector<HTMLInputElement>('input[type=search]')!;
    await type(field, 'zlib');
    expect([status(v), button(v.container, 'Next match').disabled, button(v.container, 'Previous match').disabled, pageLine(v)]).toEqual(['No matches.', true, true, 'Page 4 of 4']);
    await type(field, '');
    expect(status(v)).toBe('Full notices are available across the pages below.');
  });

  it('shows the build note for an empty text, and a failed read with its retry', async () => {
    const empty = await viewer('');
    expect(empty.v.container.textContent).toBe('This build does not include open-source notices. Development builds may omit them.');
    let fail = true;
    const { v, fake } = await viewer(() => {
      if (fail) throw new Refusal('THIRD-PARTY-NOTICES.txt: permission denied');
      return 'MIT';
    });
    expect(v.container.querySelector('[role=alert]')!.textContent).toBe('Could not read licences: THIRD-PARTY-NOTICES.txt: permission denied Retry licences');
    fail = false;
    await click(button(v.container, 'Retry licences'));
    expect([v.container.querySelector('[role=alert]'), v.container.querySelector('[aria-label="Licence text"]')!.textContent]).toEqual([null, 'MIT']);
    expect(fake.callsOf('third_party_notices', 'command')).toHaveLength(2);
  });
});

describe('the About dialog', () => {
  it('shows the version the shell gives, or says it is unknown', () => {
    expect([versionLine('1.4.2'), versionLine(''), versionLine(null), versionLine(3)]).toEqual(['Tunvale version 1.4.2', 'Tunvale (version unknown)', 'Tunvale (version unknown)', 'Tunvale (version unknown)']);
  });

  it('reads the version, opens the credits and closes', async () => {
    let answer: (v: unknown) => void = () => {};
    const openCredits = vi.fn();
    const onClose = vi.fn();
    const v = await show(<AboutDialog version={() => new Promise((r) => (answer = r))} openCredits={openCredits} onClose={onClose} />);
    const line = () => v.container.querySelector('[aria-label=Version]')!.textContent;
    expect(line()).toBe('Reading the version…');
    await act(async () => answer('0.9.1'));
    expect(line()).toBe('Tunvale version 0.9.1');
    await click(button(v.container, 'Credits…'));
    expect(openCredits).toHaveBeenCalledTimes(1);
    await click(button(v.container, 'OK'));
    await key(v.container.querySelector('.about-dialog')!, 'Escape');
    expect(onClose).toHaveBeenCalledTimes(2);
    const failed = await show(<AboutDialog version={() => Promise.reject(new Error('no shell'))} openCredits={() => {}} onClose={() => {}} />);
    expect(failed.container.querySelector('[aria-label=Version]')!.textContent).toBe('Tunvale (version unknown)');
  });
});
