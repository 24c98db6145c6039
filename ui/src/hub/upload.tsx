// "Upload a song…" in the catalog's sidebar: choose a song package made with Share, review it,
// upload it for validation, follow the validation and publish the song, or cancel the upload.

import { useEffect, useRef, useState } from 'react';
import type { Shell } from '../shell/client';
import { AccessGate, ActionStatus, useActionRunner } from './frame';
import type { PackageMeta } from '../generated/commands';
import { readUploadItem, type UploadItem } from './readers';
import { newIdempotencyKey, writeRevision } from './request';

export const UPLOAD_POLL_MS = 2000;

export const PACKAGE_FILTER = { name: 'Tunvale song package', extensions: ['tnvpkg', 'ortlepkg'] };

export function UploadEntry(props: { shell: Shell }) {
  const [open, setOpen] = useState(false);
  const [mounted, setMounted] = useState(false);
  return (
    <section className="hub-upload" aria-label="Upload a song">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => {
          setMounted(true);
          setOpen((o) => !o);
        }}
      >
        Upload a song…
      </button>
      {/* Mounted once: hiding keeps a running upload and its polling. */}
      {mounted ? (
        <div hidden={!open}>
          <AccessGate shell={props.shell} capability="uploads">
            {() => <UploadForm shell={props.shell} />}
          </AccessGate>
        </div>
      ) : null}
    </section>
  );
}

interface Chosen {
  path: string;
  meta: PackageMeta;
  key: string;
}

/** Whether an element sits where nobody sees it: a hidden or inert region, or a hidden window. */
function outOfSight(el: Element | null): boolean {
  if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return true;
  return el === null || !el.isConnected || el.closest('[hidden], [inert]') !== null;
}

export function UploadForm(props: { shell: Shell }) {
  const { shell } = props;
  const runner = useActionRunner();
  const [chosen, setChosen] = useState<Chosen | null>(null);
  const [item, setItem] = useState<UploadItem | null>(null);
  const [polling, setPolling] = useState(true);
  const [confirming, setConfirming] = useState(false);
  const publishKey = useRef<{ revision: number | null; key: string } | null>(null);
  const form = useRef<HTMLDivElement | null>(null);
  const runnerRef = useRef(runner);
  runnerRef.current = runner;

  const status = (id: string) => shell.command('hub_call', { op: { op: 'uploadStatus', id } });

  // Polls a validating item every 2 s while it can be seen; a failed round stops the polling.
  const itemId = item?.id;
  const itemState = item?.state;
  useEffect(() => {
    if (itemId === undefined || itemState !== 'validating' || !polling) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout>;
    const round = async () => {
      if (!live) return;
      if (outOfSight(form.current)) {
        timer = setTimeout(round, UPLOAD_POLL_MS);
        return;
      }
      const done = await runnerRef.current.run(() => status(itemId));
      if (!live) return;
      const next = done ? readUploadItem(done.value) : null;
      if (next === null) {
        setPolling(false);
        return;
      }
      setItem(next);
      // A state that is still "validating" schedules the next round here; any other ends the loop.
      if (next.state === 'validating') timer = setTimeout(round, UPLOAD_POLL_MS);
    };
    timer = setTimeout(round, UPLOAD_POLL_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [itemId, itemState, polling]);

  const choose = async () => {
    const picked = await shell.openDialog({ title: 'Choose song package', multiple: false, filters: [PACKAGE_FILTER] }).catch(() => null);
    const path = Array.isArray(picked) ? (picked[0] ?? null) : picked;
    if (typeof path !== 'string' || path === '') return;
    const done = await runner.run(() => shell.command('package_info', { path }));
    if (!done) return;
    setChosen({ path, meta: done.value, key: newIdempotencyKey() });
    setItem(null);
    publishKey.current = null;
  };

  const upload = async () => {
    if (!chosen) return;
    const done = await runner.run(() => shell.command('hub_upload', { path: chosen.path, songId: null, idempotencyKey: chosen.key }));
    const next = done ? readUploadItem(done.value) : null;
    if (next) {
      setItem(next);
      setPolling(true);
    }
  };

  const check = async () => {
    if (!item) return;
    const done = await runner.run(() => status(item.id));
    const next = done ? readUploadItem(done.value) : null;
    if (next) {
      setItem(next);
      setPolling(true);
    } else {
      setPolling(false);
    }
  };

  const publish = async () => {
    if (!item) return;
    if (publishKey.current === null || publishKey.current.revision !== item.revision) {
      publishKey.current = { revision: item.revision, key: newIdempotencyKey() };
    }
    const key = publishKey.current.key;
    const done = await runner.run(() => shell.command('hub_call', { op: { op: 'publish', id: item.id, revision: writeRevision(item.revision), idempotencyKey: key } }));
    if (done) setItem((i) => (i ? { ...i, state: 'published' } : i));
  };

  const cancel = async () => {
    if (!item) return;
    const done = await runner.run(() => shell.command('hub_call', { op: { op: 'cancelUpload', id: item.id } }));
    if (done) {
      setItem((i) => (i ? { ...i, state: 'cancelled' } : i));
      setConfirming(false);
    }
  };

  const again = () => {
    setChosen(null);
    setItem(null);
    publishKey.current = null;
    setConfirming(false);
  };

  const off = runner.disabled;
  const finished = item !== null && (item.state === 'published' || item.state === 'cancelled');
  return (
    <div className="hub-write-form hub-upload-form" ref={form}>
      <h3>Upload an original song</h3>
      <p>Choose a song package created with Studio’s Share command. Review it here, upload for validation, then publish when ready.</p>
      <button type="button" disabled={off || chosen !== null} onClick={choose}>
        Choose package…
      </button>
      {chosen ? (
        <div className="hub-upload-package">
          <h4>{chosen.meta.title}</h4>
          <p>{`${chosen.meta.artist} · ${chosen.meta.tracks.length} tracks · ${chosen.meta.tempo} BPM`}</p>
          <p>{chosen.meta.description}</p>
          <p>{`${chosen.meta.original ? 'Original song' : 'Arrangement — this Hub accepts original songs only'}${chosen.meta.containsAi ? ' · AI-assisted' : ''}`}</p>
          {item === null || item.state === 'awaiting_file' ? (
            <button type="button" className="hub-primary" disabled={off || !chosen.meta.original} onClick={upload}>
              Upload package
            </button>
          ) : null}
          {item === null && runner.error === '' ? (
            <button type="button" disabled={off} onClick={() => setChosen(null)}>
              Choose a different package
            </button>
          ) : null}
        </div>
      ) : null}
      {item ? (
        <div className="hub-upload-item">
          <p role="status">{`Upload: ${item.state} · ${item.bytes.toLocaleString('en-US')} bytes`}</p>
          {item.issues.map((issue, i) => (
            <p key={i} className="hub-upload-issue">
              {issue}
            </p>
          ))}
          {!finished ? (
            <button type="button" disabled={off || (polling && item.state === 'validating')} onClick={check}>
              Check upload status
            </button>
          ) : null}
          {item.state === 'ready' ? (
            <button type="button" className="hub-primary" disabled={off} onClick={publish}>
              Publish song
            </button>
          ) : null}
          {!finished && !confirming ? (
            <button type="button" disabled={off} onClick={() => setConfirming(true)}>
              Cancel upload…
            </button>
          ) : null}
          {!finished && confirming ? (
            <div className="hub-confirm">
              <p>Cancel this unpublished upload?</p>
              <button type="button" disabled={off} onClick={cancel}>
                Confirm cancellation
              </button>
              <button type="button" disabled={off} onClick={() => setConfirming(false)}>
                Keep upload
              </button>
            </div>
          ) : null}
          {finished ? (
            <button type="button" disabled={off} onClick={again}>
              Start another upload
            </button>
          ) : null}
        </div>
      ) : null}
      <ActionStatus runner={runner} />
    </div>
  );
}
