import { act, createElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { documentView } from '../document/testing/documents';
import type { DocumentView } from '../document/types';
import { FakeShell, settle } from '../shell/testing/fakeShell';
import { song } from '../tab/testing/songs';
import { render, type Rendered } from '../testing/render';
import { studioTestPage } from './testing/studioPage';
import { StudioView } from './StudioView';
import { settingsReply } from '../transport/testing';

const mounted: Rendered[] = [];

studioTestPage(mounted);

const cell = (name: string) => ({ id: `c-${name}`, kind: 'audio', name, color: '', length: 16, looping: true, launchMode: 'trigger', quantise: null, practice: {}, rigs: [] });

/** The main window over a two-track song, its back end answering `get_session` with one track. */
async function studio(): Promise<Rendered> {
  const s = song({ tracks: [{ spaces: 16, highestFret: 24, hasTopText: true }, { spaces: 16 }] });
  const view: DocumentView = { song: s, status: { ...documentView().status, path: '/songs/a.kve', docId: 1 } };
  const fake = new FakeShell()
    .command('startup_path', () => '/songs/a.kve')
    .command('open_document', () => view)
    .command('transport_settings', () => settingsReply({ loop: null }))
    .command('recovery_list', () => [])
    .command('unfinished_takes', () => [])
    .command('get_session', () => ({ launchQuantise: '1 bar', tracks: [{ id: 'a-1', kind: 'audio', name: 'Guitar', color: '', slots: [cell('Riff'), null] }], scenes: [{ row: 0, name: 'Intro', section: [0, 16], rigs: [], tempo: 120 }] }));
  const rendered = await render(<StudioView shell={fake.openWindow('main')} role="main" active />);
  mounted.push(rendered);
  await act(async () => settle(60));
  return rendered;
}
// Each of the components mocked below counts the times the window draws it.
const counts = new Map<string, number>();
function counted(mod: Record<string, unknown>, names: string[]) {
  const out: Record<string, unknown> = { ...mod };
  for (const n of names) {
    const C = mod[n] as never;
    out[n] = (p: object) => {
      counts.set(n, (counts.get(n) ?? 0) + 1);
      return createElement(C, p);
    };
  }
  return out;
}
vi.mock('./ControlBar', async (o) => counted(await o(), ['ControlBar']));
vi.mock('./StudioLayout', async (o) => counted(await o(), ['StudioLayout']));
vi.mock('./dialogs/DialogHost', async (o) => counted(await o(), ['DialogHost']));
vi.mock('../arrangement/SectionStrip', async (o) => counted(await o(), ['SectionStrip']));
vi.mock('../session/SessionView', async (o) => counted(await o(), ['SessionView']));

describe('switching the main view', () => {
  // The click that shows the Session view draws the window once: the arrangement's editor and
  // lanes going away with it draw nothing more, whether the view is shown the first time (the
  // session not read yet) or again (the session held).
  it('draws the window once for each switch to the Session view', async () => {
    const view = await studio();
    const button = (name: string) => [...view.container.querySelectorAll<HTMLButtonElement>('.bar-view button')].find((b) => b.textContent?.startsWith(name))!;
    const drawn: Array<[string, Record<string, number>]> = [];
    for (const name of ['Session', 'Arrangement', 'Session']) {
      counts.clear();
      await act(async () => button(name).click());
      if (name === 'Session') drawn.push([name, Object.fromEntries(counts)]);
      await act(async () => settle(60));
    }
    const once = { ControlBar: 1, StudioLayout: 1, DialogHost: 1, SectionStrip: 1, SessionView: 1 };
    expect(drawn).toEqual([
      ['Session', once],
      ['Session', once],
    ]);
    expect(view.container.querySelector('.session-grid')).not.toBeNull();
  });
});
