// The window's store over the fake shell and a fake back-end document: each part read once per
// change of the stamp and coalesced, replies of the same text kept as the same object, a project
// write with no reply followed by one status read, an import shown as one batch, and the
// catalogues read once per window.

import { describe, expect, it } from 'vitest';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import { ALL_PARTS, WindowStore, type WindowState } from './store';
import { FakeDocuments, gate } from './testing/documents';
import { catalogOf } from '../testing/replies';
import { bar } from '../tab/testing/songs';

const PART_COMMANDS = ['project_settings', 'get_arrangement', 'song_sections', 'armed_tracks', 'midi_input_state'];

/** A store over a back end whose project names the document it belongs to. */
function setUp() {
  const fake = new FakeShell();
  const docs = new FakeDocuments(fake, (path) => ({ title: path ?? 'New' }));
  let tempo = 120;
  fake
    .command('project_settings', () => ({ doc: docs.doc?.status.docId ?? null, tempo }))
    .command('get_arrangement', () => ({ audioTracks: [], doc: docs.doc?.status.docId ?? null }))
    .command('song_sections', () => [])
    .command('armed_tracks', () => [])
    .command('midi_input_state', () => ({ port: null, track: null, recording: false, step: false }))
    .command('set_effect_param', () => {
      docs.change();
      return null;
    });
  const shell = fake.openWindow('main');
  const store = new WindowStore(shell);
  const states: WindowState[] = [];
  store.subscribe(() => states.push(store.snapshot()));
  const commands = () => fake.calls.filter((c) => c.kind === 'command').map((c) => c.name);
  const partReads = () => commands().filter((n) => PART_COMMANDS.includes(n));
  return { fake, docs, shell, store, states, commands, partReads, setTempo: (t: number) => (tempo = t) };
}

async function opened() {
  const t = setUp();
  await t.store.client.open('/songs/a.tnv');
  await settle(60);
  t.fake.calls.length = 0;
  t.states.length = 0;
  return t;
}

describe('the parts', () => {
  it('are read once each when the stamp moves, and nothing else is fetched', async () => {
    const t = await opened();
    await t.store.client.edit([]);
    await settle(60);
    expect(t.commands().sort()).toEqual(['edit', ...PART_COMMANDS].sort());
  });

  it('keep their objects when a reply reads as before, and a change that changed none notifies nothing', async () => {
    const t = await opened();
    const before = t.store.snapshot();
    await t.store.client.edit([]);
    await settle(60);
    const after = t.store.snapshot();
    for (const part of ALL_PARTS) expect(after[part], part).toBe(before[part]);
    expect(after.generation).toBe(before.generation);
    // The edit's view is taken; the reads after it hand out no new state.
    expect(t.states.filter((s) => s.project !== before.project)).toEqual([]);
    t.setTempo(90);
    await t.store.client.edit([]);
    await settle(60);
    expect(t.store.snapshot().project).toEqual({ doc: 1, tempo: 90 });
    expect(t.store.snapshot().arrangement).toBe(before.arrangement);
    expect(t.store.snapshot().generation).toBe(before.generation + 1);
  });

  it("settle once the reads after the last document are in, a new document's with its batch", async () => {
    const t = await opened();
    const held = gate<void>();
    t.fake.command('get_arrangement', async () => {
      await held.promise;
      return { audioTracks: [{ id: 'a1' }], doc: 1 };
    });
    await t.store.client.edit([]);
    let settled: WindowState | null = null;
    void t.store.settled().then((s) => (settled = s));
    await settle(60);
    expect(settled).toBeNull();
    held.resolve();
    await settle(60);
    expect(settled!.arrangement).toEqual({ audioTracks: [{ id: 'a1' }], doc: 1 });
    // With nothing being read it resolves at once, with the state as it is.
    expect(await t.store.settled()).toBe(t.store.snapshot());
  });

  it('read the session only while it is watched, once for every watcher together', async () => {
    const t = await opened();
    t.fake.command('get_session', () => ({ launchQuantise: '1 bar', tracks: [], scenes: [] }));
    const reads = () => t.commands().filter((n) => n === 'get_session').length;
    await t.store.client.edit([]);
    await settle(60);
    expect(reads()).toBe(0);
    const stopA = t.store.watch('session');
    const stopB = t.store.watch('session');
    await t.store.settled();
    expect(reads()).toBe(1);
    expect(t.store.snapshot().session).toEqual({ launchQuantise: '1 bar', tracks: [], scenes: [] });
    await t.store.client.edit([]);
    await t.store.settled();
    expect(reads()).toBe(2);
    stopA();
    stopA();
    await t.store.client.edit([]);
    await t.store.settled();
    expect(reads()).toBe(3);
    stopB();
    await t.store.client.edit([]);
    await t.store.settled();
    expect(reads()).toBe(3);
  });

  it('are read at most once at a time, requests meanwhile sharing the one read after it', async () => {
    const t = await opened();
    const held = gate<void>();
    let reads = 0;
    t.fake.command('project_settings', async () => {
      reads++;
      if (reads === 1) await held.promise;
      return { reads };
    });
    const first = t.store.readParts(['project']);
    await settle();
    const meanwhile = [t.store.readParts(['project']), t.store.readParts(['project']), t.store.readParts()];
    await settle();
    expect(reads).toBe(1);
    held.resolve();
    await Promise.all([first, ...meanwhile]);
    expect(reads).toBe(2);
    expect(t.store.snapshot().project).toEqual({ reads: 2 });
  });

  it('count a failure or a reply not of its declared type as empty', async () => {
    const t = await opened();
    t.fake.command('project_settings', () => {
      throw new Refusal('No song is open.');
    });
    t.fake.command('armed_tracks', () => ['a-1', 7]);
    t.fake.command('midi_input_state', () => ({ port: 'Keys', track: 3, recording: false, step: false }));
    const state = await t.store.readParts();
    expect([state.project, state.armed, state.midi]).toEqual([null, [], { port: 'Keys', track: 3, recording: false }]);
  });
});

describe('a change made elsewhere', () => {
  it('is fetched once, its parts read once, and announced once with tunvale-mix', async () => {
    const fake = new FakeShell();
    const docs = new FakeDocuments(fake);
    let tempo = 120;
    fake
      .command('project_settings', () => ({ tempo }))
      .command('get_arrangement', () => ({}))
      .command('song_sections', () => [])
      .command('armed_tracks', () => [])
      .command('midi_input_state', () => ({ port: null, track: null, recording: false, step: false }));
    const events = new EventTarget();
    let announced = 0;
    events.addEventListener('tunvale-mix', () => announced++);
    const shell = fake.openWindow('main');
    const store = new WindowStore(shell, { events });
    await store.client.open('/a.tnv');
    await settle(60);
    const stop = shell.on('document-changed', (a) => void store.client.sync(a));
    await settle();
    fake.calls.length = 0;
    announced = 0;
    tempo = 90;
    const later = docs.change();
    fake.backEndEmit('document-changed', { docId: later.status.docId, stamp: later.status.stamp, shared: true });
    await settle(80);
    const names = fake.calls.filter((c) => c.kind === 'command').map((c) => c.name);
    expect(names[0]).toBe('current_document');
    expect(names.slice(1).sort()).toEqual([...PART_COMMANDS].sort());
    expect(store.snapshot().project).toEqual({ tempo: 90 });
    expect(announced).toBe(1);
    void stop.then((s) => s());
  });
});

describe('writes', () => {
  it('a project write with no reply runs in the queue with one status read, then the parts follow the stamp', async () => {
    const t = await opened();
    const stamp = t.store.snapshot().doc!.status.stamp;
    await t.store.write('set_effect_param', { track: 0, slot: 0, param: 'gain', value: 0.5 });
    await settle(60);
    expect(t.commands().slice(0, 2)).toEqual(['set_effect_param', 'document_status']);
    expect(t.commands().filter((n) => n === 'document_status' || n === 'current_document')).toEqual(['document_status']);
    expect(t.partReads().sort()).toEqual([...PART_COMMANDS].sort());
    expect(t.store.snapshot().doc!.status.stamp).not.toBe(stamp);
  });

  it('a write whose view keeps the stamp (a track\'s mix) has the parts read all the same', async () => {
    const t = await opened();
    t.fake.command('set_track_mix', () => {
      t.setTempo(100);
      return t.docs.doc;
    });
    await t.store.write('set_track_mix', { track: 't-0', change: { mute: true } });
    await settle(60);
    expect(t.store.snapshot().project).toEqual({ doc: 1, tempo: 100 });
    expect(t.partReads().sort()).toEqual([...PART_COMMANDS].sort());
  });

  it('a write whose reply is the view goes through the document client', async () => {
    const t = await opened();
    t.fake.command('set_track_mix', () => t.docs.change());
    const reply = await t.store.write('set_track_mix', { track: 't-0', change: { mute: true } });
    expect(t.store.client.document).toBe(reply);
    expect(t.store.snapshot().doc).toBe(reply);
  });
});

describe('a new document', () => {
  it('is shown once, with its parts, and its change handler runs then', async () => {
    const t = setUp();
    const heard: Array<[number, unknown]> = [];
    t.store.onChange = (view, isNew) => heard.push([view.status.docId, isNew]);
    await t.store.client.open('/songs/a.tnv');
    await settle(60);
    const held = gate<void>();
    t.fake.command('get_arrangement', async () => {
      await held.promise;
      return { audioTracks: [], doc: t.docs.doc?.status.docId ?? null };
    });
    t.states.length = 0;
    await t.store.client.replace({ name: 'import_guitar_pro', args: { path: '/songs/b.gp' } });
    await settle(60);
    // The view is in the client, but the store holds it back until the arrangement is read.
    expect(t.store.client.document!.status.docId).toBe(2);
    expect(t.store.snapshot().doc!.status.docId).toBe(1);
    expect(heard).toEqual([[1, true]]);
    held.resolve();
    await settle(60);
    const shown = t.states.filter((s) => s.doc?.status.docId === 2);
    expect(shown.length).toBe(1);
    expect([shown[0]!.project, shown[0]!.arrangement]).toEqual([
      { doc: 2, tempo: 120 },
      { audioTracks: [], doc: 2 },
    ]);
    expect(heard).toEqual([
      [1, true],
      [2, true],
    ]);
    expect(t.commands().filter((n) => n === 'current_document')).toEqual([]);
  });
});

describe('catalogues', () => {
  it('are read once per window, again after invalidate, and again after a failure', async () => {
    const t = setUp();
    let fails = true;
    let reads = 0;
    t.fake.command('effect_catalog', () => {
      reads++;
      return catalogOf([{ kind: 'gain', name: `Gain ${reads}` }]);
    });
    t.fake.command('list_instruments', () => {
      if (fails) throw new Refusal('The library is busy.');
      return [];
    });
    const [a, b] = await Promise.all([t.store.catalogue('effect_catalog'), t.store.catalogue('effect_catalog')]);
    expect(a).toBe(b);
    expect(await t.store.catalogue('effect_catalog')).toBe(a);
    expect(t.store.snapshot().catalogues.effect_catalog).toBe(a);
    // A held catalogue is read again at once; the old copy stands until the new one is in.
    t.store.invalidate('effect_catalog');
    expect(t.store.snapshot().catalogues.effect_catalog).toBe(a);
    expect(await t.store.catalogue('effect_catalog')).toEqual(catalogOf([{ kind: 'gain', name: 'Gain 2' }]));
    expect(t.store.snapshot().catalogues.effect_catalog).toEqual(catalogOf([{ kind: 'gain', name: 'Gain 2' }]));
    await expect(t.store.catalogue('list_instruments')).rejects.toBe('The library is busy.');
    fails = false;
    await expect(t.store.catalogue('list_instruments')).resolves.toEqual([]);
    expect(t.fake.callsOf('effect_catalog', 'command').length).toBe(2);
  });

  it("take the plug-in list a scan announces, without reading it, and hand it out after", async () => {
    const t = setUp();
    t.fake.command('plugin_list', () => ({ plugins: [], skipped: [], folders: [], scanning: true }));
    expect((await t.store.catalogue('plugin_list')).scanning).toBe(true);
    await settle();
    const scanned = { plugins: [], skipped: [], folders: [{ path: '/vst3', standard: true }], scanning: false };
    t.fake.backEndEmit('plugins-changed', scanned);
    await settle();
    expect(t.store.snapshot().catalogues.plugin_list).toEqual(scanned);
    expect(await t.store.catalogue('plugin_list')).toEqual(scanned);
    expect(t.fake.callsOf('plugin_list', 'command')).toHaveLength(1);
  });
});

describe('the parts follow the revisions the replies carry', () => {
  /** A store over a back end that tells part revisions, with a document open and its parts read. */
  async function told() {
    const t = setUp();
    t.docs.tellParts();
    await t.store.client.open('/songs/a.tnv');
    await t.store.settled();
    t.fake.calls.length = 0;
    return t;
  }
  const ALL = [...PART_COMMANDS].sort();
  const FOLLOW_ARRANGEMENT = ['get_arrangement', 'song_sections'];
  const ENGINE = ['armed_tracks', 'midi_input_state'];

  it.each<[string, (t: Awaited<ReturnType<typeof told>>) => Promise<unknown>, string[]]>([
    ['a key that changes only notes reads no part', (t) => t.store.client.edit([{ op: 'setNote', track: 0, space: 3, string: 0, value: { fret: 5 } }]), []],
    [
      'a mixer write reads only the project',
      (t) => {
        t.fake.command('set_track_mix', () => {
          t.docs.bump('project');
          return t.docs.reply(t.docs.change());
        });
        return t.store.write('set_track_mix', { track: 't-0', change: { mute: true } });
      },
      ['project_settings'],
    ],
    [
      'an undo that moves the arrangement reads it and what follows it',
      (t) => {
        t.fake.command('undo', () => {
          t.docs.bump('arrangement');
          return t.docs.reply(t.docs.change());
        });
        return t.store.client.undo();
      },
      FOLLOW_ARRANGEMENT,
    ],
    [
      'a write that moves the project and the arrangement reads both and what follows them',
      (t) => {
        t.fake.command('add_audio_track', () => {
          t.docs.bump('project', 'arrangement');
          return t.docs.reply(t.docs.change());
        });
        return t.store.write('add_audio_track', { name: 'Vox' });
      },
      [...FOLLOW_ARRANGEMENT, 'project_settings'].sort(),
    ],
    [
      'bars added with no revision moved read the sections, which lie on the bars',
      (t) => {
        t.fake.command('edit', () => {
          const doc = t.docs.change();
          t.docs.doc = { ...doc, song: { ...doc.song, length: 32, bars: [...doc.song.bars, bar(32)] } };
          return t.docs.reply(t.docs.doc);
        });
        return t.store.client.edit([{ op: 'insertSpaces', tracks: [0], at: 16, count: 16 }]);
      },
      ['song_sections'],
    ],
    [
      'a MIDI recording stopped reads the keyboard input and the armed tracks, the engine\u2019s',
      (t) => {
        t.fake.command('midi_record_stop', () => t.docs.reply({ update: t.docs.change(), notes: 4, skipped: 0 }));
        return t.store.client.command({ name: 'midi_record_stop', args: { grid: 1, remap: null, overdub: false, quantize: null } });
      },
      ENGINE,
    ],
    [
      'a refetch after a change made elsewhere reads the engine\u2019s parts and what moved',
      (t) => {
        t.docs.bump('project');
        const later = t.docs.change();
        return t.store.client.sync({ docId: later.status.docId, stamp: later.status.stamp });
      },
      [...ENGINE, 'project_settings'].sort(),
    ],
    [
      'a reply whose revisions are missing reads every part',
      (t) => {
        t.docs.parts = null;
        return t.store.client.edit([]);
      },
      ALL,
    ],
    [
      'a reply read without hints after one with them reads every part',
      (t) => {
        t.fake.command('redo', () => t.docs.change());
        return t.store.client.redo();
      },
      ALL,
    ],
  ])('%s', async (_name, act, reads) => {
    const t = await told();
    await act(t);
    await t.store.settled();
    expect(t.partReads().sort()).toEqual(reads);
    // Nothing else is asked for after a reply that carried its revisions.
    expect(t.commands().filter((n) => n === 'document_parts' || n === 'document_status')).toEqual([]);
  });

  it('a write with a null reply reads document_parts, then only what moved', async () => {
    const t = await told();
    t.fake.command('set_effect_param', () => {
      t.docs.bump('project');
      t.docs.change();
      return null;
    });
    await t.store.write('set_effect_param', { track: 0, slot: 0, param: 'gain', value: 0.5 });
    await t.store.settled();
    expect(t.commands()).toEqual(['set_effect_param', 'document_status', 'document_parts', 'project_settings']);
    // A status that moved nothing reads nothing after document_parts.
    t.fake.calls.length = 0;
    await t.store.client.refreshStatus();
    await t.store.settled();
    expect(t.commands()).toEqual(['document_status', 'document_parts']);
  });

  it('a document_parts that cannot be read falls back to reading every part', async () => {
    const t = await told();
    t.fake.command('document_parts', () => {
      throw new Refusal('Command document_parts not found');
    });
    await t.store.write('set_effect_param', { track: 0, slot: 0, param: 'gain', value: 0.5 });
    await t.store.settled();
    expect(t.commands().slice(0, 3)).toEqual(['set_effect_param', 'document_status', 'document_parts']);
    expect(t.partReads().sort()).toEqual(ALL);
  });

  it('a part read while its revision moves again is read once more, then not again', async () => {
    const t = await told();
    const held = gate<void>();
    let reads = 0;
    t.fake.command('project_settings', async () => {
      reads++;
      if (reads === 1) await held.promise;
      return { reads };
    });
    const moveProject = () => {
      t.docs.bump('project');
      return t.docs.reply(t.docs.change());
    };
    t.fake.command('set_track_mix', moveProject);
    await t.store.write('set_track_mix', { track: 't-0', change: { mute: true } });
    await settle();
    await t.store.write('set_track_mix', { track: 't-0', change: { mute: false } });
    held.resolve();
    await t.store.settled();
    expect([reads, t.store.snapshot().project]).toEqual([2, { reads: 2 }]);
    await t.store.client.edit([]);
    await t.store.settled();
    expect(reads).toBe(2);
  });

  it('a failed read is read again after the next document, whatever moved', async () => {
    const t = await told();
    let fails = true;
    t.fake.command('get_arrangement', () => {
      if (fails) throw new Refusal('The arrangement is busy.');
      return { audioTracks: [], doc: 1 };
    });
    t.fake.command('undo', () => {
      t.docs.bump('arrangement');
      return t.docs.reply(t.docs.change());
    });
    await t.store.client.undo();
    await t.store.settled();
    expect(t.store.snapshot().arrangement).toBeNull();
    fails = false;
    t.fake.calls.length = 0;
    await t.store.client.edit([]);
    await t.store.settled();
    expect(t.partReads()).toEqual(['get_arrangement']);
    expect(t.store.snapshot().arrangement).toEqual({ audioTracks: [], doc: 1 });
  });

  it('the watched session is read when first watched, then only when its revision moved', async () => {
    const t = await told();
    let quantise = '1 bar';
    t.fake.command('get_session', () => ({ launchQuantise: quantise, tracks: [], scenes: [] }));
    const reads = () => t.commands().filter((n) => n === 'get_session').length;
    const stop = t.store.watch('session');
    await t.store.settled();
    await t.store.client.edit([]);
    await t.store.settled();
    expect(reads()).toBe(1);
    t.fake.command('set_launch_quantise', () => {
      quantise = '1/4';
      t.docs.bump('session');
      return t.docs.reply(t.docs.change());
    });
    await t.store.write('set_launch_quantise', { quantise: '1/4' });
    await t.store.settled();
    expect(reads()).toBe(2);
    expect(t.store.snapshot().session).toEqual({ launchQuantise: '1/4', tracks: [], scenes: [] });
    expect(t.partReads()).toEqual([]);
    stop();
  });

  it('a new document reads every part and is shown once with them', async () => {
    const t = await told();
    t.states.length = 0;
    await t.store.client.replace({ name: 'import_guitar_pro', args: { path: '/songs/b.gp' } });
    await t.store.settled();
    expect(t.partReads().sort()).toEqual(ALL);
    const shown = t.states.filter((s) => s.doc?.status.docId === 2);
    expect(shown.length).toBe(1);
    expect(shown[0]!.project).toEqual({ doc: 2, tempo: 120 });
  });
});
