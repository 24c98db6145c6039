import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { act } from 'react';
import fc from 'fast-check';
import { afterEach, describe, expect, it } from 'vitest';
import { paletteEntries } from '../keys/palette';
import { KeyStore } from '../keys/store';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render, showIn, type Rendered } from '../testing/render';
import { paletteState } from '../testing/palette';
import { MemoryStorage } from '../testing/storage';
import { ANSWERS, type Answer } from './answers';
import { AskDialog, gigabytes } from './Ask';
import { HelpTopicsDialog, keysInUse } from './HelpTopics';
import { commandsFor, helpText, helpTextEntries, normalise, plainText, prompt, queryTerms, rank, readReply, scored, tokenize, topicTitle } from './rank';
import { TECHNIQUES } from '../keys/table';
import { inline, topicById, topicMarkup, TOPICS } from './topics';
import { buildMenus, type MenuActions, type MenuEntry, type MenuState } from '../studio/menus';
import { DEFAULT_BARS, DEFAULT_LAYOUT } from '../settings/layout';
import { transportSettings } from '../transport/testing';

const here = path.dirname(fileURLToPath(import.meta.url));
const byId = (id: string) => ANSWERS.find((a) => a.id === id)!;

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
});
const show = (node: Parameters<typeof render>[0]) => showIn(mounted, node);
const buttons = (root: ParentNode) => [...root.querySelectorAll('button')];
const button = (root: ParentNode, label: string) => {
  const found = buttons(root).find((b) => b.textContent === label);
  if (!found) throw new Error(`no button ${label}: ${buttons(root).map((b) => b.textContent).join(' | ')}`);
  return found;
};
async function click(el: HTMLElement) {
  await act(async () => el.click());
  await flush();
}
function keyStoreWith(set: string, overrides: Record<string, { keys?: string[] }> = {}): KeyStore {
  const store = new KeyStore(new MemoryStorage());
  store.chooseSet(set);
  store.setOverrides(set, overrides);
  return store;
}

describe('the tokenizer', () => {
  it.each([
    ['How do I record my guitar?', ['record', 'guitar']],
    ['Recording recorded', ['record', 'record']],
    ['press bus takes', ['press', 'bus', 'take']],
    ['Guitar Pro file', ['guitarpro', 'file']],
    ['ctrl+z 100% off-beat', ['ctrl+z', '100%', 'off', 'beat']],
    ['singing sing kids asked bed ask', ['sing', 'sing', 'kid', 'ask', 'bed', 'ask']],
    ['how do I do it', []],
  ])('%s', (text, terms) => {
    expect(tokenize(text)).toEqual(terms);
  });

  it('never throws and gives only clean terms on arbitrary text', () => {
    fc.assert(
      fc.property(fc.string({ unit: 'binary', maxLength: 200 }), (text) => {
        for (const t of tokenize(text)) expect(t).toMatch(/^[a-z0-9+%]+$/);
      }),
    );
  });
});

describe('the ranking', () => {
  it('weighs the synonyms of record at half and puts record-guitar first', () => {
    const terms = queryTerms('How do I record my guitar?');
    expect(Object.fromEntries(terms)).toEqual({ record: 1, guitar: 1, take: 0.5, arm: 0.5, capture: 0.5 });
    expect(rank('How do I record my guitar?')[0]!.id).toBe('record-guitar');
  });

  it.each([
    ['Guitar Pro file', 'import'],
    ['how do I loop a part', 'loop'],
    ['export mp3', 'export-audio'],
    ['I hear my guitar twice', 'hear-twice'],
    ['edit together with my bandmate', 'share-live'],
    ['make it slower', 'slow-down'],
    ['How do I turn on the metronome?', 'metronome'],
  ])('%s → %s', (question, id) => {
    expect(rank(question)[0]!.id).toBe(id);
  });

  it('finds nothing for stop words only, and at most k answers otherwise', () => {
    expect(rank('how do I do it with my')).toEqual([]);
    expect(rank('song track guitar record play', 5)).toHaveLength(5);
    expect(rank('song track guitar record play').length).toBeLessThanOrEqual(8);
  });

  it('is the same on every run, and keeps index order for equal scores', () => {
    fc.assert(
      fc.property(fc.array(fc.constantFrom('record', 'guitar', 'loop', 'tab', 'song', 'midi', 'drum', 'the', 'zzz', 'export'), { maxLength: 6 }), (words) => {
        const q = words.join(' ');
        const first = rank(q).map((a) => a.id);
        expect(rank(q).map((a) => a.id)).toEqual(first);
      }),
    );
    // Answers whose one shared term weighs alike (the same count in documents of one length) tie.
    let ties = 0;
    for (const q of ['song', 'track', 'choose', 'press', 'bars', 'open', 'the cursor']) {
      const all = scored(q);
      for (let j = 1; j < all.length; j++) {
        expect(all[j]!.score).toBeLessThanOrEqual(all[j - 1]!.score);
        if (all[j]!.score === all[j - 1]!.score) {
          ties++;
          expect(all[j]!.i).toBeGreaterThan(all[j - 1]!.i);
        }
      }
    }
    expect(ties).toBeGreaterThan(0);
  });
});

describe('the model prompt and its reply', () => {
  const candidates = rank('record guitar');

  it('numbers the candidates with their first step, braces removed', () => {
    const { system, user } = prompt('How do I record?', candidates.slice(0, 2));
    expect(system).toMatch(/^You are the help inside Tunvale, a guitar tab editor and DAW\. .* Reply with the number only\.$/);
    expect(user).toBe(`Answers:\n1. ${candidates[0]!.title}: ${candidates[0]!.steps[0]!.replace(/[{}]/g, '')}\n2. ${candidates[1]!.title}: ${candidates[1]!.steps[0]!.replace(/[{}]/g, '')}\n\n\nQuestion: How do I record?`);
    expect(prompt('q', [byId('record-guitar')]).user).toContain('1. Record my guitar: Add a track to record on: + Track > Audio.');
  });

  it.each<[string, number | 'none' | null]>([
    ['<think>maybe 5\nor 6</think> Answer 3.', 3],
    ['2', 2],
    ['Answer: 4', 4],
    ['The answer is 4', null],
    ['I think it is 2', null],
    ['123', null],
    ['12', null],
    ['0', 'none'],
    ['no idea', null],
    ['', null],
  ])('%j', (reply, expected) => {
    const read = readReply(reply, candidates.slice(0, 8));
    expect(read === null || read === 'none' ? read : candidates.indexOf(read) + 1).toBe(expected);
  });

  it('reads a number beyond the candidates as unreadable', () => {
    expect(readReply('9', candidates.slice(0, 8))).toBeNull();
    expect(readReply('Answer 5.', candidates.slice(0, 4))).toBeNull();
    expect(readReply('Answer 4.', candidates.slice(0, 4))).toBe(candidates[3]);
  });

  it('never throws on arbitrary replies', () => {
    fc.assert(
      fc.property(fc.string({ maxLength: 80 }), (reply) => {
        const read = readReply(reply, candidates);
        expect(read === null || read === 'none' || candidates.includes(read)).toBe(true);
      }),
    );
  });
});

describe('Show me', () => {
  const state = paletteState();
  const entries = paletteEntries(state, () => {}, new KeyStore(new MemoryStorage()));

  it('offers the palette entry the steps name, ellipsis ignored', () => {
    expect(commandsFor(byId('export-audio'), entries).map((e) => e.label)).toEqual(['Export audio…']);
    expect(normalise('  Export  audio…  ...x ')).toBe('export audio x');
  });

  it('skips disabled entries and short labels, and offers at most three', () => {
    const disabled = paletteEntries({ ...state, hasSong: false }, () => {}, new KeyStore(new MemoryStorage()));
    expect(commandsFor(byId('export-audio'), disabled)).toEqual([]);
    const many: Answer = { id: 'x', title: 'x', topic: 'start', words: '', steps: ['Save, Mixer, Practice log…, Speed trainer…, Keyboard shortcuts'] };
    expect(commandsFor(many, entries).map((e) => e.label)).toEqual(['Practice log…', 'Speed trainer…', 'Mixer']);
  });
});

describe('the Help text index', () => {
  it('reads headings, paragraphs and list items made plain', () => {
    const markup = '<p>Short one</p><h4>A <b>head</b></h4><p>Use &lt;b&gt; &amp; &quot;q&quot; &#39;a&#39;&nbsp;x\n  y</p><ul><li>A list item here</li></ul>';
    expect(helpTextEntries('t', 'T', markup)).toEqual([
      { topic: 't', topicTitle: 'T', heading: 'A head', text: 'Use <b> & "q" \'a\' x y' },
      { topic: 't', topicTitle: 'T', heading: 'A head', text: 'A list item here' },
    ]);
    expect(plainText('<kbd>Ctrl+O</kbd> &gt; x')).toBe('Ctrl+O > x');
  });

  it('names topics by title, and an unknown id "Help topics"', () => {
    expect(topicTitle('recording')).toBe('Recording');
    expect(topicTitle('start')).toBe('Getting started');
    expect(topicTitle('nope')).toBe('Help topics');
    expect(new Set(helpText().map((e) => e.topic))).toEqual(new Set(TOPICS.map((t) => t.id)));
    expect(helpText().filter((e) => e.topic === 'recording').map((e) => e.heading)).toContain('A MIDI keyboard or e-drums');
  });
});

// The Part's list: id, title and topic of every answer in order.
const PART_ANSWERS = `open|Open a song (Kelvane .kve, Tunvale .tnv)|start;new|Start a new song|start;save|Save a song|start;import|Open a Guitar Pro, MusicXML, MIDI or text tab file|files;export-audio|Export the song as MP3, WAV or FLAC|files;export-midi|Export MIDI|files;export-text|Export the tab as text|files;export-musicxml|Export MusicXML for notation programs|files;lead-sheet|Make a lead sheet (lyrics with chords)|files;share-package|Send a song with its sounds to someone|files;print|Print the tab|start;type-notes|Type notes (frets) into the tab|typing;techniques|Add a hammer-on, slide, bend or other effect|typing;clear|Delete a note or clear part of the tab|typing;undo|Undo or redo|typing;move-string|Move a note to another string (same pitch)|typing;hear-typing|Hear notes as I type them|typing;copy-paste|Copy, cut and paste|moving;select|Select notes or bars|moving;go-to-bar|Go to a bar|moving;move-cursor|Move around the tab with the keys|moving;zoom|Zoom in or out|moving;time-at-cursor|See the time at the cursor|moving;shift-notes|Shift notes or bar lines left or right|insert;title|Set the song's title and artist|song;tuning|Change a track's tuning|song;track-props|Change a track's strings, instrument or highest fret|song;add-track|Add, move or delete a tab track|song;add-bars|Add more bars|song;remove-bars|Remove empty bars at the end|song;tempo|Change the tempo|song;transpose|Transpose the song|song;lyrics|Add lyrics|song;chords|Add chord names|song;lesson-links|Link a YouTube lesson to the song|song;repeats|Add repeats|insert;bar-line|Add a bar line or staff break|insert;sections|Name sections (Verse, Chorus…)|insert;triplets|Write triplets or 32nd notes|insert;track-effects|Change the instrument, volume or tempo partway through|insert;polyrhythm|Write a polyrhythm|insert;polymeter|Give tracks different time signatures (polymeter)|insert;play|Play the song|playback;slow-down|Slow the song down to practise|playback;loop|Loop a part|playback;metronome|Turn on the metronome|playback;count-in|Get a count-in before playing or recording|playback;ignore-repeats|Play without the repeats|playback;highlight|Light up the notes as they play|playback;practice-mode|Make the tab big to read from across the room|studio;speed-trainer|Use the speed trainer|practice;practice-log|See how long I practised|practice;play-along|Play along and get scored|playback;foot-controller|Use a footswitch or foot controller|studio;practice-keys|Practice keys (play, loop, speed)|studio;record-guitar|Record my guitar|recording;record-nothing|Nothing happens when I press Record|recording;record-second|Record a second part over the first|recording;punch|Record only a few bars in the middle (punch in)|recording;monitor|Hear myself while recording|recording;hear-twice|I hear my guitar twice (echo) when recording|recording;record-midi|Record with a MIDI keyboard or e-drums|recording;step-entry|Enter notes one step at a time from a MIDI keyboard|studio;audio-interface|Choose my audio interface|recording;latency|Fix delay (latency) when recording|studio;setup-guitar|Set up my guitar (first time)|studio;tuner|Tune my guitar|studio;takes|Choose between recorded takes (comping)|clips;take-to-tab|Turn a recording into tab|clips;amp-sound|Pick an amp or guitar sound (rig)|rigs;save-rig|Save my own rig|rigs;add-effect|Add an effect to a track|studio;vst|Use my own VST3 or CLAP plugins|studio;instrument|Change a track's instrument sound|studio;volume|Change a track's volume or pan|studio;mute-solo|Mute or solo a track|studio;mixer|Open the mixer|studio;routing|Send a track to a bus or reverb|studio;cue-mix|Make a headphone mix for recording (cue mix)|studio;chain-presets|Save or share an effect chain|studio;eq-graph|Adjust the EQ, compressor or amp on the graph|rigs;rig-per-section|Use a different rig for each section|rigs;hardware|Use outboard gear (pedals, hardware synths)|studio;automation|Automate volume or an effect|automation;automation-modes|Record automation by moving a knob|automation;bounce|Bounce a track to audio|clips;beat|Add a drum beat|drums;drummer|Have Tunvale write a drum part|drums;drum-kit|Change the drum kit|drums;drum-steps|Edit drums on a step grid|drums;piano-roll|Edit notes in a piano roll|clips;clip-edit|Split, duplicate or move clips|studio;arrangement-session|Switch between Arrangement and Session|studio;layout|Change the layout of the window|workspaces;workspaces|Switch or save workspaces|workspaces;like-daw|Make Tunvale work like Ableton, Logic or Pro Tools|workspaces;shortcuts|See the keyboard shortcuts|workspaces;change-keys|Change a keyboard shortcut|workspaces;toolbar|Bring back Kelvane's toolbar|studio;browser|Show or hide the browser|studio;theme|Change the theme or colours|studio;options|Change the options (default folder, scrolling)|start;find-command|Find a command by name|start;share-live|Edit a song together with someone (share live)|sharing;join|Join a shared song with an invite code|sharing;stop-sharing|Stop sharing a song|sharing;feedback|Report a bug or ask for help|studio;updates|Check for updates|start;tour|Take the tour|studio;sound-pack|Install the sound pack or plugin packs|studio;addins|What add-ins are and how to run one|addins;install-addin|Install or remove an add-in|addins`;

/** The texts of the built UI: every source file of the front end but tests and the Help itself. */
function uiSources(): string {
  const root = path.resolve(here, '..');
  const texts: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const full = path.join(dir, name);
      if (statSync(full).isDirectory()) {
        if (name !== 'testing' && full !== here) walk(full);
      } else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) texts.push(readFileSync(full, 'utf8'));
    }
  };
  walk(root);
  return texts.join('\n');
}

describe('the content', () => {
  it('holds the 112 answers in order with their ids, titles and topics', () => {
    expect(ANSWERS.map((a) => `${a.id}|${a.title}|${a.topic}`).join(';')).toBe(PART_ANSWERS);
    for (const a of ANSWERS) {
      expect(a.steps.length, a.id).toBeGreaterThanOrEqual(1);
      expect(a.steps.length, a.id).toBeLessThanOrEqual(3);
      expect(TOPICS.some((t) => t.id === a.topic), a.id).toBe(true);
    }
  });

  it('writes the four telling answers as given', () => {
    expect(byId('export-audio')).toEqual({
      id: 'export-audio',
      title: 'Export the song as MP3, WAV or FLAC',
      topic: 'files',
      words: 'mp3 wav flac mixdown render bounce audio file export song',
      steps: ['Choose File > Export audio….', 'Choose WAV, MP3 or FLAC and a folder ({Choose output folder…}).', 'Press {Export mix}. When it is done it shows the loudness and the true peak.'],
    });
    expect(byId('record-guitar').steps).toEqual([
      'Add a track to record on: {+ Track} > {Audio}.',
      "Choose the track's input and press its {●} to arm it.",
      'Put the cursor where you want to start and press the red {●} Record in the control bar. Press it again to stop and keep the take.',
    ]);
    expect(byId('hear-twice').words).toBe('double echo twice doubled flam');
    expect(byId('share-live').steps[1]).toBe('Press {Make an invite code} and send the code ({Copy}) to the people you want. You need to be signed in to your Tunvale account.');
  });

  it('names in braces only labels the palette lists or a control shows', () => {
    const palette = paletteEntries(
      { hasSong: true, busy: false, playing: false, recording: false, loopSet: false, transport: null, browserShown: false, infoShown: false, fitLanes: false, workspaces: [], sections: [] },
      () => {},
      new KeyStore(new MemoryStorage()),
    ).map((e) => e.label);
    const sources = uiSources();
    const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    const missing: string[] = [];
    for (const a of ANSWERS) {
      for (const [, name] of a.steps.join(' ').matchAll(/\{([^{}]+)\}/g)) {
        // A label as a whole text, or as the first words of one (Share "…").
        const shown = new RegExp(`(['"\`>])\\s*${escape(name!)}(\\s*['"\`<{]| ")`).test(sources);
        if (!palette.includes(name!) && !shown) missing.push(`${a.id}: ${name}`);
      }
    }
    expect(missing).toEqual([]);
  });

  it('has the seventeen topics in order with their headings', () => {
    expect(TOPICS.map((t) => t.id)).toEqual(['start', 'typing', 'moving', 'song', 'insert', 'playback', 'files', 'studio', 'recording', 'sharing', 'workspaces', 'clips', 'drums', 'automation', 'rigs', 'practice', 'addins']);
    const headings = (id: string) => topicById(id).body.flatMap((b) => ('h' in b ? [b.h] : []));
    expect(headings('start')).toEqual(['Songs', 'Where Kelvane things are']);
    expect(headings('studio')).toEqual(['Sound from another channel into an instrument']);
    expect(headings('recording')).toEqual(['Your guitar or a microphone', 'A MIDI keyboard or e-drums']);
    expect(headings('workspaces')).toEqual(['Set up Tunvale for me', 'Workspaces', 'Customise', 'Keys']);
    for (const t of TOPICS.filter((t) => !['start', 'studio', 'recording', 'workspaces'].includes(t.id))) expect(headings(t.id), t.id).toEqual([]);
    expect(topicMarkup(topicById('start'))).toContain('<kbd>Ctrl+O</kbd>');
  });

  it('names the keys the key table has', () => {
    const kbds = (id: string) => topicById(id).body.flatMap((b) => ('p' in b ? [b.p] : 'ul' in b ? b.ul : [])).flatMap((parts) => parts.flatMap((p) => (typeof p === 'object' && 'k' in p ? [p.k] : [])));
    for (const [key] of TECHNIQUES) expect(kbds('typing')).toContain(key);
    expect(kbds('start')).toEqual(expect.arrayContaining(['Ctrl+O', 'Ctrl+N', 'Ctrl+S', 'Ctrl+Shift+S', '?']));
    expect(kbds('playback')).toEqual(expect.arrayContaining(['F5', 'F6', 'F8', 'F9', 'F11']));
    expect(() => inline('[[#no.such]]')).toThrow();
  });

  it('names menu paths the menus have, and the controls by the names they show', () => {
    const state: MenuState = {
      role: 'main', hasSong: true, busy: false, playing: false, recording: false, poppedOut: false, canUndo: true, canRedo: true, hasSelection: true,
      clipboardTracks: 0, selectionSpansAllTracks: false, trackCount: 2, barCount: 4, layout: { ...DEFAULT_LAYOUT }, bars: { ...DEFAULT_BARS },
      shown: { browser: false, detail: false, clip: false, devices: false, mixer: false, routing: false }, recent: [], follow: true, highlight: true,
      rewind: false, previewNotes: 'off', settings: transportSettings(), workspaces: { list: [{ id: 'mine', name: 'My layout', builtIn: null }], current: 'mine' },
    };
    const actions = new Proxy({} as MenuActions, { get: () => () => true });
    const paths = new Set<string>();
    const walk = (items: readonly MenuEntry[], at: string) => {
      for (const e of items) {
        if (e.kind === 'item') paths.add(`${at} > ${e.label}`);
        if (e.kind === 'submenu') {
          paths.add(`${at} > ${e.label}`);
          walk(e.items, `${at} > ${e.label}`);
        }
      }
    };
    for (const m of buildMenus(state, actions, new KeyStore(new MemoryStorage()))) walk(m.items, m.title);
    const bold = TOPICS.flatMap((t) => t.body.flatMap((b) => ('p' in b ? [b.p] : 'ul' in b ? b.ul : [])).flatMap((parts) => parts.flatMap((p) => (typeof p === 'object' && 'b' in p ? [`${t.id}: ${p.b}`] : []))));
    const wrongPaths = bold.filter((b) => b.includes(' > ') && !paths.has(b.slice(b.indexOf(': ') + 2)));
    expect(wrongPaths).toEqual([]);
    // Ask's answers restate the articles with the same menu paths: each "Menu > …" in a step starts with a real path.
    const known = [...paths].sort((a, b) => b.length - a.length);
    const wrongInAnswers = ANSWERS.flatMap((a) =>
      [...a.steps.join(' ').matchAll(/\b(?:File|Edit|View|Song|Insert|Playback|Tools|Help) > /g)].flatMap((m) => {
        const rest = a.steps.join(' ').slice(m.index);
        // The longest path the text starts with must not go on into a deeper level the menus lack.
        const path = known.find((k) => rest.startsWith(k));
        return path !== undefined && !rest.slice(path.length).startsWith(' > ') ? [] : [`${a.id}: ${rest.slice(0, 40)}`];
      }),
    );
    expect(wrongInAnswers).toEqual([]);
    // The theme picker sits in the destination bar, not in Options; the add-track menu's item is "Audio track".
    const studio = plainText(topicMarkup(topicById('studio')));
    expect(studio).not.toContain('Options… holds the theme picker');
    expect(studio).toContain('The Theme picker at the right end of the top bar');
    expect(plainText(topicMarkup(topicById('recording')))).toContain('+ Track > Audio track');
    // Ask's answer about themes sends the user to the same places.
    expect(byId('theme').steps.join(' ')).toContain('Theme menu at the right end of the top bar');
    // Add-ins install from a folder; the trainer is the control bar's Trainer button.
    expect(plainText(topicMarkup(topicById('addins')))).toContain('installs one from its folder');
    expect(byId('install-addin').steps.join(' ')).toContain("choose the add-in's folder");
    expect(plainText(topicMarkup(topicById('practice')))).toContain('The Trainer button in the control bar');
    // Customise has handles on three parts only; the panel's buttons do the rest.
    expect(plainText(topicMarkup(topicById('workspaces')))).toContain('puts handles on the browser, the control bar and the mixer');
  });

  it('opens an unknown topic id at the first topic', () => {
    expect(topicById('nope').id).toBe('start');
  });
});

describe('the Help topics dialog', () => {
  it('opens at a topic, marks it in the list, and switches topics', async () => {
    const v = await show(<HelpTopicsDialog topic="recording" keys={keyStoreWith('tunvale')} onClose={() => {}} />);
    const dialog = v.container.querySelector('.dialog.help-topics')!;
    expect(dialog.querySelector('h2')!.textContent).toBe('Recording');
    expect(dialog.querySelector('[aria-pressed="true"]')!.textContent).toBe('Recording');
    expect([...dialog.querySelectorAll('.help-topics-content h4')].map((h) => h.textContent)).toEqual(['Your guitar or a microphone', 'A MIDI keyboard or e-drums']);
    expect(dialog.querySelector('.help-keys-note')).toBeNull();
    await click(button(dialog, 'Getting started'));
    expect(dialog.querySelector('h2')!.textContent).toBe('Getting started');
    expect(dialog.querySelector('.help-topics-content kbd')!.textContent).toBe('Ctrl+O');
    expect(dialog.querySelector('.help-topics-content strong')!.textContent).toBe('File > Open…');
  });

  it('opens an unknown id at Getting started, and closes on Escape', async () => {
    let closed = 0;
    const v = await show(<HelpTopicsDialog topic="nope" keys={keyStoreWith('tunvale')} onClose={() => closed++} />);
    expect(v.container.querySelector('h2')!.textContent).toBe('Getting started');
    await act(async () => v.container.querySelector('.dialog')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closed).toBe(1);
  });

  it('notes the key set or the changes in use', async () => {
    expect(keysInUse(keyStoreWith('tunvale'))).toBeNull();
    expect(keysInUse(keyStoreWith('tunvale', { 'file.open': { keys: ['Ctrl+P'] } }))).toBe('your own changes to them');
    expect(keysInUse(keyStoreWith('logic'))).toBe('the “Like Logic or GarageBand” key set');
    const v = await show(<HelpTopicsDialog topic="typing" keys={keyStoreWith('logic')} onClose={() => {}} />);
    expect(v.container.querySelector('.help-keys-note')!.textContent).toBe(
      "The keys on these pages are Tunvale's own. You are using the “Like Logic or GarageBand” key set: Help > Keyboard shortcuts lists your keys as they are now.",
    );
  });
});

describe('the Ask dialog', () => {
  const installed = { installed: true, downloadable: true, size: 2_345_000_000, busy: false };
  const absent = { installed: false, downloadable: true, size: 2_345_000_000, busy: false };

  function shellWith(status: object, chat?: (args: Record<string, unknown>) => unknown) {
    const fake = new FakeShell().command('ask_status', () => status);
    if (chat) fake.command('ask_chat', chat);
    return { fake, shell: fake.openWindow('main') };
  }

  async function askQuestion(v: Rendered, text: string, shift = false) {
    const field = v.container.querySelector('textarea')!;
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
      setter.call(field, text);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const enter = new KeyboardEvent('keydown', { key: 'Enter', shiftKey: shift, bubbles: true, cancelable: true });
    await act(async () => field.dispatchEvent(enter));
    await flush();
    return enter;
  }

  const texts = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((e) => e.textContent);

  it('without the model shows the closest answer with three others, Show me and Read more', async () => {
    const { shell } = shellWith(absent);
    const ran: string[] = [];
    const entries = paletteEntries(
      { hasSong: true, busy: false, playing: false, recording: false, loopSet: false, transport: null, browserShown: false, infoShown: false, fitLanes: false, workspaces: [], sections: [] },
      (id) => ran.push(id),
      new KeyStore(new MemoryStorage()),
    ).filter((e) => e.id !== 'ask');
    let closed = 0;
    const helped: string[] = [];
    const v = await show(<AskDialog shell={shell} entries={entries} onClose={() => closed++} onHelp={(t) => helped.push(t)} />);
    expect(v.container.querySelector('.ask-hint')!.textContent).toContain("Tunvale's own Help");
    expect(v.container.querySelector('.ask-hint')!.textContent).toContain("Without Ask's AI you get the closest answer by its words.");
    await askQuestion(v, 'how do I loop a part');
    expect(v.container.querySelector('.ask-closest')!.textContent).toBe('Closest answer:');
    expect(v.container.querySelector('.ask-title')!.textContent).toBe('Loop a part');
    expect(texts(v.container, '.ask-more .ask-others button')).toHaveLength(3);
    expect(texts(v.container, '.ask-showme button')).toEqual(['Show me: Loop the section at the cursor']);
    await click(button(v.container, 'Playback'));
    expect(helped).toEqual(['playback']);
    await click(button(v.container, 'Show me: Loop the section at the cursor'));
    expect(closed).toBe(1);
    expect(ran).toEqual(['loop']);
  });

  it('shows steps in bold without braces, and picking another answer makes it the answer', async () => {
    const { shell } = shellWith(absent);
    const v = await show(<AskDialog shell={shell} entries={[]} onClose={() => {}} onHelp={() => {}} />);
    await askQuestion(v, 'How do I record my guitar?');
    expect(v.container.querySelector('.ask-title')!.textContent).toBe('Record my guitar');
    expect(texts(v.container, '.ask-answer ol li')).toHaveLength(3);
    expect(texts(v.container, '.ask-answer strong').slice(0, 2)).toEqual(['+ Track', 'Audio']);
    expect(v.container.querySelector('.ask-answer')!.textContent).not.toContain('{');
    const other = v.container.querySelector<HTMLButtonElement>('.ask-more .ask-others button')!;
    const title = other.textContent;
    await click(other);
    expect(v.container.querySelector('.ask-title')!.textContent).toBe(title);
    expect(v.container.querySelector('.ask-closest')).toBeNull();
    expect(texts(v.container, '.ask-more .ask-others button')).not.toContain(title);
  });

  it('says the Help does not cover a question that matches nothing', async () => {
    const { shell } = shellWith(absent);
    const helped: string[] = [];
    const v = await show(<AskDialog shell={shell} entries={[]} onClose={() => {}} onHelp={(t) => helped.push(t)} />);
    await askQuestion(v, '  how do I do it  ');
    expect(v.container.querySelector('.ask-result')!.textContent).toBe("The Help doesn't cover “how do I do it”. Try other words, or look through Help topics.");
    expect(v.container.querySelector('.ask-others')).toBeNull();
    await click(button(v.container, 'Help topics'));
    expect(helped).toEqual(['start']);
  });

  it('with the model picks the candidate the reply names, offers four when it names none, and none with three nearest', async () => {
    let reply: unknown = '<think>hm</think> 3';
    const asked: unknown[] = [];
    const { shell } = shellWith(installed, (args) => {
      asked.push(args);
      return reply;
    });
    const v = await show(<AskDialog shell={shell} entries={[]} onClose={() => {}} onHelp={() => {}} />);
    expect(v.container.querySelector('.ask-model-installed')!.textContent).toBe("Ask's AI is installed on this computer (2.3 GB). Remove it");
    const candidates = rank('How do I record my guitar?');
    await askQuestion(v, 'How do I record my guitar?');
    const messages = (asked[0] as { messages: Array<{ role: string; content: string }> }).messages;
    expect(messages.map((m) => m.role)).toEqual(['system', 'user']);
    expect(messages[1]!.content).toBe(prompt('How do I record my guitar?', candidates).user);
    expect(v.container.querySelector('.ask-title')!.textContent).toBe(candidates[2]!.title);
    expect(v.container.querySelector('.ask-closest')).toBeNull();
    expect(texts(v.container, '.ask-more .ask-others button')).toEqual([candidates[0]!.title, candidates[1]!.title, candidates[3]!.title]);

    reply = 'not sure';
    await askQuestion(v, 'How do I record my guitar?');
    expect(v.container.querySelector('.ask-result')!.textContent).toContain('Which of these do you mean?');
    expect(texts(v.container, '.ask-others button')).toEqual(candidates.slice(0, 4).map((c) => c.title));

    reply = '0';
    await askQuestion(v, 'How do I record my guitar?');
    expect(v.container.querySelector('.ask-result')!.textContent).toContain('Nearest answers in the Help:');
    expect(texts(v.container, '.ask-others button')).toEqual(candidates.slice(0, 3).map((c) => c.title));
  });

  it('shows a failed chat with the answers that may fit', async () => {
    const { shell } = shellWith(installed, () => {
      throw new Refusal('Ask\'s AI could not start.');
    });
    const v = await show(<AskDialog shell={shell} entries={[]} onClose={() => {}} onHelp={() => {}} />);
    await askQuestion(v, 'record guitar');
    expect(v.container.querySelector('.ask-result [role=alert]')!.textContent).toBe("Ask's AI could not start.");
    expect(v.container.querySelector('.ask-result')!.textContent).toContain('Answers that may fit:');
    expect(texts(v.container, '.ask-others button')).toHaveLength(4);
  });

  it('ignores a second question while the first is answered, and uses only the reply of the latest', async () => {
    let answer: (v: string) => void = () => {};
    let chats = 0;
    const { shell } = shellWith(installed, () => {
      chats++;
      return new Promise<string>((r) => (answer = r));
    });
    const v = await show(<AskDialog shell={shell} entries={[]} onClose={() => {}} onHelp={() => {}} />);
    await askQuestion(v, 'record guitar');
    expect(v.container.querySelector('.ask-thinking')!.textContent).toBe('Finding the answer…');
    expect(v.container.querySelector('.ask-result')!.getAttribute('aria-busy')).toBe('true');
    expect((button(v.container, 'Ask') as HTMLButtonElement).disabled).toBe(true);
    await askQuestion(v, 'export mp3');
    expect(chats).toBe(1);
    await act(async () => answer('1'));
    await flush();
    expect(v.container.querySelector('.ask-title')!.textContent).toBe(rank('record guitar')[0]!.title);
  });

  it('breaks the line on Shift+Enter instead of asking', async () => {
    const { fake, shell } = shellWith(installed, () => '1');
    const v = await show(<AskDialog shell={shell} entries={[]} onClose={() => {}} onHelp={() => {}} />);
    const enter = await askQuestion(v, 'record guitar', true);
    expect(enter.defaultPrevented).toBe(false);
    expect(fake.callsOf('ask_chat', 'command')).toHaveLength(0);
    expect(v.container.querySelector('textarea')!.maxLength).toBe(300);
  });

  it('closes on Escape and on a press on the scrim', async () => {
    const { shell } = shellWith(absent);
    let closed = 0;
    const v = await show(<AskDialog shell={shell} entries={[]} onClose={() => closed++} onHelp={() => {}} />);
    await act(async () => v.container.querySelector('textarea')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    await act(async () => v.container.querySelector('.scrim')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    await act(async () => v.container.querySelector('.dialog')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(closed).toBe(2);
  });
});

describe('the model panel', () => {
  it('goes back to the download offer after removal', async () => {
    let status = { installed: true, downloadable: true, size: 1_960_000_000, busy: false };
    const fake = new FakeShell()
      .command('ask_status', () => status)
      .command('ask_remove', () => {
        status = { ...status, installed: false };
        return null;
      });
    const v = await show(<AskDialog shell={fake.openWindow('main')} entries={[]} onClose={() => {}} onHelp={() => {}} />);
    await click(button(v.container, 'Remove it'));
    expect(fake.callsOf('ask_remove', 'command')).toHaveLength(1);
    const panel = v.container.querySelector('[role=group][aria-label="Ask\'s AI"]')!;
    expect(panel.textContent).toContain("Get Ask's AI so Ask understands questions in your own words: a 2.0 GB download from");
    expect(button(panel, "Download Ask's AI (2.0 GB)")).toBeTruthy();
    expect(button(panel, 'Install from a file…')).toBeTruthy();
  });

  it('shows download progress with Cancel, hides a cancelled failure and reads the status after the done event', async () => {
    let finish: (v: unknown) => void = () => {};
    let fail: (r: unknown) => void = () => {};
    let reads = 0;
    const fake = new FakeShell()
      .command('ask_status', () => {
        reads++;
        return { installed: false, downloadable: true, size: 2e9, busy: false };
      })
      .command('ask_install', () => new Promise((res, rej) => ((finish = res), (fail = rej))))
      .command('ask_cancel', () => null);
    const v = await show(<AskDialog shell={fake.openWindow('main')} entries={[]} onClose={() => {}} onHelp={() => {}} />);
    await click(button(v.container, "Download Ask's AI (2.0 GB)"));
    await act(async () => fake.backEndEmit('ask-install-progress', { phase: 'download', done: 5e8, total: 2e9 }));
    await flush();
    const panel = v.container.querySelector('.ask-model')!;
    expect(panel.querySelector('[role=status]')!.textContent).toBe("Downloading Ask's AI… 25%");
    expect(panel.querySelector('progress')!.getAttribute('value')).toBe('25');
    await act(async () => fake.backEndEmit('ask-install-progress', { phase: 'check', done: 0, total: 2e9 }));
    await flush();
    expect(panel.querySelector('[role=status]')!.textContent).toBe('Checking the download…');
    expect(panel.querySelector('progress')!.hasAttribute('value')).toBe(false);
    await click(button(panel, 'Cancel'));
    expect(fake.callsOf('ask_cancel', 'command')).toHaveLength(1);
    await act(async () => fail(new Refusal('Cancelled.')));
    await flush();
    expect(v.container.querySelector('.ask-model [role=alert]')).toBeNull();
    const before = reads;
    await act(async () => fake.backEndEmit('ask-install-done', null));
    await flush();
    expect(reads).toBeGreaterThan(before);
    finish(null);
  });

  it('installs from a chosen zip and shows a failure', async () => {
    const fake = new FakeShell()
      .command('ask_status', () => ({ installed: false, downloadable: true, size: 2e9, busy: false }))
      .command('ask_install_file', () => {
        throw new Refusal('The file is not Ask\'s AI for Tunvale.');
      })
      .answerDialogs('/tmp/model.zip');
    const v = await show(<AskDialog shell={fake.openWindow('main')} entries={[]} onClose={() => {}} onHelp={() => {}} />);
    await click(button(v.container, 'Install from a file…'));
    expect(fake.callsOf('dialog.open')[0]!.args).toMatchObject({ title: "Install Ask's AI", filters: [{ name: "Ask's AI for Tunvale", extensions: ['zip'] }] });
    expect(fake.callsOf('ask_install_file', 'command')[0]!.args).toEqual({ path: '/tmp/model.zip' });
    expect(v.container.querySelector('.ask-model [role=alert]')!.textContent).toBe("The file is not Ask's AI for Tunvale.");
  });

  it.each<[string, () => unknown]>([
    ['a refused status', () => {
      throw new Refusal('Command ask_status not found');
    }],
    ['a status reply of another shape', () => ({ installed: 'yes', downloadable: true, size: 2e9, busy: false })],
  ])('shows nothing of the model after %s, as for one that cannot be downloaded', async (_name, reply) => {
    const fake = new FakeShell().command('ask_status', reply);
    const v = await show(<AskDialog shell={fake.openWindow('main')} entries={[]} onClose={() => {}} onHelp={() => {}} />);
    expect(fake.callsOf('ask_status', 'command')).toHaveLength(1);
    expect(v.container.querySelector('.ask-model')).toBeNull();
  });

  it('gives the download size in GB with one decimal', () => {
    expect(gigabytes(1_449_999_999)).toBe('1.4 GB');
  });
});
