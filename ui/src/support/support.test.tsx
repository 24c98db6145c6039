import { act } from 'react';
import type { Operation } from '../document/client';
import fc from 'fast-check';
import { afterEach, describe, expect, it } from 'vitest';
import { readPayload, type ArrangementReply } from '../generated/commands';
import { PayloadMismatch } from '../wire/shapes';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render, showIn, type Rendered } from '../testing/render';
import { deferred } from '../testing/deferred';
import { ExportAudioDialog, exportRequest } from './ExportDialog';
import { CRASH_DISMISSED_KEY, CrashNotice, DiagnosticsNotice, NO_RECOVERED_FILES, SongRecoveryNotices, useDiagnostics, type Replacer } from './notices';
import { eligibleTakes, measurement, overallFraction, validProfile } from './readers';
import { TrainingDialog } from './TrainingDialog';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
  window.sessionStorage.clear();
});

const show = (node: Parameters<typeof render>[0]) => showIn(mounted, node);

const buttons = (root: ParentNode) => [...root.querySelectorAll('button')];
const button = (root: ParentNode, label: string) => {
  const found = buttons(root).find((b) => b.textContent === label);
  if (!found) throw new Error(`no button "${label}" among ${buttons(root).map((b) => b.textContent).join(' | ')}`);
  return found;
};
const click = async (root: ParentNode, label: string) => {
  await act(async () => button(root, label).click());
  await flush();
};

describe('the crash notice', () => {
  const crash = (state: unknown, storage: Storage | null = window.sessionStorage) => {
    const fake = new FakeShell().command('crash_state', () => state);
    const main = fake.openWindow('main');
    let saves = 0;
    let told = 0;
    const node = <CrashNotice invoke={(c, a) => main.command(c, a)} saving={false} save={() => saves++} tellUs={() => told++} storage={storage} />;
    return { fake, node, saves: () => saves, told: () => told };
  };

  const report = (n: number) => ({ file: `crash-${n}.json`, time: '2026-12-30T10:00:00Z', message: 'stack overflow' });
  it.each<[string, unknown, string | null, boolean]>([
    ['an unexpected exit without reports', { unexpectedExit: true, reports: [] }, 'Tunvale closed unexpectedly last time. Save a diagnostics file to share manually? Nothing is uploaded automatically.', true],
    ['one report', { unexpectedExit: false, reports: [report(1)] }, 'Local crash reports are available. 1 crash report is saved on this computer. Save a diagnostics file to share manually? Nothing is uploaded automatically.', false],
    ['three reports after an exit', { unexpectedExit: true, reports: [report(1), report(2), report(3)] }, 'Tunvale closed unexpectedly last time. 3 crash reports are saved on this computer. Save a diagnostics file to share manually? Nothing is uploaded automatically.', true],
    ['nothing to say', { unexpectedExit: false, reports: [] }, null, false],
    ['a reply that is no state', 'broken', null, false],
    ['a state whose reports are a count', { unexpectedExit: false, reports: 2 }, null, false],
  ])('%s', async (_name, state, text, tellUs) => {
    const c = crash(state);
    const v = await show(c.node);
    const notice = v.container.querySelector('.notice');
    expect(notice?.querySelector('span')?.textContent ?? null).toBe(text);
    if (notice) expect(buttons(notice).some((b) => b.textContent === 'Tell us what happened')).toBe(tellUs);
  });

  it('shows nothing when the state cannot be read, and stays hidden in the session after Not now', async () => {
    const failing = new FakeShell().command('crash_state', () => {
      throw new Refusal('no');
    });
    const w = failing.openWindow('main');
    const v0 = await show(<CrashNotice invoke={(c, a) => w.command(c, a)} saving={false} save={() => {}} tellUs={() => {}} />);
    expect(v0.container.querySelector('.notice')).toBeNull();

    const c = crash({ unexpectedExit: true, reports: [] });
    const v = await show(c.node);
    await click(v.container, 'Tell us what happened');
    await click(v.container, 'Save diagnostics…');
    expect([c.told(), c.saves()]).toEqual([1, 1]);
    await click(v.container, 'Not now');
    expect(v.container.querySelector('.notice')).toBeNull();
    expect(window.sessionStorage.getItem(CRASH_DISMISSED_KEY)).toBe('1');
    // A reload in the same session: the notice neither shows nor asks.
    const again = crash({ unexpectedExit: true, reports: [] });
    const v2 = await show(again.node);
    expect(v2.container.querySelector('.notice')).toBeNull();
    expect(again.fake.callsOf('crash_state', 'command')).toHaveLength(0);
  });

  it('reads "Saving diagnostics…" and is disabled while a save runs', async () => {
    const fake = new FakeShell().command('crash_state', () => ({ unexpectedExit: true, reports: [] }));
    const w = fake.openWindow('main');
    const v = await show(<CrashNotice invoke={(c, a) => w.command(c, a)} saving save={() => {}} tellUs={() => {}} />);
    expect(button(v.container, 'Saving diagnostics…').disabled).toBe(true);
  });
});

function DiagnosticsHarness(props: { shell: ReturnType<FakeShell['openWindow']>; out: { d?: ReturnType<typeof useDiagnostics> } }) {
  const d = useDiagnostics(props.shell);
  props.out.d = d;
  return <DiagnosticsNotice diagnostics={d} />;
}

describe('diagnostics', () => {
  it('saves to the chosen path, then clears only behind the question, raising the reports version', async () => {
    const fake = new FakeShell().command('save_diagnostics', () => 4).command('clear_crash_reports', () => null);
    const w = fake.openWindow('main');
    const out: { d?: ReturnType<typeof useDiagnostics> } = {};
    const v = await show(<DiagnosticsHarness shell={w} out={out} />);
    // Clearing before a save in this run does nothing at all.
    await act(async () => out.d!.clear());
    expect(fake.callsOf('dialog.message')).toHaveLength(0);
    expect(fake.callsOf('clear_crash_reports', 'command')).toHaveLength(0);
    // No path chosen: nothing saved, no message.
    await act(async () => out.d!.save());
    expect(fake.callsOf('save_diagnostics', 'command')).toHaveLength(0);
    expect(v.container.querySelector('.notice')).toBeNull();
    expect(fake.callsOf('dialog.save')[0]!.args).toMatchObject({ title: 'Save diagnostics', defaultPath: 'Tunvale diagnostics.zip', filters: [{ name: 'Diagnostics ZIP', extensions: ['zip'] }] });

    fake.answerDialogs('/tmp/d.zip');
    await act(async () => out.d!.save());
    await flush();
    const notice = v.container.querySelector('.notice')!;
    expect(notice.getAttribute('role')).toBe('status');
    expect(notice.querySelector('span')!.textContent).toBe('Saved diagnostics (4 files) to /tmp/d.zip. Nothing was uploaded.');
    expect(fake.callsOf('save_diagnostics', 'command')[0]!.args).toEqual({ path: '/tmp/d.zip' });

    fake.answerDialogs(false);
    await click(v.container, 'Clear crash reports…');
    expect(fake.callsOf('clear_crash_reports', 'command')).toHaveLength(0);
    expect(fake.callsOf('dialog.message')[0]!.args).toMatchObject({ title: 'Clear crash reports', okLabel: 'Clear reports', cancelLabel: 'Keep reports', kind: 'warning' });

    fake.answerDialogs(true);
    await click(v.container, 'Clear crash reports…');
    expect(fake.callsOf('clear_crash_reports', 'command')).toHaveLength(1);
    expect(out.d!.version).toBe(1);
    expect(out.d!.canClear).toBe(false);
    expect(v.container.querySelector('.notice span')!.textContent).toBe('Local crash reports cleared. Your exported diagnostics ZIP was kept.');
    expect(buttons(v.container).map((b) => b.textContent)).toEqual(['Dismiss diagnostics message']);
    await click(v.container, 'Dismiss diagnostics message');
    expect(v.container.querySelector('.notice')).toBeNull();
  });

  it('shows a failed save as an alert, runs one save at a time and disables the buttons while busy', async () => {
    const answer = deferred<unknown>();
    const fake = new FakeShell().command('save_diagnostics', () => answer.promise);
    const w = fake.openWindow('main');
    const out: { d?: ReturnType<typeof useDiagnostics> } = {};
    const v = await show(<DiagnosticsHarness shell={w} out={out} />);
    fake.answerDialogs('/tmp/x.zip', '/tmp/y.zip');
    let first!: Promise<void>;
    await act(async () => {
      first = out.d!.save();
      void out.d!.save();
    });
    await flush();
    expect(out.d!.busy).toBe(true);
    expect(fake.callsOf('dialog.save')).toHaveLength(1);
    answer.reject(new Refusal('The disk is full.'));
    await act(async () => first);
    await flush();
    const notice = v.container.querySelector('.notice')!;
    expect(notice.getAttribute('role')).toBe('alert');
    expect(notice.querySelector('span')!.textContent).toBe('Could not save diagnostics: The disk is full.');
    expect(out.d!.canClear).toBe(false);
  });
});

function replacer(run: (op: Operation) => Promise<boolean>, changing = () => false): Replacer & { ops: unknown[] } {
  const ops: unknown[] = [];
  return {
    ops,
    replace: (op) => {
      ops.push(op);
      return run(op);
    },
    get changingDocument() {
      return changing();
    },
  };
}

describe('song and recording recovery', () => {
  const snapshot = { id: 's1', title: '', originalPath: null, savedAt: 1_700_000_000, app: 'Tunvale' };

  it('offers each snapshot, recovers through replace and only then checks recordings', async () => {
    const fake = new FakeShell().command('recovery_list', () => [snapshot]).command('unfinished_takes', () => []);
    const w = fake.openWindow('main');
    const client = replacer(async () => true);
    const v = await show(<SongRecoveryNotices invoke={(c, a) => w.command(c, a)} client={client} disabled={false} />);
    const text = v.container.querySelector('.recovery-notice span')!.textContent!;
    expect(text).toBe(`Unsaved changes to Untitled · ${new Date(1_700_000_000_000).toLocaleString()}. Recover this song?`);
    // With a snapshot listed the recordings are not checked.
    expect(fake.callsOf('unfinished_takes', 'command')).toHaveLength(0);
    await click(v.container, 'Recover song');
    expect(client.ops).toEqual([{ name: 'recovery_restore', args: { id: 's1' } }]);
    expect(v.container.querySelector('.recovery-notice')).toBeNull();
    // With the last snapshot recovered the recordings are checked.
    expect(fake.callsOf('unfinished_takes', 'command')).toHaveLength(1);
  });

  it('keeps the notice when the replacement did not happen, refuses while the document changes, and discards only after confirming', async () => {
    const fake = new FakeShell()
      .command('recovery_list', () => [{ ...snapshot, title: 'Blues' }])
      .command('recovery_discard', () => null);
    const w = fake.openWindow('main');
    let changing = false;
    const client = replacer(async () => false, () => changing);
    const v = await show(<SongRecoveryNotices invoke={(c, a) => w.command(c, a)} client={client} disabled={false} />);
    await click(v.container, 'Recover song');
    expect(v.container.querySelector('.recovery-notice')).not.toBeNull();
    changing = true;
    await click(v.container, 'Recover song');
    expect(client.ops).toHaveLength(1);
    changing = false;
    await click(v.container, 'Discard snapshot…');
    expect(v.container.querySelector('.recovery-notice span')!.textContent).toBe('Permanently delete this recovery snapshot? Your original song file will be kept.');
    await click(v.container, 'Keep snapshot');
    expect(fake.callsOf('recovery_discard', 'command')).toHaveLength(0);
    await click(v.container, 'Discard snapshot…');
    await click(v.container, 'Permanently discard snapshot');
    expect(fake.callsOf('recovery_discard', 'command')[0]!.args).toEqual({ id: 's1' });
    expect(v.container.querySelector('.recovery-notice')).toBeNull();
  });

  it('shows a failed check with a retry, and a failed recovery with the title', async () => {
    let fail = true;
    const fake = new FakeShell().command('recovery_list', () => {
      if (fail) throw new Refusal('locked');
      return [{ ...snapshot, title: 'Blues' }];
    });
    const w = fake.openWindow('main');
    const client = replacer(async () => {
      throw 'damaged';
    });
    const v = await show(<SongRecoveryNotices invoke={(c, a) => w.command(c, a)} client={client} disabled={false} />);
    expect(v.container.querySelector('[role="alert"]')!.textContent).toContain('Could not check unsaved song recovery: locked');
    fail = false;
    await click(v.container, 'Retry recovery check');
    await click(v.container, 'Recover song');
    expect(v.container.querySelector('.recovery-notice [role="alert"]')!.textContent).toBe('Could not recover Blues: damaged');
  });

  it('recovers an interrupted recording, treats an empty answer as a failure and lists positions', async () => {
    let answer: unknown = [];
    const fake = new FakeShell()
      .command('recovery_list', () => [])
      .command('unfinished_takes', () => [{ id: 't1', started: 1_700_000_000, seconds: 12.34, inputs: [1, 2] }])
      .command('recover_take', () => answer);
    const w = fake.openWindow('main');
    const v = await show(<SongRecoveryNotices invoke={(c, a) => w.command(c, a)} client={replacer(async () => true)} disabled={false} />);
    expect(v.container.querySelector('.recording-recovery-notice span')!.textContent).toBe(`Unfinished recording · ${new Date(1_700_000_000_000).toLocaleString()} · 12.3 s · Inputs 1, 2`);
    await click(v.container, 'Recover WAV files');
    expect(v.container.querySelector('.recording-recovery-notice [role="alert"]')!.textContent).toBe(NO_RECOVERED_FILES);
    answer = [
      { input: 1, start: null, path: '/r/a.wav' },
      { input: 2, start: 2.5, path: '/r/b.wav' },
    ];
    await click(v.container, 'Recover WAV files');
    expect(v.container.querySelector('.recording-recovery-notice')).toBeNull();
    const lines = [...v.container.querySelectorAll('.recovered-file')].map((l) => l.textContent);
    expect(lines).toEqual(['Input 1 · Song position unavailable/r/a.wav', 'Input 2 · Song position 2.500 s/r/b.wav']);
    await click(v.container, 'Dismiss recovered file locations');
    expect(v.container.querySelector('.recovered-files')).toBeNull();
  });

  it('discards a recording only through the permanent button', async () => {
    const fake = new FakeShell()
      .command('recovery_list', () => [])
      .command('unfinished_takes', () => [{ id: 't1', started: 0, seconds: 1, inputs: [1] }])
      .command('discard_take', () => null);
    const w = fake.openWindow('main');
    const v = await show(<SongRecoveryNotices invoke={(c, a) => w.command(c, a)} client={replacer(async () => true)} disabled={false} />);
    await click(v.container, 'Discard recording…');
    await click(v.container, 'Keep recording');
    await click(v.container, 'Discard recording…');
    expect(fake.callsOf('discard_take', 'command')).toHaveLength(0);
    await click(v.container, 'Permanently discard recording');
    expect(fake.callsOf('discard_take', 'command')[0]!.args).toEqual({ id: 't1' });
    expect(v.container.querySelector('.recording-recovery-notice')).toBeNull();
  });
});

const arrangement: ArrangementReply = {
  audioTracks: [
    { name: 'DI', linkedTrack: 't-0', takes: [
      { id: 'k1', file: 'take1.wav', ai: false, source: { type: 'recorded' } },
      { id: 'k2', file: 'imp.wav', ai: false, source: { type: 'imported', original: '/home/u/imp.wav' } },
      { id: 'k3', file: 'ai.wav', ai: true, source: { type: 'recorded' } },
    ] },
    { name: 'Loose', linkedTrack: null, takes: [{ id: 'k4', file: 'x.wav', ai: false, source: { type: 'recorded' } }] },
  ],
};

describe('the training session dialog', () => {
  const setup = (keep: () => unknown = () => ({ dir: '/t/me_1/k1', take: 'k1', profile: 'me_1', notes: 12, seconds: 8.25 })) => {
    let examples = 0;
    const fake = new FakeShell()
      .command('training_exercises', () => [{ id: 'e1', title: 'Alternate picking', instrument: 'Guitar', tempo: 90, bars: 8, notes: 64 }])
      .command('get_arrangement', () => arrangement)
      .command('training_keep_take', keep)
      .command('training_examples', () => {
        examples++;
        return [{ take_id: 'k1', source: 'di', profile: 'me_1', sharing: 'shared', device: 'Card', recorded_at: '2026-01-01', consent_confirmed: true, song: 'Song', sample_rate: 48000, channels: 1 }];
      });
    return { fake, w: fake.openWindow('main'), examples: () => examples };
  };
  const form = (v: Rendered) => {
    const keep = v.container.querySelector('.keep-training')!;
    const [take, use] = [...keep.querySelectorAll('select')];
    return { keep, take: take!, use: use!, profile: keep.querySelector('input[type="text"]') as HTMLInputElement, consent: keep.querySelector('input[type="checkbox"]') as HTMLInputElement, button: button(keep, 'Keep for training') };
  };
  const change = async (el: HTMLInputElement | HTMLSelectElement, value: string) => {
    await act(async () => {
      const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
      el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
    });
  };
  const tick = async (el: HTMLInputElement) => act(async () => el.click());

  it('lists only eligible takes and keeps Keep disabled until take, valid profile and consent', async () => {
    const s = setup();
    const v = await show(<TrainingDialog invoke={(c, a) => s.w.command(c, a)} openExercise={async () => true} onClose={() => {}} />);
    const f = form(v);
    expect([...f.take.options].map((o) => o.textContent)).toEqual(['Choose a take', 'DI · take1.wav']);
    await change(f.take, 'k1');
    for (const bad of ['me 1', 'café', '']) {
      await change(f.profile, bad);
      if (!f.consent.checked) await tick(f.consent);
      expect(f.button.disabled).toBe(true);
    }
    await change(f.profile, 'me_1');
    await tick(f.consent);
    expect(f.button.disabled).toBe(false);
    // Changing the use unticks the consent.
    await change(f.use, 'shared');
    expect(f.consent.checked).toBe(false);
    await tick(f.consent);
    const before = s.examples();
    await act(async () => f.button.click());
    await flush();
    expect(s.fake.callsOf('training_keep_take', 'command')[0]!.args).toEqual({ take: 'k1', profile: 'me_1', sharing: 'shared', consentConfirmed: true });
    expect(f.keep.textContent).toContain('Kept for me_1: 12 notes · 8.3 s. Saved to /t/me_1/k1');
    expect(f.consent.checked).toBe(false);
    // The history reloads in the background; the view stays where it was.
    expect(s.examples()).toBe(before + 1);
    expect(button(v.container, 'Keep a take').getAttribute('aria-pressed')).toBe('false');
    expect(v.container.querySelector('.training-history')!.textContent).toContain('48,000 Hz · Mono · Consent confirmed');
    // Changing the take clears the result.
    await change(f.take, '');
    expect(f.keep.textContent).not.toContain('Kept for');
  });

  it('keeps the consent after a failed keep and shows the error', async () => {
    const s = setup(() => {
      throw new Refusal('The take is gone.');
    });
    const v = await show(<TrainingDialog invoke={(c, a) => s.w.command(c, a)} openExercise={async () => true} onClose={() => {}} />);
    const f = form(v);
    await change(f.take, 'k1');
    await change(f.profile, 'me_1');
    await tick(f.consent);
    await act(async () => f.button.click());
    await flush();
    expect(f.keep.querySelector('[role="alert"]')!.textContent).toBe('The take is gone.');
    expect(f.consent.checked).toBe(true);
  });

  it('opens an exercise one at a time and refuses Escape and Close while it opens', async () => {
    const s = setup();
    const opening = deferred<boolean>();
    const opened: string[] = [];
    let closed = 0;
    const v = await show(
      <TrainingDialog
        invoke={(c, a) => s.w.command(c, a)}
        openExercise={(id) => {
          opened.push(id);
          return opening.promise;
        }}
        onClose={() => closed++}
      />,
    );
    expect(v.container.querySelector('.training-exercises')!.textContent).toContain('Guitar · 90 BPM · 8 bars · 64 notes');
    await click(v.container, 'Open Alternate picking');
    expect(v.container.textContent).toContain('Preparing exercise…');
    expect(button(v.container, 'Open Alternate picking').disabled).toBe(true);
    expect(button(v.container, 'Close').disabled).toBe(true);
    const dialog = v.container.querySelector('.training-session')!;
    await act(async () => dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closed).toBe(0);
    opening.resolve(true);
    await flush();
    expect(opened).toEqual(['e1']);
    await act(async () => dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closed).toBe(1);
  });
});

describe('the export audio dialog', () => {
  const setup = () => {
    const result = deferred<unknown>();
    const fake = new FakeShell().command('export_audio', () => result.promise).command('cancel_export', () => null);
    const w = fake.openWindow('main');
    return { fake, w, result };
  };

  it('exports with the fixed request, follows the progress and shows the measurements', async () => {
    const s = setup();
    s.fake.answerDialogs('/out');
    let closed = 0;
    const v = await show(<ExportAudioDialog shell={s.w} onClose={() => closed++} />);
    expect(button(v.container, 'Export mix').disabled).toBe(true);
    await click(v.container, 'Choose output folder…');
    expect(s.fake.callsOf('dialog.open')[0]!.args).toMatchObject({ title: 'Export audio folder', directory: true });
    await act(async () => {
      const sel = v.container.querySelector('select')!;
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(sel, 'flac');
      sel.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await click(v.container, 'Export mix');
    expect(s.fake.callsOf('export_audio', 'command')[0]!.args).toEqual({ request: exportRequest('/out', 'flac') });
    expect(exportRequest('/out', 'flac')).toEqual({ folder: '/out', what: 'mix', format: 'flac', sampleRate: 48000, bitDepth: 24, mp3Kbps: 320, normalize: null });
    const bar = () => v.container.querySelector('progress.export-progress') as HTMLProgressElement;
    expect(bar().hasAttribute('value')).toBe(false);
    const emit = async (p: unknown) => {
      await act(async () => s.fake.backEndEmit('export-progress', p));
      await flush();
    };
    await emit({ part: 2, parts: 2, label: 'Mix', fraction: 0.1 });
    expect(bar().hasAttribute('value')).toBe(false);
    await emit({ part: 1, parts: 2, label: 'Mix', fraction: 0.5 });
    expect(v.container.textContent).toContain('Mix · 75% rendered');
    expect(bar().value).toBe(0.75);
    await emit({ part: 1, parts: 2, label: 'Mix', fraction: 3 });
    expect(v.container.textContent).toContain('Finishing output files…');
    const dialog = v.container.querySelector('.audio-export')!;
    await act(async () => dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closed).toBe(0);
    s.result.resolve({
      files: [
        { path: '/out/a.flac', label: 'Mix', seconds: 10, peakDb: -1, lufs: -14.04, truePeakDb: 0.3 },
        { path: '/out/b.flac', label: 'Quiet', seconds: 2, peakDb: -1, lufs: null, truePeakDb: 0 },
      ],
      skipped: ['Stem A', 'Stem B'],
      notes: ['Master chain included.'],
      cancelled: false,
    });
    await flush();
    const result = v.container.querySelector('.export-result')!;
    expect(result.querySelector('h3')!.textContent).toBe('Export complete');
    const dds = [...result.querySelectorAll('.export-measurements')].map((d) => [...d.querySelectorAll('dd')].map((x) => x.textContent));
    expect(dds).toEqual([
      ['10.0 s', '−14.0 LUFS', '0.3 dBTP'],
      ['2.0 s', 'Not measured', '0.0 dBTP'],
    ]);
    expect(result.textContent!.match(/True peak above 0 dBTP\./g)).toHaveLength(1);
    expect(result.textContent).toContain('Skipped: Stem A; Stem B');
    expect(result.textContent).toContain('Master chain included.');
    // Progress after the export returned is not taken.
    await emit({ part: 0, parts: 1, label: 'Late', fraction: 0.5 });
    expect(v.container.textContent).not.toContain('Late');
  });

  it('cancels mid-render, keeps "Cancelling export…" until the export returns, and keeps folder and format after a failure', async () => {
    const s = setup();
    s.fake.answerDialogs('/out');
    const v = await show(<ExportAudioDialog shell={s.w} onClose={() => {}} />);
    await click(v.container, 'Choose output folder…');
    await click(v.container, 'Export mix');
    await act(async () => s.fake.backEndEmit('export-progress', { part: 0, parts: 1, label: 'Mix', fraction: 0.4 }));
    await click(v.container, 'Cancel export');
    expect(s.fake.callsOf('cancel_export', 'command')).toHaveLength(1);
    expect(v.container.textContent).toContain('Cancelling export…');
    expect(button(v.container, 'Cancel export').disabled).toBe(true);
    s.result.resolve({ files: [], skipped: [], notes: [], cancelled: true });
    await flush();
    expect(v.container.querySelector('.export-result h3')!.textContent).toBe('Export cancelled');
    expect(v.container.querySelector('.export-result')!.textContent).toContain('No files were written.');

    const failing = new FakeShell().command('export_audio', () => {
      throw new Refusal('The folder is read-only.');
    });
    failing.answerDialogs('/ro');
    const v2 = await show(<ExportAudioDialog shell={failing.openWindow('main')} onClose={() => {}} />);
    await click(v2.container, 'Choose output folder…');
    await click(v2.container, 'Export mix');
    expect(v2.container.querySelector('[role="alert"]')!.textContent).toBe('Export failed: The folder is read-only.');
    expect(v2.container.querySelector('.export-path')!.textContent).toBe('/ro');
    expect(button(v2.container, 'Export mix').disabled).toBe(false);
  });

  it('a cancel that failed is told while its export runs and goes when the export ends', async () => {
    const s = setup();
    s.fake.command('cancel_export', () => {
      throw new Refusal('The render cannot stop now.');
    });
    s.fake.answerDialogs('/out');
    const v = await show(<ExportAudioDialog shell={s.w} onClose={() => {}} />);
    await click(v.container, 'Choose output folder…');
    await click(v.container, 'Export mix');
    await click(v.container, 'Cancel export');
    const alert = () => v.container.querySelector('[role="alert"]')?.textContent ?? null;
    expect(alert()).toBe('Could not cancel: The render cannot stop now.');
    s.result.resolve({ files: [{ path: '/out/a.wav', label: 'Mix', seconds: 1, peakDb: -1, lufs: -20, truePeakDb: -1 }], skipped: [], notes: [], cancelled: false });
    await flush();
    expect(v.container.querySelector('.export-result h3')!.textContent).toBe('Export complete');
    expect(alert()).toBeNull();
  });
});

describe('the support readers', () => {
  /** The share a progress payload shows: read against its declared type, then placed; null for either refusal. */
  const shown = (payload: unknown): number | null => {
    try {
      return overallFraction(readPayload('export-progress', payload));
    } catch (e) {
      expect(e).toBeInstanceOf(PayloadMismatch);
      return null;
    }
  };

  it('progress: accepted only when it can be placed; the fraction clamped', () => {
    const cases: Array<[unknown, number | null]> = [
      [{ part: 1, parts: 2, label: 'Mix', fraction: 0.5 }, 0.75],
      [{ part: 0, parts: 4, label: 'Mix', fraction: -2 }, 0],
      [{ part: 0, parts: 4, label: 'Mix', fraction: 3 }, 0.25],
      [{ part: 2, parts: 2, label: 'Mix', fraction: 0 }, null],
      [{ part: -1, parts: 2, label: 'Mix', fraction: 0 }, null],
      [{ part: 0.5, parts: 2, label: 'Mix', fraction: 0 }, null],
      [{ part: 0, parts: 0, label: 'Mix', fraction: 0 }, null],
      // A fraction that is not a number comes as null.
      [{ part: 0, parts: 1, label: 'Mix', fraction: null }, null],
      [{ part: 0, parts: 1, label: 'Mix', fraction: '0.5' }, null],
      [{ part: 0, parts: 1, fraction: 0.5 }, null],
    ];
    for (const [payload, overall] of cases) expect(shown(payload)).toBe(overall);
  });

  it('measurements and profile names', () => {
    expect([measurement(-14.04, 'LUFS'), measurement(Number.NaN, 'LUFS'), measurement(Number.POSITIVE_INFINITY, 's')]).toEqual(['−14.0 LUFS', 'Not measured', 'Not measured']);
    expect(['me_1', 'A-z9', 'me 1', 'café', '', 'a/b'].map(validProfile)).toEqual([true, true, false, false, false, false]);
    expect(eligibleTakes(arrangement)).toEqual([{ id: 'k1', label: 'DI · take1.wav' }]);
  });

  it('any progress payload is refused or gives a fraction of the whole', () => {
    const inRange = (o: number | null) => {
      expect(o === null || (o >= 0 && o <= 1)).toBe(true);
    };
    fc.assert(
      fc.property(fc.jsonValue(), (value) => inRange(shown(value))),
      { numRuns: 500 },
    );
    fc.assert(
      fc.property(fc.record({ part: fc.oneof(fc.integer(), fc.double()), parts: fc.oneof(fc.integer(), fc.double()), label: fc.string(), fraction: fc.oneof(fc.double(), fc.constant(null)) }), (value) => inRange(shown(value))),
    );
  });
});
