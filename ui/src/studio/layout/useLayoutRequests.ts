// What the studio layout answers for other windows and views: the plug-in browser window's
// insert requests, imports announced by the Library (held while the Studio is hidden) and an
// arrangement row selected, which shows its devices in the detail pane.

import { useEffect, useRef } from 'react';
import type { ImportItem } from '../../document/flows';
import { isRecord } from '../../settings/store';
import { ListenerGroup } from '../../shell/listeners';
import { insertDoneText, readPluginRef, UNREADABLE_PLUGIN } from '../studioLayout';
import type { LayoutController } from './useLayoutController';
import type { StudioLayoutProps } from './types';

export const LANE_SELECTED = 'tunvale-lane-selected';
export const IMPORT_COMMANDS: Record<string, ImportItem['command']> = { midi: 'import_midi', musicxml: 'import_musicxml' };

export function useLayoutRequests(props: StudioLayoutProps, controller: LayoutController) {
  const { kind, shell, client, layoutStore } = props;
  const { runner, latest, insertPlugin } = controller;
  // The insert runs with the controller of the render the request arrives after.
  const insert = useRef(insertPlugin);
  insert.current = insertPlugin;

  useEffect(() => {
    const listeners = new ListenerGroup();
    const hold = (p: Promise<() => void>) => listeners.hold(p);
    const windowRequests = kind === 'full' || kind === 'panels';
    if (windowRequests) {
      hold(
        shell.listen('plugin-browser-insert', (event) => {
          const { props: now } = latest.current;
          if (!now.active || !isRecord(event.payload)) return;
          const request = event.payload.request;
          const info = event.payload.plugin;
          const plugin = readPluginRef(info);
          const reply = (ok: boolean, message: string) => void shell.emit('plugin-browser-insert-reply', { request, ok, message });
          if (!plugin) {
            reply(false, UNREADABLE_PLUGIN);
            return;
          }
          const pluginKind = isRecord(info) && (info.kind === 'effect' || info.kind === 'instrument') ? info.kind : 'other';
          void insert.current(pluginKind, plugin).then((text) => reply(text === '', text === '' ? insertDoneText(pluginKind, plugin.name, now.track + 1) : text));
        }),
      );
      hold(
        shell.listen('library-import', (event) => {
          if (!isRecord(event.payload) || typeof event.payload.path !== 'string') return;
          const command = IMPORT_COMMANDS[String(event.payload.kind)] ?? 'import_guitar_pro';
          // The Library asks from another destination and then shows the Studio: a request that
          // arrives while the Studio is hidden waits until it is shown.
          if (latest.current.props.active) latest.current.props.importPath(command, event.payload.path);
          else heldImport.current = { command, path: event.payload.path };
        }),
      );
    }
    const onLane = () => {
      if (kind !== 'full') return;
      const l = layoutStore.snapshot();
      layoutStore.change({ detail: true, detailTab: l.detail && l.detailTab === 'clip' ? 'clip' : 'devices' });
    };
    window.addEventListener(LANE_SELECTED, onLane);
    return () => {
      listeners.stop();
      window.removeEventListener(LANE_SELECTED, onLane);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kind, shell, client, layoutStore, runner]);

  // An import asked for while the Studio was hidden runs once it is shown.
  const heldImport = useRef<{ command: ImportItem['command']; path: string } | null>(null);
  useEffect(() => {
    const held = heldImport.current;
    if (!props.active || held === null) return;
    heldImport.current = null;
    props.importPath(held.command, held.path);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.active]);
}
