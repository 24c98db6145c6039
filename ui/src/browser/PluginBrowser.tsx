// The plug-in browser: the tree of every scanned plug-in plus the program's instruments, with
// rescans, the skipped files and the search folders. Shown in the sound browser, the chain view
// and the plug-in browser window.

import type { PluginList as PluginListReply } from '../generated/commands';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useAction, useCatalogue, useCommand, useWindowStore } from '../document/hooks';
import type { Shell } from '../shell/client';
import { errorText } from '../shell/client';
import { useWindowed } from '../controls/windowing';
import { pageStorage } from '../settings/store';
import { pluginDrag, startDrag } from './drag';
import {
  RESCAN_POLL_MS,
  buildTree,
  fileName,
  folderLabel,
  folderOpen,
  formatLabel,
  toBuiltins,
  toCredits,
  readOpenFolders,
  toPluginList,
  rowOf,
  rowTitle,
  statusLines,
  toggledFolders,
  writeOpenFolders,
  type BusyKind,
  type BuiltinEntry,
  type PackCredit,
  type PluginInfo,
  type PluginList,
  type PluginRow,
  type TreeNode,
} from './pluginTree';

/** Folders that show up to this many rows (their plug-ins and open sub-folders) are drawn whole; a row's height before one is measured; how far past the view rows are drawn. */
const DRAWN_WHOLE = 200;
const LEAF_PX = 46;
const MARGIN_PX = 600;

/** Where this system keeps plug-ins that are not in the standard folders, as a hint in the field. */
export const FOLDER_PLACEHOLDER = '/opt/audio/plugins';

export interface PluginBrowserProps {
  shell: Shell;
  /** Lower-cased, trimmed. */
  search: string;
  disabled: boolean;
  inserting: boolean;
  insert(info: PluginInfo): void;
  offerInstruments: boolean;
  popOut?: () => void;
  /** Opens the plug-in packs dialog; `closed` is called when it closes. */
  openPacks?: (closed: () => void) => void;
}

export function PluginBrowser(props: PluginBrowserProps) {
  const { shell, search } = props;
  const store = useWindowStore();
  const [list, setList] = useState<PluginList | null>(null);
  const [creditsRead, setCreditsRead] = useState(0);
  const creditsReply = useCommand('bundled_credits', {}, { key: creditsRead });
  const credits = useMemo(() => (creditsReply.value && !creditsReply.error ? toCredits(creditsReply.value) : new Map<string, PackCredit>()), [creditsReply.value, creditsReply.error]);
  const creditsFailed = creditsReply.error !== '';
  const builtinReply = useCatalogue('builtin_plugins');
  const builtins = useMemo(() => (builtinReply ? toBuiltins(builtinReply) : new Map<string, BuiltinEntry>()), [builtinReply]);
  const [busy, setBusy] = useState<BusyKind>(null);
  const [error, setError] = useState('');
  const [rescan] = useAction('rescan_plugins', { onError: setError });
  const [setFolders] = useAction('set_plugin_folders', { onError: setError });
  const [scanFound, setScanFound] = useState<number | null>(null);
  const [foldersSaved, setFoldersSaved] = useState(false);
  const [open, setOpen] = useState<ReadonlySet<string>>(() => readOpenFolders(pageStorage()));
  const [folderText, setFolderText] = useState('');
  const pathField = useRef<HTMLInputElement | null>(null);
  const treeRef = useRef<HTMLUListElement | null>(null);

  /** The window's list read again (what a scan or an install elsewhere changed), with the credits and the program's own plug-ins. */
  const refresh = () => {
    store.invalidate('plugin_list');
    store.invalidate('builtin_plugins');
    setCreditsRead((n) => n + 1);
    return readList(() => store.catalogue('plugin_list'), 'refresh');
  };

  /** Shows a list a read or a write replied with (a failed write has shown its failure and replies nothing). */
  const readList = async (asked: () => Promise<PluginListReply | undefined>, kind: BusyKind): Promise<boolean> => {
    setBusy(kind);
    setError('');
    try {
      const answer = await asked();
      if (!answer) return false;
      const reply = toPluginList(answer);
      setList(reply);
      if (kind === 'scan') setScanFound(reply.scanning ? null : reply.plugins.length);
      return true;
    } catch (failure) {
      setError(errorText(failure));
      return false;
    } finally {
      setBusy(null);
    }
  };

  useEffect(() => {
    void readList(() => store.catalogue('plugin_list'), null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store]);

  // While a scan runs the list is read again every two seconds.
  useEffect(() => {
    if (!list?.scanning) return;
    const timer = setInterval(() => {
      shell.command('plugin_list').then(
        (reply) => {
          const next = toPluginList(reply);
          setList(next);
          if (!next.scanning) setScanFound(next.plugins.length);
        },
        () => {},
      );
    }, RESCAN_POLL_MS);
    return () => clearInterval(timer);
  }, [list?.scanning, shell]);

  const rows = useMemo(() => (list ? list.plugins.map((p) => rowOf(p, credits, builtins)) : []), [list, credits, builtins]);
  const tree = useMemo(() => buildTree(rows, search, props.offerInstruments), [rows, search, props.offerInstruments]);
  const shown = tree.reduce((n, t) => n + t.count, 0);
  const hasIncluded = rows.some((r) => r.info.included !== null);
  const lines = statusLines({
    inserting: props.inserting,
    error,
    loaded: list !== null,
    busy,
    scanning: list?.scanning ?? false,
    scanFound,
    foldersSaved,
    total: rows.length,
    shown,
    creditsFailed,
    hasIncluded,
  });

  const toggle = (id: string) => {
    const next = toggledFolders(open, id, search);
    if (next === open) return;
    setOpen(next);
    writeOpenFolders(pageStorage(), next);
  };

  const customFolders = (list?.folders ?? []).filter((f) => !f.standard).map((f) => f.path);
  const saveFolders = async (folders: string[]) => {
    setFoldersSaved(false);
    if (await readList(() => setFolders({ folders }), 'folders')) setFoldersSaved(true);
  };

  const onTreeKey = (event: KeyboardEvent<HTMLUListElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    // A folder's rows not drawn stand behind a spacer, which draws the next one and hands the focus on.
    const stops = Array.from(treeRef.current?.querySelectorAll<HTMLElement>('button, [data-window-spacer]') ?? []).filter((b) => !(b instanceof HTMLButtonElement && b.disabled));
    const at = stops.indexOf(document.activeElement as HTMLElement);
    if (at < 0) return;
    const next = stops[at + (event.key === 'ArrowDown' ? 1 : -1)];
    if (next) {
      event.preventDefault();
      next.focus();
    }
  };

  const busyNow = busy !== null;
  const offerPacks = list !== null && !hasIncluded && !list.scanning;
  return (
    <section className="plugin-browser" aria-label="Plugins">
      <div className="plugin-status" role="status">
        {lines.map((line) => (
          <p key={line}>{line}</p>
        ))}
      </div>
      <ul className="plugin-tree" role="tree" aria-label="Plugins" ref={treeRef} onKeyDown={onTreeKey}>
        {tree.map((n) => (
          <Folder key={n.id} node={n} depth={0} open={open} search={search} toggle={toggle} props={props} />
        ))}
      </ul>
      {/* Below the list, as the packs' offer, so that neither pushes the list's first rows out of a short column. */}
      <p className="plugin-intro muted">
        {props.offerInstruments ? 'Add an effect or choose an instrument for the selected track.' : 'Add an effect to this track. Instruments belong on MIDI tracks.'}
      </p>
      <div className="plugin-scan-actions">
        <button type="button" disabled={busyNow} onClick={() => void refresh()}>
          Refresh list
        </button>
        <button type="button" disabled={busyNow} title="Search configured folders for new or changed plugins" onClick={() => void readList(() => rescan({ retrySkipped: false }), 'scan')}>
          Rescan
        </button>
        {props.popOut ? (
          <button type="button" disabled={busyNow} aria-label="Pop out the plugin browser" title="Open the plugin browser in its own window" onClick={props.popOut}>
            Pop out ↗
          </button>
        ) : null}
      </div>
      {offerPacks ? (
        <p className="plugin-packs muted">
          Free instruments and effects come in plugin packs.{' '}
          <button
            type="button"
            className="link-button"
            disabled={!props.openPacks}
            title={props.openPacks ? undefined : 'Help > Get plugin packs… in the main window gets them'}
            onClick={() =>
              // The list is read again once the dialog closes: what it installed shows.
              props.openPacks?.(() => void refresh())
            }
          >
            Get plugin packs…
          </button>
        </p>
      ) : null}
      {list && list.skipped.length > 0 ? (
        <details className="plugin-skipped">
          <summary>Skipped files ({list.skipped.length})</summary>
          <button type="button" disabled={busyNow} onClick={() => void readList(() => rescan({ retrySkipped: true }), 'scan')}>
            Retry skipped files
          </button>
          <ul>
            {list.skipped.map((s) => (
              <li key={s.path} title={s.path}>
                <strong>{fileName(s.path)}</strong> <span className="muted">{s.reason}</span>
              </li>
            ))}
          </ul>
        </details>
      ) : null}
      {list ? (
        <details className="plugin-folders">
          <summary>Search folders ({list.folders.length})</summary>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              const path = folderText.trim();
              if (path === '' || busyNow) return;
              setFolderText('');
              void saveFolders([...customFolders, path]);
            }}
          >
            <input ref={pathField} aria-label="Custom folder path" placeholder={FOLDER_PLACEHOLDER} value={folderText} maxLength={4096} onChange={(e) => setFolderText(e.target.value)} />
            <button type="submit" disabled={folderText.trim() === '' || busyNow}>
              Add folder
            </button>
          </form>
          <ul>
            {list.folders.map((f) => (
              <li key={f.path}>
                <span className="muted">{f.standard ? 'Standard folder' : 'Custom folder'}</span> <span className="plugin-folder-path">{f.path}</span>
                {!f.standard ? (
                  <button
                    type="button"
                    disabled={busyNow}
                    aria-label={`Remove search folder ${f.path}`}
                    title="Remove from search; files are kept"
                    onClick={() => {
                      void saveFolders(customFolders.filter((p) => p !== f.path));
                      pathField.current?.focus();
                    }}
                  >
                    Remove folder
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
        </details>
      ) : null}
    </section>
  );
}

/** The rows an open folder shows below its own: its plug-ins, and each sub-folder with what it shows when open. */
function rowsShown(node: TreeNode, open: ReadonlySet<string>, search: string): number {
  let rows = node.entries.length;
  for (const c of node.children) rows += 1 + (folderOpen(open, c.id, search) ? rowsShown(c, open, search) : 0);
  return rows;
}

function Folder(p: { node: TreeNode; depth: number; open: ReadonlySet<string>; search: string; toggle(id: string): void; props: PluginBrowserProps; index?: number }) {
  const { node, depth } = p;
  const isOpen = folderOpen(p.open, node.id, p.search);
  // A folder that shows thousands of rows, in itself or in its open sub-folders (a search opens
  // every folder, so a hundred vendors of a few dozen plug-ins each all show), draws only the
  // items in view: its sub-folders first, then its plug-ins, each sub-folder one item.
  const group = useRef<HTMLUListElement | null>(null);
  const entries = node.entries;
  const folders = node.children.length;
  const items = isOpen ? folders + entries.length : 0;
  const whole = !isOpen || rowsShown(node, p.open, p.search) <= DRAWN_WHOLE;
  const win = useWindowed(group, {
    count: items,
    keyOf: (i) => (i < folders ? `folder:${node.children[i]!.id}` : leafKey(entries[i - folders]!)),
    drawnWhole: whole ? items : 0,
    estimate: LEAF_PX,
    margin: MARGIN_PX,
  });
  const onKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if ((event.key === 'ArrowRight' && !isOpen) || (event.key === 'ArrowLeft' && isOpen)) {
      event.preventDefault();
      p.toggle(node.id);
    }
  };
  return (
    <li className={`tree-node level-${depth}`} role="treeitem" aria-expanded={isOpen} aria-selected={false} data-window-item={p.index}>
      <button type="button" className="tree-toggle" aria-label={folderLabel(node.label, node.count)} onClick={() => p.toggle(node.id)} onKeyDown={onKey}>
        <span aria-hidden="true">{isOpen ? '▾' : '▸'}</span> {node.label} <span className="tree-count">{node.count}</span>
      </button>
      {isOpen ? (
        <ul role="group" ref={group}>
          {win.before ? <li key="window-before" className="plugin-skipped-rows" {...win.before} /> : null}
          {node.children.slice(win.first, Math.min(win.past, folders)).map((c, k) => (
            <Folder key={c.id} {...p} node={c} depth={depth + 1} index={win.first + k} />
          ))}
          {entries.slice(Math.max(0, win.first - folders), Math.max(0, win.past - folders)).map((row, k) => (
            <PluginLeaf key={leafKey(row)} row={row} props={p.props} shell={p.props.shell} index={Math.max(win.first, folders) + k} />
          ))}
          {win.after ? <li key="window-after" className="plugin-skipped-rows" {...win.after} /> : null}
        </ul>
      ) : null}
    </li>
  );
}

function leafKey(row: PluginRow): string {
  return `${row.info.format}:${row.info.path}:${row.info.cid}`;
}

function PluginLeaf(p: { row: PluginRow; props: PluginBrowserProps; shell: Shell; index: number }) {
  const { row, props } = p;
  const { info } = row;
  const placeable = info.kind === 'effect' || (info.kind === 'instrument' && props.offerInstruments);
  const draggable = placeable && !props.disabled;
  const builtin = info.builtin !== null;
  const by = row.by || row.builtin?.by || '';
  const meta = `${info.vendor || 'Unknown vendor'} · ${formatLabel(info.format)}`;
  return (
    <li className="plugin-leaf" role="treeitem" aria-selected={false} data-window-item={p.index}>
      <div
        className={`plugin-row${draggable ? ' draggable' : ''}${builtin ? ' builtin' : ''}`}
        title={rowTitle(row)}
        draggable={draggable}
        data-preview-name={info.name}
        data-preview-kind={meta}
        data-preview-text={rowTitle(row)}
        onDragStart={(e) => startDrag(e.dataTransfer, pluginDrag(info.raw, info.name))}
      >
        <span className="plugin-name">
          {builtin ? (
            <span className="plugin-badge" title="Built into Tunvale">
              Tunvale
            </span>
          ) : null}
          {info.name}
          {by ? <span className="muted"> by {by}</span> : null}
        </span>
        <span className="plugin-meta">{meta}</span>
        {row.blurb ? <span className="plugin-blurb">{row.blurb}</span> : null}
        <span className="plugin-row-actions">
          {row.builtin?.hasGuide ? (
            <button
              type="button"
              aria-label={`Help: ${info.name} user guide`}
              title={`Open the ${info.name} user guide (PDF)`}
              onClick={() => p.shell.command('open_builtin_guide', { id: info.builtin! }).catch((failure) => window.alert(errorText(failure)))}
            >
              Help
            </button>
          ) : null}
          {placeable ? (
            info.kind === 'effect' ? (
              <button type="button" disabled={props.disabled} aria-label={`Add effect: ${info.name}`} title="Add to the end of the chain (or drag it where you want it)" onClick={() => props.insert(info)}>
                Add effect
              </button>
            ) : (
              <button type="button" disabled={props.disabled} aria-label={`Use instrument: ${info.name}`} title="Make this the track's sound source" onClick={() => props.insert(info)}>
                Use instrument
              </button>
            )
          ) : null}
        </span>
      </div>
    </li>
  );
}
