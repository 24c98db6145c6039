// The studio window following its document: each accepted reply through the cursor rules, the
// error and upgrade notices, the busy flag of an open or import, the count of documents opened,
// the recent list, the window's title, the automation following the song, and the cursor,
// mixer and transport messages of the other windows with the playhead moving the cursor.

import { useCallback, useEffect, useRef, useState } from 'react';
import { FIRST_TRACK, takeReply } from '../../document/flows';
import type { DocumentView } from '../../document/types';
import { isRecord } from '../../settings/store';
import { readFlag, readRecent } from '../../settings/registry';
import { acceptCursorMessage, CHANNEL, follow } from '../../shell/channel';
import { NO_NOTICE, noticeEnded, type HeldNotice, type NoticeKind } from '../../shell/notices';
import { cursorAtPlayhead, readSelection } from '../../tab/cursor';
import { playheadOf } from '../../transport/store';
import type { WindowObjects } from '../root/useWindowObjects';
import { windowTitle } from '../title';

export function useDocumentFollow(objects: WindowObjects, active: boolean) {
  const { role, shell, store, cursors, input, recorder, fileRequests, autoRecorder, client, automation, mirrorState, mirror, storage, transport } = objects;
  const main = role === 'main';
  const [doc, setDoc] = useState<DocumentView | null>(null);
  const [notice, setNotice] = useState<HeldNotice>(NO_NOTICE);
  const error = notice.text;
  // A notice with a kind goes by itself once what it reports has ended (endNotice).
  const setError = useCallback((text: string, kind: NoticeKind | null = null) => setNotice(text === '' ? NO_NOTICE : { text, kind }), []);
  const endNotice = useCallback((kind: NoticeKind) => setNotice((held) => noticeEnded(held, kind)), []);
  const [busyFlag, setBusyFlag] = useState(false);
  const [upgrade, setUpgrade] = useState('');
  const [documentCount, setDocumentCount] = useState(0);
  const [recent, setRecent] = useState(() => readRecent(storage));
  const taken = useRef(FIRST_TRACK);
  const song = doc?.song ?? null;
  const songRef = useRef(song);
  songRef.current = song;

  // The document: every accepted reply goes through the cursor rules.
  useEffect(() => {
    store.onChange = (view, isNew) => {
      const reply = takeReply(taken.current, view, isNew);
      taken.current = reply;
      if (reply.cursor === 'load') {
        cursors.dispatch({ type: 'load', song: view.song });
        setDocumentCount((n) => n + 1);
      }
      else cursors.dispatch({ type: 'update', song: view.song, keepSelection: reply.keepSelection });
      if (reply.forgetTyping) input.typing.forget();
      setUpgrade(reply.upgradeNotice);
      setDoc(view);
      if (isNew) recorder.songClosed();
    };
    return () => {
      store.onChange = null;
    };
  }, [store, cursors, input, recorder]);

  // The Studio becoming active takes a file request held back for it.
  const activeRef = useRef(active);
  activeRef.current = active;
  useEffect(() => {
    if (active) fileRequests?.studioActivated();
  }, [active, fileRequests]);

  // The window's title follows the document.
  const title = windowTitle(role, doc);
  useEffect(() => {
    if (main && !active) return;
    shell.setTitle(title).catch(() => null);
  }, [shell, title, main, active]);

  // The automation recorder follows the open document.
  useEffect(() => {
    autoRecorder.attach(doc ? { song: doc.song, path: doc.status.path, docId: doc.status.docId } : null, client, (text) => setError(text));
  }, [autoRecorder, doc, client]);

  // The automation rows of the project, reloaded with another song path.
  useEffect(() => {
    if (!song) return;
    if (automation.loadedKey !== (song.path ?? '')) automation.load(song.path ?? '', isRecord(mirrorState.project) ? mirrorState.project.view : null);
  }, [song, mirrorState, automation]);

  // The other windows and the transport snapshot.
  useEffect(() => {
    const stops = [
      follow(shell, CHANNEL.cursor, (data) => {
        const now = client.document;
        const message = acceptCursorMessage(data, { playing: playheadOf(transport.position) !== null, docId: now?.status.docId ?? null });
        if (!message || !now) return;
        cursors.dispatch({ type: 'remote', song: now.song, cursor: message.cursor, selection: readSelection(message.selection) });
        input.typing.forget();
      }),
      follow(shell, CHANNEL.cursorAsk, () => input.announce()),
      follow(shell, CHANNEL.mixChanged, () => void mirror.refresh()),
      follow(shell, CHANNEL.transportSettings, (data) => transport.adopt(data)),
    ];
    let recording = transport.position?.recording === true;
    const stopPosition = transport.subscribe('position', () => {
      const t = transport.position;
      const space = playheadOf(t);
      recorder.followSnapshot(t?.recording === true);
      // A refusal made because a take was recording no longer holds once the take has ended.
      if (recording && t?.recording !== true) endNotice('recording');
      recording = t?.recording === true;
      const now = client.document;
      if (space !== null && now && !readFlag(storage, 'ortle.rewind')) {
        const state = cursors.state;
        const next = cursorAtPlayhead(now.song, state.cursor, space);
        if (next !== state.cursor) cursors.dispatch({ type: 'move', cursor: next, extend: false });
      }
    });
    return () => {
      stopPosition();
      for (const stop of stops) void stop.then((s) => s());
    };
  }, [shell, client, cursors, input, mirror, storage, transport, recorder, endNotice]);

  return { doc, song, songRef, error, setError, endNotice, busyFlag, setBusyFlag, upgrade, setUpgrade, documentCount, recent, setRecent, activeRef, title };
}
