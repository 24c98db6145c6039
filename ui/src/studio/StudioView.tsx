// The studio root view of the main, score and mixer windows. It composes the window's
// controllers (the long-lived objects in root/, the document follow in document/, the dialogs in
// dialogs/, recording in recording/, practice in practice/, the menus, palette and key routing
// in menus/, the pane faces in faces.tsx) and lays out the header, the control bar, the notices,
// the score with its section strip, lanes and ruler, and the studio layout around them.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { sendFeedback } from '../app/destinations';
import { StoreProvider } from '../document/hooks';
import type { WindowStore } from '../document/store';
import {
  dialogOpen,
  openPath,
  openRecent,
  type StudioRole,
} from '../document/flows';
import { FileRequestNotice } from '../document/notices';
import type { Song } from '../document/types';
import { type MenuTitle } from '../keys/route';
import { optionsStore, tabOptionsOf } from '../options/store';
import { keyStore } from '../keys/store';
import { tabLaneId } from '../mirror/lanes';
import { tabEditorCovers } from '../settings/layout';
import { useSettings } from '../settings/store';
import { errorText, type Shell } from '../shell/client';
import { cursorPosition } from '../tab/cursor';
import { firstSpaceAt, trackAnnotations, type RowInputs } from '../tab/geometry';
import { useTabView, type ViewSwitch } from '../tab/viewState';
import { TabEditorHost } from './TabEditorHost';
import { useTransport } from '../transport/store';
import { FollowPlayhead } from '../transport/FollowPlayhead';
import { FirstRunSetup } from '../setup/FirstRunSetup';
import { useFlowState } from '../welcome/FirstRunDialogs';
import { useStartupDialogShowing } from '../welcome/startup';
import { applyTheme } from '../theme/applyTheme';
import { SpeedTrainerPopover } from '../practice/TrainerViews';
import { AddTrackToolbar, MainToolbar, ReconnectNotice, StartCard, StatusBar } from './chrome';
import { MenuBar } from './MenuBar';
import { MixerHead, StudioHeader } from './StudioHeader';
import { useDiagnostics } from '../support/notices';
import { Overview } from './Overview';
import { runCommand } from './runner';
import { StudioLayout } from './StudioLayout';
import { useFaces } from './faces';
import { useDocumentFollow } from './document/useDocumentFollow';
import { useKeyRouting } from './menus/useKeyRouting';
import { useMenus } from './menus/useMenus';
import type { StudioWindow } from './menus/window';
import { PracticeViews, usePractice, useSongSections } from './practice/usePractice';
import { useRecording } from './recording/useRecording';
import { useDialogs } from './dialogs/dialogs';
import { DialogHost } from './dialogs/DialogHost';
import { selectedLane, useWindowObjects, type WindowHooks } from './root/useWindowObjects';
import { CustomisePanel } from './customise/CustomisePanel';
import { type StudioLayoutKind } from './studioLayout';
import { titleBlock } from './title';
import { GridChip } from '../arrangement/GridChip';
import { TrackHost } from '../arrangement/TrackHost';
import { SectionHint, SectionStrip } from '../arrangement/SectionStrip';
import { LiveIndicator } from '../collab/ShareLive';
import type { OtherCursor } from '../tab/draw';
import { ScoreRecording } from '../recording/RecordingPanels';
import { StepEntry } from '../recording/StepEntry';
import { LaunchQuantise } from '../session/LaunchQuantise';
import { AddTrackMenu } from '../song/AddTrackMenu';
import { lessonEntry } from '../song/lessons';
import { PacksDialog, usePacksOffer } from '../addons/PacksDialog';
import { useSameValue, useStableFunction, useStableFunctions } from './stableProps';
import { ControlBarView, CrashNoticeView, DiagnosticsNoticeView, ErrorNoticeView, FirstRunDialogsView, InfoViewShown, PlaybackWarningsView, SongRecoveryNoticesView, TimeRulerView, UpdateNoticeView, UpgradeNoticeView } from './steadyViews';
import { DocumentSongKey } from './DocumentSongKey';




export function StudioView(props: {
  shell: Shell;
  role: StudioRole;
  active: boolean;
  /** The theme's name, from the main window's theme picker. */
  themeName?: string | null;
  /** The window's store, shared with the window's other pages; without one the studio makes its own. */
  store?: WindowStore | null;
}) {
  const { shell, role, active } = props;
  const main = role === 'main';
  const hooks = useRef<WindowHooks>(null!);
  const objects = useWindowObjects(shell, role, hooks, props.store ?? null);
  const { doc, song, songRef, error, setError, endNotice, busyFlag, setBusyFlag, upgrade, setUpgrade, documentCount, recent, setRecent, activeRef } = useDocumentFollow(objects, active);
  const { storage, layoutStore, barsStore, workspaces, firstRun, cursors, store, client, mirror, automation, autoRecorder, typedCommand, live, arrangementStore, laneSizes, clipTarget, tabView, transport, input, windows, flow, fileRequests, recorder, trainer } = objects;
  const { mirrorState, automationVersion, poppedOut, liveView, requested, cursorState } = objects;
  const keys = keyStore();
  const keysVersion = useSyncExternalStore(
    (l) => keys.subscribe(l),
    () => keys.version,
  );
  const layout = useSettings(layoutStore);
  const bars = useSettings(barsStore);
  const flowState = useFlowState(firstRun);
  // A renamed or saved workspace shows at once in the menus and the customising panel.
  const [, setWorkspaceVersion] = useState(0);
  useEffect(() => workspaces?.subscribe(() => setWorkspaceVersion((n) => n + 1)), [workspaces]);
  // Applying a workspace puts on its key set, its theme and Practice mode.
  useEffect(() => {
    if (!workspaces) return;
    workspaces.hooks = {
      chooseKeySet: (id) => void keys.chooseSet(id),
      applyTheme: async (id) => void applyTheme(await shell.command('theme_set_current', { id })),
      openPracticeMode: () => setPracticeMode(songRef.current !== null),
      onError: (failure) => setError(errorText(failure)),
    };
  }, [workspaces, keys, shell]);
  const [customise, setCustomise] = useState(false);
  const dialogs = useDialogs();
  const { openDialog } = dialogs;
  // One of the studio layout's own dialogs (plug-in packs, sampling) is open.
  const [layoutModal, setLayoutModal] = useState(false);
  // The Session view draws no tab editor: its going (and the lanes') does not draw the window again.
  const view = useTabView(tabView, !(role !== 'mixer' && layout.view === 'session'));
  const { zoom, rows: tabRows, lanes: hostInputs, editor: editorElement } = view;
  const [openMenu, setOpenMenu] = useState<MenuTitle | null>(null);
  const options = optionsStore();
  const tabOptions = useSyncExternalStore(
    (l) => options.subscribe(l),
    () => options.current,
  );
  const drawOptions = useMemo(() => tabOptionsOf(tabOptions), [tabOptions]);
  useEffect(() => {
    // The destination bar's Ask button.
    const onAsk = () => openDialog('ask');
    window.addEventListener('tunvale-ask', onAsk);
    return () => window.removeEventListener('tunvale-ask', onAsk);
  }, []);
  const diagnostics = useDiagnostics(shell);
  // While shared, others see where the editing cursor is.
  useEffect(() => {
    if (live && liveView?.project) live.cursorMoved(cursorState.cursor);
  }, [live, liveView?.project, cursorState.cursor]);
  const others = useMemo<OtherCursor[]>(
    () => (liveView ? [...liveView.people.values()].flatMap((p) => (p.cursor ? [{ cursor: p.cursor, name: p.name, colour: p.color }] : [])) : []),
    [liveView],
  );
  // The guitar set-up opens by itself on a first start; the play-along game from the Playback menu.
  const guitarSetup = flowState?.guitar === true;
  // Any first-run dialog (the wizard, the guitar set-up, the tour, the welcome) showing.
  const startupDialog = useStartupDialogShowing();
  // The plug-in packs dialog lives in the studio layout's dialog slot: each ask opens it there.
  const [packsAsked, setPacksAsked] = useState(0);
  // Opened by itself once after start when an earlier version's plug-ins wait to be reinstalled,
  // as soon as no start-up dialog shows.
  usePacksOffer(main ? typedCommand : null, startupDialog || !active, () => setPacksAsked((n) => n + 1));
  const [stepSlot, setStepSlot] = useState<HTMLElement | null>(null);
  const recordingFlow = useRecording(objects, setError);
  const [sectionAsk, setSectionAsk] = useState(0);
  // The customising panel, opened by View > Workspaces or by the first-run flow.
  const customising = customise || Boolean(flowState?.customise);
  const closeCustomise = () => {
    setCustomise(false);
    firstRun?.customiseClosed();
  };
  const toggleCustomise = () => (customising ? closeCustomise() : setCustomise(true));
  const flags = { ...view, ...recordingFlow.switches };
  const editor = useRef<HTMLDivElement | null>(null);
  useTransport(transport, 'state');


  hooks.current = {
    showError: setError,
    clearError: () => setError(''),
    endNotice,
    busyChanged: setBusyFlag,
    closeMenus: () => setOpenMenu(null),
    recentChanged: setRecent,
    askRepeatCount: () => openDialog('song', { kind: 'repeatClose' }),
    song: () => songRef.current,
    recordSwitches: () => recordingFlow.switches,
    setRecordStatus: recordingFlow.setStatus,
    run: (id) => void runCommand(id, runnerRef.current),
    studioShown: () => activeRef.current,
    dialogOpen: () => anyDialogOpen(),
    openShareLive: () => openDialog('shareLive'),
  };
  // The window's own dialogs from their state; a view's own dialog (the share form, the velocity
  // form of the status bar) by its scrim in the page.
  const anyDialogOpen = () => dialogs.state.open !== null || layoutModal || guitarSetup || dialogOpen();




  const { sections, lessonRows, lessonStarts } = useSongSections(store, song !== null);
  const practice = usePractice(objects, { song, sections, track: cursorState.cursor.track, playAlongOpen: dialogs.is('playAlong'), showError: setError });
  const { practiceMode, setPracticeMode, sectionBest } = practice;



  const setZoom = (z: number) => tabView.setZoom(z);
  const setFlag = (key: ViewSwitch, value: boolean) => tabView.setSwitch(key, value);

  const studioWindow: StudioWindow = { objects, active, activeRef, song, songRef, doc, cursorState, layout, bars, view, keys, busyFlag, recent, customising, diagnostics, dialogs, practice, sections, openMenu, setOpenMenu, anyDialogOpen, editor, toggleCustomise, setCustomise, setError, endNotice, setPacksAsked, setSectionAsk };
  const menuRun = useMenus(studioWindow);
  const { runnerRef, run, menus, menuState } = menuRun;
  const { buildPalette, applyOptions } = useKeyRouting(studioWindow, menuRun);


  // A song dialog belongs to the song it was opened on: another document (or none) closes it.
  const docId = doc?.status.docId ?? null;
  const { dispatch: dispatchDialog } = dialogs;
  useEffect(() => dispatchDialog({ type: 'documentChanged' }), [docId, dispatchDialog]);

  // The arrangement's lanes sit around the tab editor while the main view is the arrangement.
  const lanesShown = role !== 'mixer' && layout.view === 'arrangement';
  const rowInputs = useMemo<RowInputs>(() => {
    if (!song) return {};
    return {
      chords: trackAnnotations(song, mirrorState.project, 'chords'),
      lyrics: trackAnnotations(song, mirrorState.project, 'lyrics'),
      automation: song.tracks.map((t, i) => automation.height(tabLaneId(t, i))),
      ...(hostInputs && lanesShown ? { folded: hostInputs.folded, extra: hostInputs.extra, extraBelow: hostInputs.extraBelow, headerHeights: hostInputs.headerHeights } : {}),
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [song, mirrorState, automation, automationVersion, hostInputs, lanesShown]);

  const audioNames = useMemo(() => new Map((mirrorState.arrangement?.audioTracks ?? []).map((t) => [t.id ?? '', t.name ?? ''])), [mirrorState.arrangement]);
  const covers = tabEditorCovers(layout);
  const onBar = useStableFunction((position: number) => {
    if (!song) return;
    const track = song.tracks[cursors.state.cursor.track];
    if (!track) return;
    input.moveTo({ ...cursors.state.cursor, s: firstSpaceAt(track, position) }, false);
  });
  const loop = transport.settings?.loop ?? null;
  const cursorAt = song ? cursorPosition(song, cursorState.cursor) : 0;
  const block = titleBlock(doc, props.themeName ?? document.documentElement.getAttribute('data-theme') ?? 'Studio');
  const audio = transport.audio;
  const kind: StudioLayoutKind = role === 'mixer' ? 'mixer' : role === 'arrangement' ? 'score' : poppedOut ? 'panels' : 'full';




  const gridChip = useMemo(() => (lanesShown ? <GridChip zoom={zoom} store={arrangementStore} /> : undefined), [lanesShown, zoom, arrangementStore]);
  const hasSettings = transport.settings !== null && transport.settings !== undefined;
  const speed = transport.settings?.speed ?? 1;
  const hasSong = song !== null;
  const trainerView = useMemo(
    () => (main && hasSong && hasSettings ? <SpeedTrainerPopover trainer={trainer} hasLoop={loop !== null} speed={speed} disabled={busyFlag} /> : null),
    [main, hasSong, hasSettings, trainer, loop !== null, speed, busyFlag],
  );
  const launchQuantise = useMemo(() => (hasSong ? <LaunchQuantise client={client} disabled={busyFlag} /> : null), [hasSong, client, busyFlag]);
  const songKey = useMemo(() => <DocumentSongKey shell={shell} />, [shell]);
  const lesson = useSameValue(useMemo(() => (main ? lessonEntry(lessonRows ?? [], sections, loop, cursorAt) : null), [main, lessonRows, sections, loop, cursorAt]));
  const controlBar = useStableFunctions({
    ...recordingFlow.controls,
    run,
    record: () => void recorder.press(),
    toggleFollow: () => setFlag('follow', !flags.follow),
    setView: (v: 'arrangement' | 'session') => run(v === 'arrangement' ? 'view.arrangement' : 'view.session'),
    report: (t: string) => setError(t),
    openAudioSetup: () => openDialog('audioPrefs'),
  });
  const notices = useStableFunctions({
    saveDiagnostics: () => void diagnostics.save(),
    tellUs: () => sendFeedback(),
    dismissUpgrade: () => setUpgrade(''),
    dismissError: () => setError(''),
  });

  const faces = useFaces(studioWindow, { keysVersion, sections, setStepSlot });
  const { sessionShown } = faces;

  // The score's tab editor, drawn again as the playhead moves.
  const scoreEditor = (shown: Song) => (
    <TabEditorHost
      transport={transport}
      cursorState={cursorState}
      input={input}
      song={shown}
      zoom={zoom}
      follow={flags.follow}
      highlight={flags.highlight}
      options={drawOptions}
      arrangement={mirrorState.arrangement}
      rowInputs={rowInputs}
      side={layout.headerSide}
      fitLanes={layout.fitLanes}
      others={others}
      onZoom={setZoom}
      onLoop={(next) => void transport.update({ loop: next })}
      scrollRef={(el) => {
        editor.current = el;
        tabView.setEditor(el);
      }}
      onLayout={(l) => tabView.setRows(l.rows)}
      onOpenClip={(t) => clipTarget.open({ kind: 'tab', index: t })}
    />
  );


  const score =
    role === 'mixer' ? null : (
      <section
        className={`workspace${layout.trackHeaders ? '' : ' no-track-headers'}${covers ? ' tab-editor' : ''}${layout.headerSide === 'right' ? ' headers-right' : ''}`}
        onDragOver={(e) => {
          if (e.dataTransfer.types.includes('text/tunvale-song')) e.preventDefault();
        }}
        onDrop={(e) => {
          const path = e.dataTransfer.getData('text/tunvale-song');
          if (path) {
            e.preventDefault();
            void openPath(flow, path);
          }
        }}
      >
        {song ? (
          <>
            <SectionStrip
              song={song}
              sections={sections}
              lessons={lessonStarts}
              trackNames={audioNames}
              best={sectionBest}
              client={client}
              cursorSpace={cursorPosition(song, cursorState.cursor)}
              zoom={zoom}
              editor={editorElement}
              addRequest={sectionAsk}
              onGoTo={onBar}
              onLoop={(s) => void transport.update({ loop: { start: s.from, end: s.to } })}
              onError={setError}
            />
            {layout.overview && !covers ? <FollowPlayhead transport={transport}>{(playhead) => <Overview song={song} arrangement={mirrorState.arrangement} loop={loop} playhead={playhead} zoom={zoom} side={layout.headerSide} />}</FollowPlayhead> : null}
            {lanesShown ? (
              <TrackHost
                song={song}
                path={doc?.status.path ?? null}
                client={client}
                shell={shell}
                onError={setError}
                zoom={zoom}
                mirror={mirror}
                mirrorState={mirrorState}
                layoutStore={layoutStore}
                covers={covers}
                sections={sections}
                onGoTo={onBar}
                playhead={() => (transport.position?.playing ? transport.position.seconds : null)}
                selectedLane={selectedLane}
                store={arrangementStore}
                sizes={laneSizes}
                rows={tabRows}
                editor={editorElement}
                onInputs={(inputs) => tabView.setLanes(inputs)}
                automation={{ view: automation, recorder: autoRecorder }}
                openDetail={(kind, track, clip, tool) => clipTarget.open({ kind, track, clip, tool })}
                transport={transport}
              >
                {scoreEditor(song)}
              </TrackHost>
            ) : sessionShown ? (
              sessionShown
            ) : (
              scoreEditor(song)
            )}
            {!covers && layout.view !== 'session' ? <TimeRulerView song={song} zoom={zoom} side={layout.headerSide} onBar={onBar} gridControl={gridChip} /> : null}
          </>
        ) : busyFlag ? (
          <p className="loading-veil" role="status">
            Opening score…
          </p>
        ) : (
          <StartCard recent={recent} keys={keys} busy={busyFlag} onOpen={() => run('file.open')} onRecent={(i) => void openRecent(flow, i)} onRecording={() => void recordingFlow.startWithRecording()} onGuitar={firstRun ? () => firstRun.openGuitarSetup() : undefined} />
        )}
      </section>
    );

  const footer = (
    <>
      {layout.info ? <InfoViewShown /> : null}
      {bars.statusBar ? (
        <StatusBar
          song={song}
          cursor={cursorState.cursor}
          zoom={zoom}
          setZoom={setZoom}
          recording={transport.position?.recording === true}
          countingIn={transport.position?.countingIn === true}
          recordStatus={recordingFlow.status}
          keys={keys}
          busy={busyFlag}
          // Typed by hand: the velocity form builds its setVelocity edit untyped.
          editVelocity={(edits) => runnerRef.current.edit(edits)}
          sectionPrompt={song && sections.length === 0 ? <SectionHint disabled={client.changingDocument} onAdd={() => setSectionAsk((n) => n + 1)} /> : null}
        />
      ) : null}
    </>
  );

  const addTrack = (
    <AddTrackMenu song={song} session={client} store={store} track={cursorState.cursor.track} onTrack={(index) => input.moveTo({ track: index, s: 0, g: 0 }, false)} onError={setError} disabled={false} busy={busyFlag} />
  );
  const toolbar = (
    <MainToolbar
      hasSong={song !== null}
      busy={busyFlag}
      hasSelection={cursorState.selection !== null}
      canUndo={doc?.status.canUndo === true}
      playing={transport.position?.playing === true}
      keys={keys}
      run={run}
      record={() => void recorder.press()}
      addTrack={addTrack}
    />
  );

  return (
    <StoreProvider store={store}>
    <main
      className={`app${main && layout.controlBar === 'bottom' ? ' bar-bottom' : ''}${role === 'mixer' ? ' mixer-window' : ''}`}
      data-density={layout.density}
      onPointerDown={(e) => {
        if (openMenu && !(e.target as Element).closest('.menu-bar')) setOpenMenu(null);
      }}
    >
      {role === 'mixer' ? (
        <MixerHead name={doc ? (block?.name.replace(/^• /, '') ?? '') : null} dirty={doc?.status.dirty === true} hasSong={song !== null} keys={keys} run={run} close={() => void shell.close().catch(() => null)} />
      ) : null}
      <StudioHeader
        menuBar={<MenuBar menus={menus} open={openMenu} setOpen={setOpenMenu} />}
        toolbar={bars.mainToolbar ? (bars.menuRow ? null : toolbar) : <AddTrackToolbar>{addTrack}</AddTrackToolbar>}
        title={block}
        live={live ? <LiveIndicator store={live} onOpen={() => openDialog('shareLive')} /> : null}
      />
      {bars.mainToolbar && bars.menuRow ? <div className="toolbar-row">{toolbar}</div> : null}
      {bars.playToolbar && role !== 'mixer' ? (
        <ControlBarView
          role={role}
          song={song}
          cursorPosition={cursorAt}
          cursorTrack={cursorState.cursor.track}
          layout={layout}
          browserShown={menuState.shown.browser}
          poppedOut={poppedOut}
          busy={busyFlag}
          transport={transport}
          sections={sections}
          lesson={lesson}
          shell={shell}
          follow={flags.follow}
          keys={keys}
          {...controlBar}
          trainer={trainerView}
          launchQuantise={launchQuantise}
          songKey={songKey}
        />
      ) : null}
      {main && audio?.reconnecting ? <ReconnectNotice deviceName={audio.deviceName} error={audio.error} onChooseDevice={() => openDialog('audioPrefs')} /> : null}
      {audio ? <PlaybackWarningsView warnings={audio.playbackWarnings} /> : null}
      {main ? <UpdateNoticeView recording={transport.position?.recording === true} hidden={dialogs.is('updates')} /> : null}
      {main && requested ? <FileRequestNotice path={requested} busy={busyFlag} onOpen={() => fileRequests?.openRequested()} onDismiss={() => fileRequests?.dismiss()} /> : null}
      {main ? <CrashNoticeView key={diagnostics.version} invoke={typedCommand} saving={diagnostics.busy} save={notices.saveDiagnostics} tellUs={notices.tellUs} /> : null}
      <DiagnosticsNoticeView diagnostics={diagnostics} />
      {main ? <SongRecoveryNoticesView invoke={typedCommand} client={client} disabled={busyFlag} /> : null}
      <UpgradeNoticeView text={upgrade} onDismiss={notices.dismissUpgrade} />
      <ErrorNoticeView error={error} song={song} onDismiss={notices.dismissError} />
      <StudioLayout
        kind={kind}
        shell={shell}
        client={client}
        layoutStore={layoutStore}
        layout={layout}
        hasSong={song !== null}
        track={cursorState.cursor.track}
        active={active}
        score={score}
        footer={footer}
        keys={keys}
        showError={(t) => setError(t)}
        importPath={(command, path) => {
          flow.setBusy(true);
          client
            .replace({ name: command, args: { path } })
            .then(
              (replaced) => {
                if (replaced) void transport.update({});
              },
              (f: unknown) => setError(errorText(f)),
            )
            .finally(() => flow.setBusy(false));
        }}
        selectedLane={selectedLane}
        arrangement={mirrorState.arrangement}
        modalChanged={setLayoutModal}
        packsDialog={(close) => <PacksDialog shell={shell} onClose={close} />}
        packsAsked={packsAsked}
        openSong={(path) => void openPath(flow, path)}
        popOutPlugins={main && windows ? () => void windows.open('plugin-browser') : undefined}
        showScoreWindow={main && poppedOut ? () => void windows?.open('arrangement') : undefined}
        dock={main && poppedOut ? () => windows?.dockScore() : undefined}
        devicesFace={faces.devicesFace}
        mixerFace={faces.mixerFace}
        routingFace={faces.routingFace}
        clipFace={faces.clipFace}
        recording={song && role !== 'mixer' ? <ScoreRecording song={song} shell={shell} client={client} transport={transport} visible={layout.io} /> : null}
        stepEntry={
          song ? (
            <StepEntry
              song={song}
              shell={shell}
              client={client}
              track={cursorState.cursor.track}
              space={cursorState.cursor.s}
              moveCursor={(s) => input.moveTo({ ...cursors.state.cursor, s }, false)}
              disabled={busyFlag}
              slot={stepSlot}
              storage={storage}
            />
          ) : null
        }
      />
      <DialogHost window={objects} dialogs={dialogs} song={song} doc={doc} cursor={cursorState} keys={keys} highlight={flags.highlight} sections={sections} lessons={lessonRows} cursorAt={cursorAt} buildPalette={buildPalette} applyOptions={applyOptions} showError={setError} />
      {firstRun ? <FirstRunDialogsView flow={firstRun} layout={layout} keys={keys} /> : null}
      {workspaces && customising ? (
        <CustomisePanel
          workspace={workspaces.current()}
          hasSong={song !== null}
          practiceOpen={practiceMode}
          onPractice={(open) => setPracticeMode(open && song !== null)}
          onSaveAs={() => openDialog('workspaceName', 'saveAs')}
          onReset={() => workspaces.reset(workspaces.current().id)}
          onClose={closeCustomise}
          doneLabel={flowState?.customise && flowState.customise !== 'Done' ? flowState.customise : undefined}
          layout={layoutStore}
          bars={barsStore}
          workspaces={workspaces}
          keys={keys}
          shell={shell}
        />
      ) : null}
      {main && guitarSetup ? (
        <FollowPlayhead transport={transport}>
          {() => (
            <FirstRunSetup
              shell={shell}
              session={client}
              store={store}
              song={song}
              audio={transport.audio}
              position={transport.position}
              settings={transport.settings}
              sections={sections}
              storage={storage}
              refreshAudio={() => transport.refreshAudio()}
              openSong={(path) => openPath(flow, path)}
              update={(patch) => transport.update(patch)}
              play={(from) => transport.play(from)}
              stop={() => transport.stop()}
              onClose={(reason) => firstRun?.guitarClosed(reason)}
            />
          )}
        </FollowPlayhead>
      ) : null}
      <PracticeViews
        window={objects}
        practice={practice}
        song={song}
        sections={sections}
        chords={rowInputs.chords ?? []}
        track={cursorState.cursor.track}
        keys={keys}
        playAlongOpen={dialogs.is('playAlong')}
        closePlayAlong={() => dialogs.close('playAlong')}
        documentCount={documentCount}
      />
    </main>
    </StoreProvider>
  );
}
