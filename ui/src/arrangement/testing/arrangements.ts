// A song, an arrangement and a recording document client for the arrangement's tests.

import type { Song } from '../../document/types';
import { song, type SongFields } from '../../tab/testing/songs';
import { laneOrder } from '../../mirror/lanes';
import type { Operation } from '../../document/client';
import type { ArrangementReply, CommandName, Reply } from '../../generated/commands';
import type { OpsClient } from '../ops';
import { fakeCommand } from '../../testing/fakeCommand';

/** 120 BPM (a space is 0.125 s), bars every 16 spaces up to 64, one tab track of 64 spaces. */
export function testSong(fields: SongFields = {}): Song {
  return song({
    path: '/songs/a.tnv',
    title: 'A',
    length: 64,
    bars: [0, 16, 32, 48, 64],
    tracks: [{ id: 't1', name: 'Guitar', spaces: 64 }],
    ...fields,
  });
}

/**
 * Audio a1 (take t1 of 8 s; c1 at 1 s from 0.5 s into it for 2 s, c2 reversed at 4 s from 1 s for
 * 2 s), and three MIDI tracks: m1 with k1 (0–8) and k2 (16–20), m2 empty, m3 with k3 (4–12).
 */
export function testArrangement(): ArrangementReply {
  return {
    audioTracks: [
      {
        id: 'a1',
        name: 'Vocal',
        takes: [{ id: 't1', length: 8 }],
        clips: [
          { id: 'c1', take: 't1', start: 1, offset: 0.5, length: 2, reversed: false },
          { id: 'c2', take: 't1', start: 4, offset: 1, length: 2, reversed: true },
        ],
      },
    ],
    midiTracks: [
      { id: 'm1', name: 'Keys', clips: [{ id: 'k1', start: 0, length: 8, notes: [] }, { id: 'k2', start: 16, length: 4, notes: [] }] },
      { id: 'm2', name: 'Bass', clips: [] },
      { id: 'm3', name: 'Pad', clips: [{ id: 'k3', start: 4, length: 8, notes: [] }] },
    ],
    lanes: [],
    buses: [],
  };
}

export function testOrder(song = testSong(), arrangement = testArrangement()) {
  return laneOrder(song, arrangement);
}

/** Records every command; replies with `reply(name, args)` or refuses with `refuse`. */
export class RecordingClient implements OpsClient {
  changingDocument = false;
  readonly sent: Array<{ name: string; args: Record<string, unknown> }> = [];
  refuse: ((name: string) => string | null) | null = null;
  reply: (name: string, args: Record<string, unknown>) => unknown = () => ({ update: {}, clips: [] });

  command<K extends CommandName>(operation: Operation<K>): Promise<Reply[K]> {
    const args: Record<string, unknown> = operation.args ?? {};
    this.sent.push({ name: operation.name, args });
    const refusal = this.refuse?.(operation.name) ?? null;
    if (refusal !== null) return Promise.reject(refusal);
    return fakeCommand(() => this.reply(operation.name, args))(operation);
  }
}
