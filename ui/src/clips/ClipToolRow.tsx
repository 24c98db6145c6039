// The row of clip tool buttons: what the shown audio or MIDI clip, its track or the tab track
// offers. A button acts at once or opens its form below the row.

import type { ReactElement } from 'react';
import { crossfadePair, splitPoint } from './model';
import type { ClipToolsController } from './useClipTools';

export function ClipToolRow({ c }: { c: ClipToolsController }) {
  const { kind, song, props, audioClip, midiClip, audioTrack, midiTrack, clipId, chosen, tabTracks, run, send, open } = c;
  const reversed = audioClip?.reversed === true;
  const button = (label: string, action: () => void, extra: { disabled?: boolean; title?: string; pressed?: boolean } = {}) => (
    <button type="button" disabled={c.busy || extra.disabled === true} title={extra.title} aria-pressed={extra.pressed} onClick={action}>
      {label}
    </button>
  );
  const buttons: ReactElement[] = [];
  const add = (key: string, el: ReactElement) => buttons.push(<span key={key}>{el}</span>);

  if (kind === 'audio' && audioClip) {
    const clip = audioClip;
    const pair = crossfadePair(chosen);
    const ids = chosen.map((c) => c.id ?? '');
    add('mute', button(clip.muted === true ? 'Unmute' : 'Mute', () => void run(() => send('update_clip', { track: props.track, clip: clipId, patch: { muted: clip.muted !== true } }))));
    add('reverse', button('Reverse', () => void run(() => send('reverse_clips', { track: props.track, clips: ids })), { pressed: reversed }));
    add('normalise', button('Normalise', () => void run(() => send('normalise_clips', { track: props.track, clips: ids, targetDb: null }))));
    add(
      'crossfade',
      button('Crossfade', () => pair && void run(() => send('crossfade_clips', { track: props.track, left: pair[0].id ?? '', right: pair[1].id ?? '', length: null })), {
        disabled: pair === null,
        title: 'Choose two touching clips',
      }),
    );
    add('transpose', button('Transpose…', () => open('transpose')));
    add('tempo', button('Detect tempo → Warp…', () => open('tempo'), { disabled: reversed }));
    add('chords', button('Detect chords…', () => open('chords'), { disabled: reversed }));
    add('key', button('Detect key', () => open('key')));
    add('melody', button('To MIDI: melody', () => void run(() => send('audio_to_midi_track', { clip: clipId, kind: 'melody' })), { disabled: reversed }));
    add('drums', button('To MIDI: drums', () => void run(() => send('audio_to_midi_track', { clip: clipId, kind: 'drums' })), { disabled: reversed }));
  }
  if (kind === 'midi' && midiClip) {
    const clip = midiClip;
    const at = splitPoint(song, clip, props.playhead);
    add('mute', button(clip.muted === true ? 'Unmute' : 'Mute', () => void run(() => send('update_midi_clip', { id: clipId, patch: { muted: clip.muted !== true } }))));
    add('split', button('Split at playhead', () => at !== null && void run(() => send('split_midi_clip', { id: clipId, at })), { disabled: at === null }));
    add('chords', button('Detect chords…', () => open('chords')));
  }
  if (kind === 'audio' && audioTrack) {
    add('comp', button('Comp a range…', () => open('comp'), { disabled: (audioTrack.takes ?? []).length === 0 }));
    add('tab', button('Take to tab…', () => open('tab'), { disabled: (audioTrack.clips ?? []).length === 0 || tabTracks.length === 0 }));
    add('import', button('Import WAV…', () => void c.importWav()));
    add('bounce', button('Bounce in place…', () => open('bounce')));
  }
  if (kind === 'midi' && midiTrack) {
    add('new', button('New MIDI clip', () => void c.newMidiClip()));
    add('bounce', button('Bounce in place…', () => open('bounce')));
  }
  if (kind === 'tab') add('bounce', button('Bounce in place…', () => open('bounce')));
  if ((kind === 'audio' && audioTrack) || (kind === 'midi' && midiTrack)) add('remove', button('Remove track…', () => open('remove')));

  return <div className="clip-tools-row">{buttons}</div>;
}
