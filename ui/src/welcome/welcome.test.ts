import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { KeyStore } from '../keys/store';
import { DEFAULT_LAYOUT, LayoutStore, BarsStore } from '../settings/layout';
import { WorkspaceStore, MINE_ID, MAX_WORKSPACES } from '../workspaces/workspaces';
import { MemoryStorage } from '../testing/storage';
import { DAWS, GOALS, KEEP_OPTIONS, chooseDaw, normaliseAnswers, parseSetupRecord, toggleGoal, type Answers, type DawId, type KeepId } from './answers';
import { KEYS_KELVANE, KEYS_OWN, NO_GOALS, buildWorkspace, picture, summary } from './buildWorkspace';
import { FirstRunFlow, type FlowHost } from './flow';
import { startupDialogShowing } from './startup';
import { TOUR_STEPS, chooseSteps, expandTour, tourFor } from './tour';

const answers = (goals: Answers['goals'], daw: DawId = 'none', keep: KeepId = 'both', headers?: 'right'): Answers => ({ goals, daw, keep, ...(headers ? { headers } : {}) });

describe('the set-up record', () => {
  it.each<[string, unknown, unknown]>([
    ['an unknown state is no record', { state: 'later', answers: { goals: ['write'] } }, null],
    ['not an object', 'done', null],
    ['due with nothing', { state: 'due' }, { state: 'due', answers: { goals: [], daw: 'none', keep: 'both' } }],
    [
      'known goals, duplicates dropped, order kept',
      { state: 'done', answers: { goals: ['jam', 'x', 'write', 'jam', 3, 'practise'], daw: 'fl', keep: 'layout' } },
      { state: 'done', answers: { goals: ['jam', 'write', 'practise'], daw: 'fl', keep: 'layout' } },
    ],
    ['unknown daw and keep fall back', { state: 'skipped', answers: { daw: 'cakewalk', keep: 'some' } }, { state: 'skipped', answers: { goals: [], daw: 'none', keep: 'both' } }],
    ['headers only with Ableton Live', { state: 'done', answers: { daw: 'reaper', headers: 'right' } }, { state: 'done', answers: { goals: [], daw: 'reaper', keep: 'both' } }],
    ['headers kept as right', { state: 'done', answers: { daw: 'ableton', headers: 'right' } }, { state: 'done', answers: { goals: [], daw: 'ableton', keep: 'both', headers: 'right' } }],
    ['headers other than right', { state: 'done', answers: { daw: 'ableton', headers: 'left' } }, { state: 'done', answers: { goals: [], daw: 'ableton', keep: 'both' } }],
  ])('%s', (_name, stored, expected) => {
    expect(parseSetupRecord(stored)).toEqual(expected);
  });

  it('random JSON never throws and always reads in range', () => {
    fc.assert(
      fc.property(fc.jsonValue(), fc.jsonValue(), (answersValue, state) => {
        for (const value of [answersValue, { state: 'done', answers: answersValue }, { state, answers: answersValue }]) {
          const record = parseSetupRecord(value);
          if (record === null) continue;
          expect(['due', 'done', 'skipped']).toContain(record.state);
          const a = record.answers;
          expect(new Set(a.goals).size).toBe(a.goals.length);
          for (const g of a.goals) expect(GOALS.map((x) => x.id)).toContain(g);
          expect(DAWS.map((d) => d.id)).toContain(a.daw);
          expect(KEEP_OPTIONS.map((k) => k.id)).toContain(a.keep);
          if (a.headers !== undefined) expect([a.daw, a.headers]).toEqual(['ableton', 'right']);
          expect(normaliseAnswers(a)).toEqual(a);
        }
      }),
      { numRuns: 300, seed: 142 },
    );
  });

  it('picking goals keeps their order; choosing a DAW drops headers unless it is Ableton Live', () => {
    let a = toggleGoal(toggleGoal(toggleGoal(answers([]), 'jam'), 'write'), 'record');
    a = toggleGoal(a, 'write');
    expect(a.goals).toEqual(['jam', 'record']);
    const live = answers([], 'ableton', 'both', 'right');
    expect(chooseDaw(live, 'ableton').headers).toBe('right');
    expect(chooseDaw(live, 'fl').headers).toBeUndefined();
  });
});

describe('building a workspace', () => {
  it('practise then write: Practise with the browser on, and both notes word for word', () => {
    const { setup, notes } = buildWorkspace(answers(['practise', 'write']));
    expect(setup.layout).toEqual({ ...DEFAULT_LAYOUT, browser: true });
    expect(setup.keySet).toBe('tunvale');
    expect(notes).toEqual(['Learn and practise songs: the tab and the control bar, nothing else.', 'Write tab adds: the tab with the browser for sounds beside it.', KEYS_OWN]);
  });

  it('further goals add their panels, detail page, mixer place and toolbar under their conditions', () => {
    // Practise shows no detail view: Jam's detail page and mixer place come with it; Session without the Session view becomes detail.
    const jam = buildWorkspace(answers(['practise', 'jam'])).setup;
    expect(jam.layout).toMatchObject({ browser: true, detail: true, detailTab: 'devices', mixer: true, view: 'arrangement', mixerPlace: 'detail' });
    const produce = buildWorkspace(answers(['write', 'produce', 'kelvane'])).setup;
    expect(produce.layout).toMatchObject({ browser: true, detail: true, detailTab: 'mixer', io: true, sends: true, mixer: true, tempoLane: true, tabEditor: false, overview: true });
    expect(produce.bars.mainToolbar).toBe(true);
    // Record shows the detail view: Produce's page does not replace it.
    expect(buildWorkspace(answers(['record', 'produce'])).setup.layout.detailTab).toBe('devices');
    // Jam first keeps its Session mixer.
    expect(buildWorkspace(answers(['jam', 'record'])).setup.layout).toMatchObject({ view: 'session', mixerPlace: 'session', io: true });
    expect(buildWorkspace(answers([])).notes).toEqual([NO_GOALS, KEYS_OWN]);
  });

  const dawCases = DAWS.flatMap((d) => KEEP_OPTIONS.map((k) => [d.id, k.id] as const));
  it.each(dawCases)('DAW %s, keep %s: its layout note and its key set', (daw, keep) => {
    const { setup, notes } = buildWorkspace(answers(['write'], daw, keep));
    const label = DAWS.find((d) => d.id === daw)!.label;
    const changes = daw !== 'none' && keep !== 'none';
    const likeNote = notes.find((n) => n.startsWith('Like '));
    expect(likeNote !== undefined).toBe(changes);
    if (likeNote) expect(likeNote.startsWith(`Like ${label.replace(' (tab software)', '')}:`)).toBe(true);
    const expectedSet = keep === 'both' && daw !== 'none' ? DAWS.find((d) => d.id === daw)!.keySet! : 'tunvale';
    expect(setup.keySet).toBe(expectedSet);
    const keyNotes = notes.filter((n) => n.startsWith('Keys:'));
    expect(keyNotes).toEqual(
      expectedSet === 'tunvale' ? [KEYS_OWN] : [`Keys: the ${label} habits, with Kelvane's typing keys untouched in the tab editor. Tools > Options > Keys shows and changes every key.`],
    );
    expect(notes.at(-1)!.startsWith('Keys:')).toBe(true);
    if (!changes) expect(setup.layout).toEqual(buildWorkspace(answers(['write'])).setup.layout);
  });

  it.each<[string, Answers, Record<string, unknown>, string]>([
    [
      'Logic',
      answers(['practise'], 'logic'),
      { controlBar: 'top', browser: true, browserSide: 'left', io: true, detail: true, mixerPlace: 'detail' },
      'Like Logic or GarageBand: the control bar on top, inputs and outputs on the track headers, the mixer and editors in the bottom panel.',
    ],
    [
      'Pro Tools turns a mixer page into devices',
      answers(['produce'], 'protools', 'layout'),
      { mixerPlace: 'window', io: true, browser: false, detailTab: 'devices' },
      'Like Pro Tools: the mixer in a window of its own beside the editing window, inputs and outputs on every track, the browser hidden until you ask.',
    ],
    [
      'FL Studio from an arrangement layout',
      answers(['write'], 'fl'),
      { view: 'session', browser: true, browserSide: 'left', mixerPlace: 'window', detail: true, detailTab: 'clip' },
      'Like FL Studio: the Session (patterns to launch) opens first, the browser on the left, the mixer in its own window, the note editor at the bottom.',
    ],
    [
      'FL Studio with jam: already the Session',
      answers(['jam'], 'fl'),
      { view: 'session', mixerPlace: 'window' },
      'Like FL Studio: the browser on the left, the mixer in its own window, the note editor at the bottom.',
    ],
    ['Reaper', answers(['write'], 'reaper'), { mixerPlace: 'detail', detail: true, detailTab: 'mixer', browser: false, density: 'compact' }, 'Like Reaper: the mixer docked at the bottom, the browser hidden until you ask, compact rows.'],
    [
      'Cubase',
      answers(['practise'], 'cubase'),
      { io: true, mixerPlace: 'detail', detail: true, detailTab: 'mixer', browser: true, browserSide: 'right' },
      'Like Cubase or Studio One: inputs and outputs on the track headers, the mixer in the lower zone, the browser on the right.',
    ],
    [
      'Guitar Pro over an arrangement',
      answers(['produce'], 'guitarpro'),
      { browserSide: 'right', io: false, sends: false, mixer: false, tempoLane: false, mixerPlace: 'detail', tabEditor: true, overview: false },
      'Like Guitar Pro: the tab over the whole window first, the sounds panel on the right, no studio panels until you ask.',
    ],
    [
      'Guitar Pro with Kelvane classic: already the tab',
      answers(['kelvane'], 'guitarpro', 'layout'),
      { tabEditor: true },
      'Like Guitar Pro: the sounds panel on the right, no studio panels until you ask.',
    ],
    [
      'Ableton Live with headers on the right',
      answers([], 'ableton', 'both', 'right'),
      { headerSide: 'right' },
      "Like Ableton Live: Tunvale's standard layout already is (browser on the left, the detail view at the bottom, Tab between the Arrangement and the Session).",
    ],
  ])('%s', (_name, given, layout, note) => {
    const { setup, notes } = buildWorkspace(given);
    expect(setup.layout).toMatchObject(layout);
    expect(notes).toContain(note);
  });

  it('Ableton Live: the headers note only when asked', () => {
    const right = 'Track headers on the right of the lanes, as you asked: the tab, the clips and the rulers start at the left edge. Customise moves them back.';
    expect(buildWorkspace(answers([], 'ableton', 'both', 'right')).notes).toContain(right);
    expect(buildWorkspace(answers([], 'ableton')).notes).not.toContain(right);
    expect(buildWorkspace(answers([], 'ableton')).setup.layout.headerSide).toBe('left');
  });

  it('coming from Kelvane with FL Studio keeps Tunvale’s own keys', () => {
    const { setup, notes } = buildWorkspace(answers(['kelvane'], 'fl'));
    expect(setup.keySet).toBe('tunvale');
    expect(notes.filter((n) => n.startsWith('Keys:'))).toEqual([KEYS_KELVANE]);
    // With Ableton Live (whose set is Tunvale's own) the ordinary note stays.
    expect(buildWorkspace(answers(['kelvane'], 'ableton')).notes.filter((n) => n.startsWith('Keys:'))).toEqual([KEYS_OWN]);
  });
});

describe('the summary and the picture', () => {
  it.each<[string, Answers, string]>([
    ['no answers', answers([]), "Opens with the Arrangement; browser hidden; mixer in the detail view; control bar at the top; slim track headers; comfortable rows; Tunvale's own keys."],
    [
      'produce with Reaper',
      answers(['produce'], 'reaper'),
      'Opens with the Arrangement; browser hidden; mixer in the detail view; control bar at the top; track headers with inputs and outputs, sends, volume and pan; compact rows; keys like Reaper.',
    ],
    ['Kelvane with Guitar Pro', answers(['kelvane'], 'guitarpro', 'layout'), "Opens with the tab over the whole window; browser on the right; mixer in the detail view; control bar at the top; slim track headers; comfortable rows; Tunvale's own keys."],
    [
      'jam with FL Studio',
      answers(['jam'], 'fl'),
      'Opens with the Session; browser on the left; mixer in its own window; control bar at the top; volume and pan'.replace('volume and pan', 'track headers with volume and pan') + '; comfortable rows; keys like FL Studio.',
    ],
    [
      'headers on the right',
      answers([], 'ableton', 'both', 'right'),
      "Opens with the Arrangement; browser hidden; mixer in the detail view; control bar at the top; slim track headers; track headers on the right of the lanes; comfortable rows; Tunvale's own keys.",
    ],
  ])('%s', (_name, given, text) => {
    const { setup } = buildWorkspace(given);
    expect(summary(setup)).toBe(text);
    expect(picture(setup).label).toBe(`A drawing of the window: ${text}`);
  });

  it.each<[string, Answers, Array<[string, string, string?]>]>([
    ['produce', answers(['produce']), [['controlBar', 'Control bar'], ['browser', 'Browser'], ['headers', 'In/Out · Sends · Vol'], ['main', 'Arrangement'], ['detail', 'Mixer']]],
    ['the tab over the window', answers(['kelvane']), [['controlBar', 'Control bar'], ['main', 'Tab editor']]],
    ['a Session mixer', answers(['jam']), [['controlBar', 'Control bar'], ['browser', 'Browser'], ['main', 'Session', 'Mixer'], ['detail', 'Devices']]],
    ['a mixer window', answers(['write'], 'fl'), [['controlBar', 'Control bar'], ['browser', 'Browser'], ['main', 'Session'], ['detail', 'Clip editor'], ['mixerWindow', 'Mixer', 'its own window']]],
    ['slim headers', answers(['practise']), [['controlBar', 'Control bar'], ['headers', 'Tracks'], ['main', 'Arrangement']]],
  ])('the picture of %s', (_name, given, boxes) => {
    expect(picture(buildWorkspace(given).setup).boxes.map((b) => (b.inner ? [b.kind, b.text, b.inner] : [b.kind, b.text]))).toEqual(boxes);
  });
});

describe('the tour', () => {
  it.each<[string, Answers['goals'], string[]]>([
    ['write, record and produce give five and help', ['write', 'record', 'produce'], ['typing', 'arm-record', 'arrangement', 'tab-editor', 'rig', 'help']],
    ['one goal takes its own steps, then those serving it', ['practise'], ['loop-slow', 'play-along', 'practice-mode', 'rig', 'session-practice', 'help']],
    ['kelvane has three of its own, then typing serves it', ['kelvane'], ['kelvane-where', 'kelvane-toolbar', 'typing', 'help']],
    ['jam: a step of two goals is its first goal\'s own', ['jam'], ['session', 'session-practice', 'play-along', 'mixer', 'help']],
    ['rounds alternate between goals', ['jam', 'kelvane'], ['session', 'kelvane-where', 'session-practice', 'kelvane-toolbar', 'play-along', 'help']],
  ])('%s', (_name, goals, ids) => {
    const chosen = chooseSteps(goals);
    expect(chosen).toEqual(ids);
    expect(chosen.length).toBeLessThanOrEqual(6);
  });

  it('every step of the table is there once, help last', () => {
    expect(TOUR_STEPS).toHaveLength(17);
    expect(new Set(TOUR_STEPS.map((s) => s.id)).size).toBe(17);
    expect(TOUR_STEPS.at(-1)!.id).toBe('help');
  });

  it('placeholders take the first free key, else the key, else the fallback, with overridden keys', () => {
    const keys = new KeyStore(new MemoryStorage());
    expect(expandTour('{practice.loop|the Loop button} · {view.info|?} · {no.such|x} · {tab.barLine|\\|}', keys)).toBe(`L · ? · x · ${keys.keysOf('tab.barLine').free[0] ?? keys.keysOf('tab.barLine').keys[0] ?? '|'}`);
    keys.setOverrides('tunvale', { 'practice.loop': { keys: ['Ctrl+Alt+L'], free: [] }, 'view.info': { keys: [] }, 'practice.slower': { free: ['S'] } });
    expect(expandTour('{practice.loop|the Loop button}, {view.info|?}, {practice.slower|−5}', keys)).toBe('Ctrl+Alt+L, ?, S');
    const step = tourFor(['practise'], { ...DEFAULT_LAYOUT }, keys)[0]!;
    expect(step.text).toContain(`(or Ctrl+Alt+L loops the section at the cursor). S and ${keys.keysOf('practice.faster').free[0]} change the speed`);
  });

  it('texts follow the browser side and the mixer place', () => {
    const keys = new KeyStore(new MemoryStorage());
    const texts = (layout: Partial<typeof DEFAULT_LAYOUT>) => Object.fromEntries(tourFor(['write', 'produce'], { ...DEFAULT_LAYOUT, ...layout }, keys).map((s) => [s.id, s.text]));
    expect(texts({ browserSide: 'right' }).sounds).toContain(' is on the right: click a sound');
    expect(texts({ mixerPlace: 'window' }).mixer).toContain('in this workspace it opens in its own window.');
    expect(texts({ mixerPlace: 'session' }).mixer).toContain("it sits under the Session's columns.");
    expect(texts({}).mixer).toContain('it opens under the tracks.');
  });

  it('without goals: the default tour of five steps', () => {
    const steps = tourFor([], { ...DEFAULT_LAYOUT }, new KeyStore(new MemoryStorage()));
    expect(steps.map((s) => s.title)).toEqual(['The Arrangement', 'Track headers', 'The detail view', 'The Session', 'Help as you go']);
    expect(steps.every((s) => !/\{[a-z]/.test(s.text))).toBe(true);
  });
});

// The first-run flow, with fakes for the guitar set-up and the customising panel (the flow only
// opens and hears them), over the real workspace store.
function flowOn(storage: Storage, options: { fullOfWorkspaces?: boolean } = {}) {
  const layout = new LayoutStore(storage, null);
  const bars = new BarsStore(storage);
  const chosen: string[] = [];
  const workspaces = new WorkspaceStore({ storage, layout, bars, hooks: { chooseKeySet: (id) => chosen.push(id) } });
  const neverStored = layout.layoutNeverStored();
  const log: string[] = [];
  const host: FlowHost = {
    storage,
    workspaces,
    showError: (t) => log.push(`error: ${t}`),
    run: (id) => log.push(`run ${id}`),
    sendFeedback: () => log.push('feedback'),
  };
  if (options.fullOfWorkspaces) for (let i = workspaces.list().list.length; i < MAX_WORKSPACES; i++) workspaces.saveAs(`W${i}`);
  const flow = new FirstRunFlow(host);
  flow.start(neverStored);
  const shown = () => {
    const s = flow.state;
    return [s.dialog ? (s.dialog.kind === 'wizard' ? `wizard ${s.dialog.mode}` : s.dialog.kind === 'tour' ? `tour${s.dialog.extra ? ' +extra' : ''}` : s.dialog.kind) : null, s.guitar ? 'guitar' : null, s.customise ? `customise ${s.customise}` : null]
      .filter(Boolean)
      .join(', ');
  };
  return { flow, workspaces, layout, chosen, log, shown };
}

describe('the order of the first-run dialogs', () => {
  const setupOf = (storage: Storage) => JSON.parse(storage.getItem('tunvale.setup') ?? 'null');

  it('a first start: due, the wizard, Looks good, mine takes the setup, then the guitar set-up and the tour', () => {
    const storage = new MemoryStorage();
    const { flow, workspaces, chosen, shown, layout } = flowOn(storage);
    expect(setupOf(storage)).toEqual({ state: 'due', answers: { goals: [], daw: 'none', keep: 'both' } });
    expect(shown()).toBe('wizard first');
    expect(startupDialogShowing()).toBe(true);
    flow.wizardBuilt(answers(['practise', 'write'], 'fl'), false);
    expect(setupOf(storage)).toEqual({ state: 'done', answers: { goals: ['practise', 'write'], daw: 'fl', keep: 'both' } });
    const mine = workspaces.list().list.find((w) => w.id === MINE_ID)!;
    expect(workspaces.current().id).toBe(MINE_ID);
    expect(mine.keySet).toBe('fl');
    expect(mine.base.layout).toEqual(mine.layout);
    expect(layout.snapshot()).toMatchObject({ view: 'session', mixerPlace: 'window', browser: true });
    expect(chosen.at(-1)).toBe('fl');
    expect(shown()).toBe('guitar');
    flow.guitarClosed('next');
    expect(shown()).toBe('tour +extra');
    flow.tourClosed(true);
    expect(storage.getItem('tunvale.welcomeSeen')).toBe('1');
    expect(shown()).toBe('customise Done');
    flow.customiseClosed();
    expect(shown()).toBe('');
    expect(startupDialogShowing()).toBe(false);
    // The next start opens nothing.
    storage.setItem('tunvale.firstRun', 'done');
    expect(flowOn(storage).shown()).toBe('');
  });

  it('a due record opens the wizard at every start until it is answered', () => {
    const storage = new MemoryStorage();
    flowOn(storage);
    storage.setItem('tunvale.firstRun', 'skipped');
    storage.setItem('tunvale.welcomeSeen', '1');
    expect(flowOn(storage).shown()).toBe('wizard first');
  });

  it.each<[string, Record<string, string>, string]>([
    ['a stored layout is no first start: the guitar set-up', { 'tunvale.layout': '{}' }, 'guitar'],
    ['the guitar set-up ran: the welcome', { 'tunvale.firstRun': 'done' }, 'welcome'],
    ['the welcome was seen: nothing', { 'tunvale.welcomeSeen': '1' }, ''],
    ['a skipped record, neither marker: the guitar set-up', { 'tunvale.setup': '{"state":"skipped"}' }, 'guitar'],
    ['a record in an unknown state reads as none', { 'tunvale.setup': '{"state":"maybe"}' }, 'wizard first'],
  ])('%s', (_name, stored, expected) => {
    const storage = new MemoryStorage();
    for (const [k, v] of Object.entries(stored)) storage.setItem(k, v);
    expect(flowOn(storage).shown()).toBe(expected);
  });

  it('skipping on a first start: skipped, the guitar set-up, then the welcome it was never seen', () => {
    const storage = new MemoryStorage();
    const { flow, shown, workspaces } = flowOn(storage);
    const before = JSON.stringify(workspaces.current().layout);
    flow.wizardSkipped();
    expect(setupOf(storage).state).toBe('skipped');
    expect(JSON.stringify(workspaces.current().layout)).toBe(before);
    expect(shown()).toBe('guitar');
    storage.setItem('tunvale.firstRun', 'skipped');
    flow.guitarClosed('next');
    expect(shown()).toBe('welcome');
    flow.welcomeClosed('close');
    expect(shown()).toBe('');
    expect(storage.getItem('tunvale.welcomeSeen')).toBe('1');
  });

  it('asked again: "My setup" made unique, goals without a guitar go to the tour; Change something… opens Customise', () => {
    const storage = new MemoryStorage();
    storage.setItem('tunvale.welcomeSeen', '1');
    storage.setItem('tunvale.firstRun', 'done');
    const { flow, workspaces, shown } = flowOn(storage);
    workspaces.saveAs('My setup');
    flow.askAgain();
    const dialog = flow.state.dialog;
    expect(dialog).toMatchObject({ kind: 'wizard', mode: 'again', name: 'My setup 2' });
    flow.wizardBuilt(answers(['produce']), false);
    expect(workspaces.current().name).toBe('My setup 2');
    expect(shown()).toBe('tour +extra');
    flow.tourClosed();
    // Change something…: Customise with "Looks good now", then the tour without the extra button.
    flow.askAgain();
    flow.wizardBuilt(answers(['write']), true);
    expect(shown()).toBe('customise Looks good now');
    flow.customiseClosed();
    expect(shown()).toBe('tour');
    flow.tourClosed();
    // Goals that need a guitar, the set-up already ran: the tour, not the set-up.
    flow.askAgain();
    flow.wizardBuilt(answers(['record']), true);
    flow.customiseClosed();
    expect(shown()).toBe('tour');
    flow.tourClosed();
    // Asked again and skipped: nothing changes.
    const count = workspaces.list().list.length;
    flow.askAgain();
    flow.wizardSkipped();
    expect(shown()).toBe('');
    expect(workspaces.list().list).toHaveLength(count);
    expect(setupOf(storage).answers.goals).toEqual(['record']);
    // The wizard opens with the stored answers.
    flow.askAgain();
    expect(flow.state.dialog).toMatchObject({ answers: { goals: ['record'] } });
  });

  it('a refusal goes to the error notice and ends the flow', () => {
    const storage = new MemoryStorage();
    storage.setItem('tunvale.welcomeSeen', '1');
    storage.setItem('tunvale.firstRun', 'done');
    const { flow, log, shown } = flowOn(storage, { fullOfWorkspaces: true });
    flow.askAgain();
    flow.wizardBuilt(answers(['jam']), false);
    expect(log).toEqual(['error: Tunvale keeps up to 24 workspaces: delete one first.']);
    expect(shown()).toBe('');
  });

  it('the guitar set-up closed towards the welcome, after a wizard and on its own', () => {
    const storage = new MemoryStorage();
    const { flow, shown } = flowOn(storage);
    flow.wizardBuilt(answers(['jam']), false);
    expect(shown()).toBe('guitar');
    flow.guitarClosed('welcome');
    expect(shown()).toBe('welcome');
    flow.welcomeClosed('tour');
    expect(flow.state.dialog).toEqual({ kind: 'tour', goals: ['jam'], extra: false });
    flow.tourClosed();
    // From the Help menu: "next" with the welcome seen closes; "welcome" opens it.
    flow.openGuitarSetup();
    flow.guitarClosed('next');
    expect(shown()).toBe('');
    flow.openGuitarSetup();
    flow.guitarClosed('welcome');
    expect(shown()).toBe('welcome');
  });

  it('the welcome’s action buttons close it, mark it seen and then act', () => {
    const storage = new MemoryStorage();
    storage.setItem('tunvale.firstRun', 'done');
    const { flow, log } = flowOn(storage);
    for (const way of ['open', 'new', 'feedback'] as const) {
      flow.showWelcome();
      storage.removeItem('tunvale.welcomeSeen');
      flow.welcomeClosed(way);
      expect(flow.state.dialog).toBeNull();
      expect(storage.getItem('tunvale.welcomeSeen')).toBe('1');
    }
    expect(log).toEqual(['run file.open', 'run file.new', 'feedback']);
    flow.showWelcome();
    flow.newSongAsked();
    expect(flow.state.dialog).toBeNull();
  });
});
