// The studio window's command palette, the Options dialog's apply and the key routing: which
// keys go to the menus, the practice keys, the commands and the tab editor.

import { useEffect, useRef } from 'react';
import {
  openRecent,
} from '../../document/flows';
import { routeKey, type RouteContext, MENU_TITLES } from '../../keys/route';
import { paletteEntries } from '../../keys/palette';
import { optionsStore, type Options } from '../../options/store';
import { runPaletteEntry, withAvailability, type PaletteRunContext } from '../paletteRunner';
import { onTextLine } from '../../tab/cursor';
import { firstSpaceAt } from '../../tab/geometry';
import type { ViewSwitch } from '../../tab/viewState';
import { installPracticeHook, toggleRigBlock } from '../../practice/actions';
import { focusInSubmenu, focusOpensSubmenu, moveInMenu } from '../MenuBar';
import { runMenuAction } from '../runner';
import { selectedLane } from '../root/useWindowObjects';
import { openStepEntry } from '../../clips/target';
import type { useMenus } from './useMenus';
import type { StudioWindow } from './window';

export function useKeyRouting(w: StudioWindow, m: ReturnType<typeof useMenus>) {
  const { objects, song, cursorState, layout, keys, busyFlag, dialogs, practice, sections, openMenu, setOpenMenu, setCustomise, setError, activeRef, active, editor, anyDialogOpen } = w;
  const { role, shell, busy, client, transport, layoutStore, input, cursors, workspaces, clipTarget, firstRun, store, mirror, flow } = objects;
  const main = role === 'main';
  const { openDialog } = dialogs;
  const { runPractice, practiceMode, sectionsRef } = practice;
  const flags = w.view;
  const { runnerRef, run, menuState, scoreShown } = m;
  const options = optionsStore();
  const songRef = w.songRef;
  const setFlag = (key: ViewSwitch, value: boolean) => objects.tabView.setSwitch(key, value);
  const pressed = useRef<KeyboardEvent | null>(null);

  // The command palette and the Options dialog.
  const paletteContext: PaletteRunContext = {
    run: (id) => run(id),
    speed100: () => void transport.update({ speed: 1 }),
    countIn: () => void transport.update({ countInBars: (transport.settings?.countInBars ?? 0) > 0 ? 0 : 1 }),
    setDensity: (d) => layoutStore.change({ density: d }),
    toggleFitLanes: () => layoutStore.change((l) => ({ fitLanes: !l.fitLanes })),
    switchWorkspace: (id) => workspaces?.switchTo(id),
    loopSection: (i) => {
      const section = sectionsRef.current[i];
      if (section) void transport.update({ loop: { start: section.from, end: section.to } });
    },
    goToSection: (i) => {
      const now = songRef.current;
      const section = sectionsRef.current[i];
      const track = now?.tracks[cursors.state.cursor.track];
      if (section && track) input.moveTo({ ...cursors.state.cursor, s: firstSpaceAt(track, section.from) }, false);
    },
    openPracticeLog: () => openDialog('practiceLog'),
    openKeys: () => openDialog('options', 'keys'),
    openStepEntry: main ? () => openStepEntry(clipTarget, selectedLane, layoutStore) : undefined,
    openExportAudio: () => openDialog('exportAudio'),
    openCustomise: workspaces ? () => setCustomise(true) : undefined,
    openHelpTopics: () => openDialog('helpTopics', 'start'),
    openAsk: () => openDialog('ask'),
    openAudioSetup: () => openDialog('audioPrefs'),
    openFootController: () => openDialog('footController'),
    openGuitarSetup: firstRun ? () => firstRun.openGuitarSetup() : undefined,
    openSetup: firstRun ? () => firstRun.askAgain() : undefined,
  };
  const buildPalette = () =>
    withAvailability(
      paletteEntries(
        {
          hasSong: song !== null,
          busy: busyFlag,
          playing: transport.position?.playing === true,
          recording: transport.position?.recording === true,
          loopSet: (transport.settings?.loop ?? null) !== null,
          transport: transport.settings ? { metronome: transport.settings.metronome, countInBars: transport.settings.countInBars } : null,
          browserShown: menuState.shown.browser,
          infoShown: layout.info,
          fitLanes: layout.fitLanes,
          workspaces: workspaces ? workspaces.list().list : [],
          sections,
        },
        (id) => void runPaletteEntry(id, paletteContext),
        keys,
      ),
      paletteContext,
    );
  const applyOptions = (next: Options, highlight: boolean, volume: number) => {
    const before = options.current;
    const chosenSet = keys.currentSet();
    options.set(next);
    const settings = transport.settings;
    if (settings) {
      if (next.metronomeAccent !== before.metronomeAccent || next.metronomeSound !== before.metronomeSound || next.metronomeAccent !== settings.metronomeAccent || next.metronomeSound !== settings.metronomeSound) {
        void transport.update({ metronomeAccent: next.metronomeAccent, metronomeSound: next.metronomeSound });
      }
      if (next.slowDownQuality !== before.slowDownQuality || next.slowDownQuality !== settings.stretch) void transport.update({ stretch: next.slowDownQuality });
      if (volume !== settings.metronomeVolume) void transport.update({ metronomeVolume: volume });
    }
    if (highlight !== flags.highlight) setFlag('highlight', highlight);
    const current = workspaces?.current();
    if (current && current.keySet !== null && current.keySet !== chosenSet) workspaces!.patchCurrent({ keySet: chosenSet });
  };

  // Keys: the routing hands typing and movement to the editor.
  const route = useRef<RouteContext | null>(null);
  route.current = {
    role,
    studioShown: active,
    // Read at the press: a view's own dialog shows in the page after the render that opened it,
    // and one closing leaves the page after the render that closed it.
    get dialogOpen() {
      return anyDialogOpen();
    },
    openMenu,
    overlayOpen: practiceMode,
    goToBarOrShortcutsOpen: dialogs.is('goToBar') || dialogs.is('shortcuts'),
    busy: busy.current,
    changingDocument: client.changingDocument,
    hasSong: song !== null,
    scoreInView: scoreShown && layout.view === 'arrangement',
    cursorOnTextLine: song !== null && cursorState.selection === null && onTextLine(song.tracks[cursorState.cursor.track], cursorState.cursor.g) !== null,
    run: (id) => run(id),
    runMenuAction: (id) => runMenuAction(id, runnerRef.current),
    escape: () => {
      input.typing.forget();
      setOpenMenu(null);
      dialogs.dispatch({ type: 'escape' });
    },
    toggleMenu: (t) => setOpenMenu((open) => (open === t ? null : t)),
    openRecent: (index) => {
      setOpenMenu(null);
      void openRecent(flow, index);
    },
    moveInMenu: (step) => moveInMenu(step),
    switchMenu: (step) =>
      setOpenMenu((open) => {
        const i = open ? MENU_TITLES.indexOf(open) : 0;
        return MENU_TITLES[(i + step + MENU_TITLES.length) % MENU_TITLES.length]!;
      }),
    focusOpensSubmenu: () => focusOpensSubmenu(),
    focusInSubmenu: () => focusInSubmenu(),
    stopPlayback: () => void transport.stop(),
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
    // The practice keys come first, in the main window only.
    const stopHook = main
      ? installPracticeHook(shell, {
          capture: (event) => {
            if (route.current && activeRef.current) routeKey(event, route.current, 'capture');
          },
          report: (t) => setError(t),
          toggleBlock: (block) => toggleRigBlock(block, { shell: store.writer, lane: selectedLane.get(), mirror: () => mirror.refresh(), refreshAndAnnounce: () => mirror.refreshAndAnnounce() }),
          practice: (action) => (action === 'practiceMode' ? Promise.resolve(void runnerRef.current.togglePracticeMode()) : runPractice(action)),
        })
      : () => {};
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', forget);
      document.removeEventListener('focusout', onFocusOut);
      stopHook();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [input, main, shell, mirror]);

  return { buildPalette, applyOptions };
}
