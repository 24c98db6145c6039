// Help > Get plugin packs…: the packs of free, open-source instruments and effects the program
// can download, with their contents, sizes and licences; installing, updating and removing them
// with progress and cancel, the offer to reinstall what an earlier version shipped with, and a
// pack from a file. After anything installed or removed the plug-in folders are rescanned.
// Also opened by the studio once after start when that offer stands (`usePacksOffer`).

import { useEffect, useRef, useState } from 'react';
import { PROGRAM_SITE_NAME } from '../app/sites';
import type { Args, PackEntry, PacksStatus } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import {
  platformName,
  pluginCount,
  pluginCountText,
  progressText,
  readPackProgress,
  reinstallCandidates,
  reinstallLabel,
  sizeText,
  type PackProgress,
} from './packReplies';

export type PacksShell = Pick<Shell, 'command' | 'listen' | 'openDialog'>;

/** What a busy action works on: a pack id, "file" or "reinstall". */
type BusyTarget = string;

export const PACKS_LINE =
  "Free, open-source instruments and effects from other makers, in packs by what they're for. Tunvale's own effects and instruments are always there; take only the packs you want.";

export function PacksDialog(props: { shell: PacksShell; onClose(): void }) {
  const { shell } = props;
  const [list, setList] = useState<PacksStatus | null>(null);
  const [checking, setChecking] = useState(true);
  const [loadError, setLoadError] = useState('');
  const [busy, setBusy] = useState<BusyTarget | null>(null);
  const [progress, setProgress] = useState<PackProgress | null>(null);
  const [actionError, setActionError] = useState('');
  const [message, setMessage] = useState('');
  const [removing, setRemoving] = useState<string | null>(null);
  const running = useRef(false);
  const gone = useRef(false);
  useFocusTrap(true);

  useEffect(() => {
    gone.current = false;
    let fresh = false;
    let unlisten: (() => void) | null = null;
    // The quick answer (the stored list) shows only until a fresh one comes.
    shell.command('plugin_packs', { refresh: false }).then(
      (quick) => {
        if (!gone.current && !fresh) setList(quick);
      },
      () => {},
    );
    shell.command('plugin_packs', { refresh: true }).then(
      (got) => {
        fresh = true;
        if (gone.current) return;
        setList(got);
        setChecking(false);
      },
      (failure: unknown) => {
        // The quick list, early or late, still shows what was last known.
        if (gone.current) return;
        setLoadError(`Could not read the plugin packs: ${errorText(failure)}`);
        setChecking(false);
      },
    );
    shell
      .listen('plugin-pack-progress', (event) => {
        const p = readPackProgress(event.payload);
        if (p && !gone.current) setProgress(p);
      })
      .then(
        (off) => {
          if (gone.current) off();
          else unlisten = off;
        },
        () => {},
      );
    return () => {
      gone.current = true;
      unlisten?.();
    };
  }, [shell]);

  /** Runs one busy action's steps in order; the first failure stops them. Rescans after any success. */
  const act = async (target: BusyTarget, steps: ReadonlyArray<() => Promise<PacksStatus>>) => {
    if (running.current) return;
    running.current = true;
    setBusy(target);
    setActionError('');
    setMessage('');
    setRemoving(null);
    let succeeded = 0;
    try {
      for (const step of steps) {
        setProgress(null);
        try {
          const got = await step();
          if (gone.current) return;
          setList(got);
          succeeded++;
        } catch (failure) {
          if (!gone.current) setActionError(errorText(failure));
          break;
        }
      }
      if (gone.current) return;
      setProgress(null);
      if (succeeded > 0) {
        setMessage('Rescanning plugins…');
        try {
          const { scanning } = await shell.command('rescan_plugins', { retrySkipped: false });
          if (!gone.current)
            setMessage(
              scanning
                ? 'Plugin scan started: the new plugins appear in the plugin browser when it finishes.'
                : 'Done. The plugins are in the plugin browser under Included with Tunvale.',
            );
        } catch (failure) {
          if (!gone.current) setMessage(`The plugins are installed; the plugin browser's Rescan picks them up (${errorText(failure)}).`);
        }
      }
    } finally {
      running.current = false;
      if (!gone.current) setBusy(null);
    }
  };

  const install = (id: string) => void act(id, [() => shell.command('plugin_pack_install', { id })]);
  const remove = (id: string) => void act(id, [() => shell.command('plugin_pack_remove', { id })]);
  const reinstall = (ids: readonly string[]) => void act('reinstall', ids.map((id) => () => shell.command('plugin_pack_install', { id })));

  const choosing = useRef(false);
  const installFile = async () => {
    if (running.current || choosing.current) return;
    choosing.current = true;
    let path: string | null = null;
    try {
      const chosen = await shell.openDialog({
        title: 'Install a Tunvale plugin pack',
        filters: [{ name: 'Tunvale plugin pack', extensions: ['zip'] }],
        multiple: false,
        directory: false,
      });
      path = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
    } catch (failure) {
      if (!gone.current) setActionError(errorText(failure));
    } finally {
      choosing.current = false;
    }
    if (typeof path !== 'string' || path === '' || gone.current) return;
    const file = path;
    await act('file', [() => shell.command('plugin_pack_install_file', { path: file })]);
  };

  const cancel = () => {
    shell.command('plugin_pack_cancel').catch((failure: unknown) => {
      if (!gone.current) setActionError(errorText(failure));
    });
  };

  const dismiss = async () => {
    try {
      await shell.command('plugin_packs_dismiss');
      if (!gone.current) setList((l) => (l ? { ...l, reinstallDismissed: true } : l));
    } catch (failure) {
      if (!gone.current) setActionError(errorText(failure));
    }
  };

  const candidates = reinstallCandidates(list);
  const moved = list ? list.packs.filter((p) => p.installed && list.moved.includes(p.id)) : [];
  const platform = platformName(list?.platform ?? '');
  const canInstall = list !== null && (Boolean(list.listed) || list.online);
  const isBusy = busy !== null;

  return (
    <div className="scrim">
      <section
        className="dialog plugin-packs"
        role="dialog"
        aria-modal="true"
        aria-labelledby="plugin-packs-heading"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          e.preventDefault();
          if (!running.current) props.onClose();
        }}
      >
        <header className="packs-header">
          <h2 id="plugin-packs-heading">Plugin packs</h2>
          <button type="button" disabled={isBusy} onClick={() => props.onClose()}>
            Close
          </button>
        </header>
        <p>{PACKS_LINE}</p>
        {candidates.length > 0 ? (
          <section className="packs-banner" aria-label="Your earlier plugins">
            <p>
              <strong>Your earlier Tunvale came with these plugins.</strong>
              {` They now come in packs: ${candidates.map((p) => p.name).join(', ')}.`}
            </p>
            <div className="packs-banner-actions">
              <button type="button" className="primary" disabled={isBusy} onClick={() => reinstall(candidates.map((p) => p.id))}>
                {reinstallLabel(candidates)}
              </button>
              <button type="button" disabled={isBusy} onClick={() => void dismiss()}>
                Not now
              </button>
            </div>
          </section>
        ) : null}
        {moved.length > 0 ? <p className="packs-moved">{`Your plugins from the earlier version are kept, now as packs: ${moved.map((p) => p.name).join(', ')}.`}</p> : null}
        {checking ? (
          <p role="status" className="packs-checking">{`Checking ${PROGRAM_SITE_NAME} for the latest packs…`}</p>
        ) : list?.error ? (
          <p className="packs-offline">
            {list.listed
              ? 'Offline: showing the list from last time.'
              : `Tunvale couldn't reach ${PROGRAM_SITE_NAME}, so sizes aren't known yet. Installing needs a connection.`}{' '}
            <small>({list.error})</small>
          </p>
        ) : null}
        {loadError !== '' ? <p role="alert">{loadError}</p> : null}
        {actionError !== '' ? <p role="alert">{actionError}</p> : null}
        {message !== '' ? <p role="status">{message}</p> : null}
        {list ? (
          <ul className="packs-list" aria-label="Plugin packs">
            {list.packs.map((pack) => (
              <PackCard
                key={pack.id}
                pack={pack}
                platform={platform}
                busy={busy}
                progress={progress}
                canInstall={canInstall}
                removing={removing === pack.id}
                onInstall={() => install(pack.id)}
                onRemove={() => setRemoving(pack.id)}
                onConfirmRemove={() => remove(pack.id)}
                onKeep={() => setRemoving(null)}
                onCancel={cancel}
              />
            ))}
          </ul>
        ) : null}
        <footer className="packs-footer">
          <button type="button" disabled={isBusy} onClick={() => void installFile()}>
            Install from a file…
          </button>
          <small>{`Every pack is on ${PROGRAM_SITE_NAME}/plugins too. Packs go in ${list?.folder || 'your plugins folder'}.`}</small>
        </footer>
      </section>
    </div>
  );
}

function PackCard(props: {
  pack: PackEntry;
  platform: string;
  busy: BusyTarget | null;
  progress: PackProgress | null;
  canInstall: boolean;
  removing: boolean;
  onInstall(): void;
  onRemove(): void;
  onConfirmRemove(): void;
  onKeep(): void;
  onCancel(): void;
}) {
  const { pack, busy, platform } = props;
  const count = pluginCount(pack);
  const own = props.progress !== null && props.progress.pack === pack.id ? props.progress : null;
  // The card the action works on shows its state; during a reinstall, the card the progress names.
  const working = busy === pack.id || (busy === 'reinstall' && own !== null);
  const meta = [pluginCountText(count)];
  if (pack.available) {
    if (pack.size != null) meta.push(`${sizeText(pack.size)} download`);
    if (pack.unpacked != null) meta.push(`${sizeText(pack.unpacked)} installed`);
  }
  const max = own ? own.total || 1 : 1;
  return (
    <li className={`pack-card${pack.installed ? ' installed' : ''}`}>
      <h3>
        {pack.name}
        {pack.installed ? <span className="pack-badge">Installed</span> : null}
      </h3>
      {pack.purpose !== '' ? <p className="pack-purpose">{pack.purpose}</p> : null}
      <p className="pack-meta">
        {meta.join(' · ')}
        {pack.available ? null : ` · Not available for ${platform} yet.`}
      </p>
      {working ? (
        own ? (
          <div className="pack-progress">
            <progress aria-label={`${pack.name} progress`} max={max} value={own.phase === 'download' ? Math.min(own.done, max) : max} />
            <span>{progressText(own)}</span>
            {own.phase === 'download' ? (
              <button type="button" onClick={props.onCancel}>
                Cancel
              </button>
            ) : null}
          </div>
        ) : (
          <p className="pack-progress" role="status">
            {pack.installed ? 'Working…' : 'Starting…'}
          </p>
        )
      ) : null}
      <div className="pack-actions">
        {props.removing ? (
          <>
            <span>{`Remove its ${count} ${count === 1 ? 'plugin' : 'plugins'}? Songs that use them will show them as missing.`}</span>
            <button type="button" className="primary" disabled={busy !== null} onClick={props.onConfirmRemove}>
              Yes, remove
            </button>
            <button type="button" onClick={props.onKeep}>
              Keep
            </button>
          </>
        ) : pack.installed ? (
          <>
            {pack.update ? (
              <button type="button" disabled={busy !== null} onClick={props.onInstall}>
                Update
              </button>
            ) : null}
            <button type="button" aria-label={`Remove ${pack.name}`} disabled={busy !== null} onClick={props.onRemove}>
              Remove
            </button>
          </>
        ) : (
          <button
            type="button"
            className="primary"
            aria-label={`Install ${pack.name}`}
            disabled={busy !== null || !pack.available || !props.canInstall}
            onClick={props.onInstall}
          >
            {pack.size != null ? `Install (${sizeText(pack.size)})` : 'Install'}
          </button>
        )}
      </div>
      <details className="pack-contents">
        <summary>What&apos;s in it</summary>
        <ul className="pack-sets">
          {pack.sets.map((set) => (
            <li key={set.id} className={set.here ? undefined : 'not-here'}>
              <strong>{set.name}</strong>
              {set.plugins.length > 1 ? ` (${set.plugins.length} plugins)` : ''}
              {setSource(set.maker, set.licence)}
              {set.here ? '' : ` · not in the ${platform} pack yet`}
            </li>
          ))}
        </ul>
      </details>
    </li>
  );
}

/** " by {maker} · {licence}", leaving out what the list does not say. */
export function setSource(maker: string, licence: string): string {
  return `${maker !== '' ? ` by ${maker}` : ''}${licence !== '' ? ` · ${licence}` : ''}`;
}

/** How the start-up offer asks for the pack list: Shell.command, narrowed to that one command. */
export type PacksAsk = (name: 'plugin_packs', args: Args['plugin_packs']) => Promise<PacksStatus>;

/**
 * The studio's one automatic opening after start (main window): `plugin_packs` {refresh false}
 * is asked once; when it lists reinstall candidates whose offer was not dismissed, `open` is
 * called as soon as no start-up dialog shows (at most once).
 */
export function usePacksOffer(ask: PacksAsk | null, startupDialogShows: boolean, open: () => void): void {
  const [offer, setOffer] = useState<'asking' | 'yes' | 'done'>('asking');
  useEffect(() => {
    if (!ask) return;
    let gone = false;
    ask('plugin_packs', { refresh: false }).then(
      (list) => {
        if (!gone) setOffer(reinstallCandidates(list).length > 0 ? 'yes' : 'done');
      },
      () => !gone && setOffer('done'),
    );
    return () => {
      gone = true;
    };
    // Asked once per start.
  }, []);
  const opened = useRef(open);
  opened.current = open;
  useEffect(() => {
    if (offer !== 'yes' || startupDialogShows) return;
    setOffer('done');
    opened.current();
  }, [offer, startupDialogShows]);
}
