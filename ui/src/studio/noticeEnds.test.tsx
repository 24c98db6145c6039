// The studio's error notice ends when what it reports ends: a refusal made while a take records
// goes when the recording stops, a refused save at the save that writes the file, a failed
// import at the next import, a failed export at the export that writes its file; each one
// outlasts what ends another kind.

import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { documentView } from '../document/testing/documents';
import type { DocumentView } from '../document/types';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import { song } from '../tab/testing/songs';
import { render, type Rendered } from '../testing/render';
import { RECORDING_PLAY_REFUSAL, RECORDING_STOP_REFUSAL } from '../transport/store';
import { settingsReply, transportReport } from '../transport/testing';
import { audioStatus } from '../testing/audioStatus';
import { StudioView } from './StudioView';
import { studioTestPage } from './testing/studioPage';

const mounted: Rendered[] = [];
studioTestPage(mounted);

interface Studio {
  fake: FakeShell;
  view: Rendered;
  /** The error notice's text, or null when none shows. */
  notice(): string | null;
  menu(title: string, label: string): Promise<void>;
  transport(fields: { playing: boolean; recording: boolean }): Promise<void>;
  /** What the next save, import and MusicXML export do: write, or refuse with the sentence. */
  answers: { save: string | null; import: string | null; export: string | null };
}

async function studio(): Promise<Studio> {
  const fake = new FakeShell();
  const s = song({ tracks: [{ spaces: 16 }] });
  let view: DocumentView = { song: s, status: { ...documentView().status, path: '/songs/a.kve', docId: 1, dirty: false } };
  const answers: Studio['answers'] = { save: null, import: null, export: null };
  fake
    .command('startup_path', () => '/songs/a.kve')
    .command('open_document', () => view)
    .command('transport_settings', () => settingsReply({ loop: null }))
    .command('audio_status', () => audioStatus())
    .command('recovery_list', () => [])
    .command('unfinished_takes', () => [])
    .command('transport_stop', () => null)
    .command('save', (args) => {
      if (answers.save !== null) throw new Refusal(answers.save);
      view = { ...view, status: { ...view.status, path: String((args as { path: unknown }).path ?? view.status.path), dirty: false, stamp: `saved-${Math.random()}` } };
      return view.status;
    })
    .command('import_midi', () => {
      if (answers.import !== null) throw new Refusal(answers.import);
      view = { ...view, status: { ...view.status, docId: view.status.docId + 1, path: '' } };
      return view;
    })
    .command('export_musicxml', () => {
      if (answers.export !== null) throw new Refusal(answers.export);
      return [];
    });
  const rendered = await render(<StudioView shell={fake.openWindow('main')} role="main" active />);
  mounted.push(rendered);
  await act(async () => settle(60));
  const $ = (q: string) => rendered.container.querySelector(q);
  return {
    fake,
    view: rendered,
    answers,
    notice: () => {
      const alert = $('.notice[role="alert"] > span');
      return alert ? alert.textContent : null;
    },
    async menu(title, label) {
      await act(async () => {
        [...rendered.container.querySelectorAll<HTMLButtonElement>('.menu-bar .menu-button')].find((b) => b.textContent === title)!.click();
        await settle(10);
      });
      const item = [...rendered.container.querySelectorAll<HTMLButtonElement>('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild?.textContent === label);
      expect(item, `${title} > ${label}`).toBeDefined();
      await act(async () => {
        item!.click();
        await settle(40);
      });
    },
    async transport(fields) {
      await act(async () => {
        fake.backEndEmit('transport', transportReport(fields));
        await settle(20);
      });
    },
  };
}

const RECORDING = { playing: true, recording: true };
const STOPPED = { playing: false, recording: false };

describe('a notice about a recording', () => {
  it.each([
    ['Stop', RECORDING_STOP_REFUSAL],
    ['Play all tracks', RECORDING_PLAY_REFUSAL],
  ])('Playback > %s refused while a take records shows until the take ends', async (label, sentence) => {
    const s = await studio();
    await s.transport(RECORDING);
    await s.menu('Playback', label);
    expect(s.notice()).toBe(sentence);
    // Still recording: the refusal still holds.
    await s.transport(RECORDING);
    expect(s.notice()).toBe(sentence);
    await s.transport(STOPPED);
    expect(s.notice()).toBeNull();
  });

  it('a notice of another kind outlasts the recording', async () => {
    const s = await studio();
    s.answers.save = 'The disk is full.';
    await s.transport(RECORDING);
    await s.menu('File', 'Save');
    expect(s.notice()).toContain('The disk is full.');
    await s.transport(STOPPED);
    expect(s.notice()).toContain('The disk is full.');
  });
});

describe('a notice about a save', () => {
  it('shows until a save writes the file, whatever else ends meanwhile', async () => {
    const s = await studio();
    s.answers.save = 'The disk is full.';
    await s.menu('File', 'Save');
    expect(s.notice()).toContain('The disk is full.');
    // A written export is no answer to a refused save.
    s.fake.answerDialogs('/out/a.musicxml');
    await s.menu('File', 'Export MusicXML…');
    expect(s.notice()).toContain('The disk is full.');
    s.answers.save = null;
    await s.menu('File', 'Save');
    expect(s.notice()).toBeNull();
  });

  it('a good save leaves a recording refusal that still holds', async () => {
    const s = await studio();
    await s.transport(RECORDING);
    await s.menu('Playback', 'Stop');
    await s.menu('File', 'Save');
    expect(s.notice()).toBe(RECORDING_STOP_REFUSAL);
  });
});

describe('a notice about an import', () => {
  it('shows through a good save and goes as the next import starts', async () => {
    const s = await studio();
    s.answers.import = 'That MIDI file has no tracks.';
    s.fake.answerDialogs('/in/empty.mid');
    await s.menu('File', 'Import MIDI…');
    expect(s.notice()).toContain('That MIDI file has no tracks.');
    await s.menu('File', 'Save');
    expect(s.notice()).toContain('That MIDI file has no tracks.');
    s.answers.import = null;
    s.fake.answerDialogs('/in/song.mid');
    await s.menu('File', 'Import MIDI…');
    expect(s.notice()).toBeNull();
  });
});

describe('a notice about an export', () => {
  it('shows through a cancelled export and goes at the export that writes its file', async () => {
    const s = await studio();
    s.answers.export = 'The folder cannot be written.';
    s.fake.answerDialogs('/out/a.musicxml');
    await s.menu('File', 'Export MusicXML…');
    expect(s.notice()).toContain('The folder cannot be written.');
    // Cancelled at the dialog: nothing was written.
    s.fake.answerDialogs(null);
    await s.menu('File', 'Export MusicXML…');
    expect(s.notice()).toContain('The folder cannot be written.');
    // A good save is about the song, not the export.
    await s.menu('File', 'Save');
    expect(s.notice()).toContain('The folder cannot be written.');
    s.answers.export = null;
    s.fake.answerDialogs('/out/a.musicxml', true);
    await s.menu('File', 'Export MusicXML…');
    expect(s.notice()).toBeNull();
  });
});
