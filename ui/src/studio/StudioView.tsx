// The Studio destination's workspace around the tab editor: the window's document client (the
// file given at start, refetches after `document-changed`, the error notice), the arrangement
// mirror, the cursor with the other windows, the key routing into the editor, the overview
// strip, the time ruler and the Info view. The studio root's menus, control bar and panels are
// built around this.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { DocumentClient } from '../document/client';
import { clipboardFlow, dialogOpen, FIRST_TRACK, followDocument, historyFlow, openRecent, openStartupPath, secondaryWindowStart, takeReply, type FlowContext, type StudioRole } from '../document/flows';
import { ErrorNotice } from '../document/notices';
import type { DocumentView } from '../document/types';
import { routeKey, type RouteContext } from '../keys/route';
import { AutomationViewState } from '../mirror/automationView';
import { tabLaneId } from '../mirror/lanes';
import { ArrangementMirror, EMPTY_MIRROR, type MirrorState } from '../mirror/mirror';
import { LayoutStore, tabEditorCovers } from '../settings/layout';
import { readFlag, readPreviewNotes, readZoom, writeZoom } from '../settings/registry';
import { isRecord, pageStorage, useSettings } from '../settings/store';
import { acceptCursorMessage, CHANNEL, follow } from '../shell/channel';
import { errorText, type Shell } from '../shell/client';
import { CursorStore, cursorAtPlayhead, onTextLine, readSelection, selectionSpan } from '../tab/cursor';
import { clampZoom, firstSpaceAt, polymeterPassages, trackAnnotations, type RowInputs } from '../tab/geometry';
import { TabInput } from '../tab/input';
import type { Loop } from '../tab/pointer';
import { zoomIn, zoomOut } from '../tab/scroll';
import { TabEditor } from '../tab/TabEditor';
import { InfoView } from './InfoView';
import { Overview } from './Overview';
import { TimeRuler } from './TimeRuler';

function readLoop(settings: unknown): Loop | null {
  const loop = isRecord(settings) ? settings.loop : null;
  return isRecord(loop) && typeof loop.start === 'number' && typeof loop.end === 'number' ? { start: loop.start, end: loop.end } : null;
}

export function StudioView(props: { shell: Shell; role: StudioRole; active: boolean }) {
  const { shell, role } = props;
  const storage = useMemo(() => pageStorage(), []);
  const [layoutStore] = useState(() => new LayoutStore(storage));
  const layout = useSettings(layoutStore);
  const [cursors] = useState(() => new CursorStore());
  const cursorState = useSyncExternalStore(
    (l) => cursors.subscribe(l),
    () => cursors.state,
  );
  const [doc, setDoc] = useState<DocumentView | null>(null);
  const [error, setError] = useState('');
  const busy = useRef(false);
  const [zoom, setZoomState] = useState(() => readZoom(storage));
  const [playhead, setPlayhead] = useState<number | null>(null);
  const [loop, setLoop] = useState<Loop | null>(null);
  const [mirrorState, setMirrorState] = useState<MirrorState>(EMPTY_MIRROR);
  const [mirror] = useState(() => new ArrangementMirror(shell));
  const [automation] = useState(() => new AutomationViewState(shell));
  const [automationVersion, setAutomationVersion] = useState(0);
  const taken = useRef(FIRST_TRACK);
  const editor = useRef<HTMLDivElement | null>(null);
  const pressed = useRef<KeyboardEvent | null>(null);
  const playheadRef = useRef<number | null>(null);
  playheadRef.current = playhead;

  const [client] = useState(() => new DocumentClient(shell));
  const [input] = useState(
    () =>
      new TabInput({
        shell,
        client,
        state: () => cursors.state,
        dispatch: (action) => cursors.dispatch(action),
        showError: (text) => setError(text),
        preview: () => readPreviewNotes(storage),
        playing: () => playheadRef.current !== null,
        busy: () => busy.current,
        passages: () => polymeterPassages(mirror.snapshot().arrangement),
      }),
  );

  const flow = useMemo<FlowContext>(
    () => ({
      shell,
      client,
      role,
      storage,
      isBusy: () => busy.current,
      setBusy: (b) => {
        busy.current = b;
      },
      showError: (text) => setError(text),
      clearError: () => setError(''),
      closeMenus: () => {},
      forgetTyping: () => input.typing.forget(),
      defaultFolder: () => null,
    }),
    [shell, client, role, storage, input],
  );

  // The document: every accepted reply goes through the cursor rules.
  useEffect(() => {
    client.onChange = (view, isNew) => {
      const reply = takeReply(taken.current, view, isNew);
      taken.current = reply;
      if (reply.cursor === 'load') cursors.dispatch({ type: 'load', song: view.song });
      else cursors.dispatch({ type: 'update', song: view.song, keepSelection: reply.keepSelection });
      if (reply.forgetTyping) input.typing.forget();
      setDoc(view);
      if (isNew) void mirror.refresh();
    };
    const stopMirror = mirror.subscribe(setMirrorState);
    const stopAutomation = automation.rows(() => setAutomationVersion((n) => n + 1));
    const stopFollowing = followDocument(flow, async () => {
      await mirror.refresh();
    });
    if (role === 'main') void openStartupPath(flow);
    else void secondaryWindowStart(flow);
    void mirror.refresh();
    shell.invoke('transport_settings', { settings: {} }).then((s) => setLoop(readLoop(s)), () => {});
    return () => {
      client.onChange = null;
      stopMirror();
      stopAutomation();
      stopFollowing();
    };
  }, [client, cursors, flow, input, mirror, automation, role, shell]);

  const song = doc?.song ?? null;

  // The automation rows of the project, reloaded with another song path.
  useEffect(() => {
    if (!song) return;
    if (automation.loadedKey !== (song.path ?? '')) automation.load(song.path ?? '', isRecord(mirrorState.project) ? mirrorState.project.view : null);
  }, [song, mirrorState, automation]);

  // The other windows: their cursor, their ask for ours, their mix changes; the transport.
  useEffect(() => {
    const stops = [
      follow(shell, CHANNEL.cursor, (data) => {
        const now = client.document;
        const message = acceptCursorMessage(data, { playing: playheadRef.current !== null, docId: now?.status.docId ?? null });
        if (!message || !now) return;
        cursors.dispatch({ type: 'remote', song: now.song, cursor: message.cursor, selection: readSelection(message.selection) });
        input.typing.forget();
      }),
      follow(shell, CHANNEL.cursorAsk, () => input.announce()),
      follow(shell, CHANNEL.mixChanged, () => void mirror.refresh()),
      shell.listen<Record<string, unknown>>('transport', (event) => {
        const t = event.payload;
        const space = isRecord(t) && t.playing === true && t.countingIn !== true && typeof t.space === 'number' && Number.isFinite(t.space) ? t.space : null;
        setPlayhead(space);
        const now = client.document;
        if (space !== null && now && !readFlag(storage, 'ortle.rewind')) {
          const state = cursors.state;
          const next = cursorAtPlayhead(now.song, state.cursor, space);
          if (next !== state.cursor) cursors.dispatch({ type: 'move', cursor: next, extend: false });
        }
      }),
    ];
    return () => {
      for (const stop of stops) void stop.then((s) => s());
    };
  }, [shell, client, cursors, input, mirror, storage]);

  const setZoom = (z: number) => {
    const next = clampZoom(z);
    writeZoom(storage, next);
    setZoomState(next);
  };

  // Keys: the routing hands typing and movement to the editor.
  const route = useRef<RouteContext | null>(null);
  route.current = {
    role,
    studioShown: props.active,
    dialogOpen: dialogOpen(),
    openMenu: null,
    overlayOpen: false,
    goToBarOrShortcutsOpen: false,
    busy: busy.current,
    changingDocument: client.changingDocument,
    hasSong: song !== null,
    scoreInView: true,
    cursorOnTextLine: song !== null && cursorState.selection === null && onTextLine(song.tracks[cursorState.cursor.track], cursorState.cursor.g) !== null,
    run: (id) => {
      const span = song && cursors.state.selection ? selectionSpan(song, cursors.state.selection) : null;
      const place = () => ({ span, track: cursors.state.cursor.track, at: song ? (song.tracks[cursors.state.cursor.track]?.x[cursors.state.cursor.s] ?? 0) : 0 });
      switch (id) {
        case 'edit.undo':
        case 'edit.redo':
          void historyFlow(flow, id === 'edit.undo' ? 'undo' : 'redo');
          return true;
        case 'edit.copy':
        case 'edit.cut':
        case 'edit.paste':
          void clipboardFlow(flow, id.slice(5) as 'copy' | 'cut' | 'paste', place());
          return true;
        case 'view.zoomIn':
          setZoom(zoomIn(zoom));
          return true;
        case 'view.zoomOut':
          setZoom(zoomOut(zoom));
          return true;
        case 'view.zoomReset':
          setZoom(1);
          return true;
        case 'view.info':
          layoutStore.change((l) => ({ info: !l.info }));
          return true;
        case 'view.overview':
          layoutStore.change((l) => ({ overview: !l.overview }));
          return true;
        default:
          return false;
      }
    },
    runMenuAction: (id) => input.menuAction(id),
    escape: () => input.typing.forget(),
    toggleMenu: () => {},
    openRecent: (index) => void openRecent(flow, index),
    moveInMenu: () => {},
    switchMenu: () => {},
    focusOpensSubmenu: () => false,
    focusInSubmenu: () => false,
    stopPlayback: () => void shell.invoke('transport_stop').catch(() => {}),
    typeOnTextLine: (press) => input.typeOnTextLine(press, pressed.current?.isComposing ?? false),
    typeKey: (typed) => input.typeKey(typed, pressed.current?.repeat ?? false, pressed.current?.isComposing ?? false),
    move: (movement, extend) => input.move(movement, extend),
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // Nothing is typed while an input method composes.
      if (event.isComposing || event.keyCode === 229) return;
      pressed.current = event;
      try {
        if (route.current) routeKey(event, route.current, 'bubble');
      } finally {
        pressed.current = null;
      }
    };
    const forget = () => input.typing.forget();
    const onFocusOut = (event: FocusEvent) => {
      if (event.target === editor.current) forget();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('blur', forget);
    document.addEventListener('focusout', onFocusOut);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', forget);
      document.removeEventListener('focusout', onFocusOut);
    };
  }, [input]);

  const rowInputs = useMemo<RowInputs>(() => {
    if (!song) return {};
    return {
      chords: trackAnnotations(song, mirrorState.project, 'chords'),
      lyrics: trackAnnotations(song, mirrorState.project, 'lyrics'),
      automation: song.tracks.map((t, i) => automation.height(tabLaneId(t, i))),
    };
  }, [song, mirrorState, automation, automationVersion]);

  const covers = tabEditorCovers(layout);
  const onBar = (position: number) => {
    if (!song) return;
    const track = song.tracks[cursors.state.cursor.track];
    if (!track) return;
    input.moveTo({ ...cursors.state.cursor, s: firstSpaceAt(track, position) }, false);
  };

  return (
    <main className={role === 'mixer' ? 'app mixer-window' : 'app'}>
      <section className={`workspace${layout.headerSide === 'right' ? ' headers-right' : ''}${covers ? ' tab-editor' : ''}`}>
        {song ? (
          <>
            {layout.overview && !covers ? <Overview song={song} arrangement={mirrorState.arrangement} loop={loop} playhead={playhead} zoom={zoom} side={layout.headerSide} /> : null}
            <TabEditor
              song={song}
              cursor={cursorState.cursor}
              selection={cursorState.selection}
              zoom={zoom}
              playhead={playhead}
              follow={readFlag(storage, 'ortle.follow')}
              highlight={readFlag(storage, 'ortle.highlight')}
              arrangement={mirrorState.arrangement}
              rowInputs={rowInputs}
              side={layout.headerSide}
              fitLanes={layout.fitLanes}
              onCursor={(cursor, extend) => input.moveTo(cursor, extend)}
              onZoom={setZoom}
              onLoop={(next) => {
                shell.invoke('transport_settings', { settings: { loop: next } }).then(
                  (s) => setLoop(readLoop(s)),
                  (failure: unknown) => setError(errorText(failure)),
                );
              }}
              scrollRef={(el) => {
                editor.current = el;
              }}
            />
            {!covers ? <TimeRuler song={song} zoom={zoom} side={layout.headerSide} onBar={onBar} /> : null}
          </>
        ) : null}
      </section>
      <ErrorNotice error={error} song={song} onDismiss={() => setError('')} />
      <div className="bottom-bar">{layout.info ? <InfoView /> : null}</div>
    </main>
  );
}
