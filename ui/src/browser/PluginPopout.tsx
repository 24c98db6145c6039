// The plug-in browser window's page: the tree with its own search, sending each choice to the
// main window as a request and showing the main window's reply (or that none came). The
// catalogues the browser reads come from the window's one store (its document stays empty).

import { useEffect, useRef, useState } from 'react';
import type { Shell } from '../shell/client';
import { errorText } from '../shell/client';
import { applyCurrentTheme } from '../theme/follow';
import { isRecord } from '../settings/store';
import { PacksDialog } from '../addons/PacksDialog';
import { PluginBrowser } from './PluginBrowser';
import type { PluginInfo } from './pluginTree';

export const INSERT_REQUEST = 'plugin-browser-insert';
export const INSERT_REPLY = 'plugin-browser-insert-reply';
export const REPLY_WAIT_MS = 2500;

/** A request id: the time in base 36, "-", six random base-36 characters. */
export function requestId(now: number = Date.now(), random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  const bytes = random(new Uint8Array(6));
  let tail = '';
  for (const b of bytes) tail += (b % 36).toString(36);
  return `${Math.max(0, Math.floor(now)).toString(36)}-${tail}`;
}

export function noAnswerText(name: string): string {
  return `Tunvale did not answer: ${name} was not added. Switch the main window to the Studio tab (Score view), pick a track, then try again.`;
}

export function PluginPopout(props: { shell: Shell }) {
  const { shell } = props;
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState('');
  // The plug-in packs dialog, with what to do when it closes.
  const [packs, setPacks] = useState<(() => void) | null>(null);
  const field = useRef<HTMLInputElement | null>(null);
  const waiting = useRef<{ request: string; timer: ReturnType<typeof setTimeout> } | null>(null);

  useEffect(() => {
    let gone = false;
    void applyCurrentTheme(shell);
    field.current?.focus();
    const stop = shell.listen(INSERT_REPLY, (event) => {
      const reply = event.payload;
      const wait = waiting.current;
      if (gone || !wait || !isRecord(reply) || reply.request !== wait.request) return;
      clearTimeout(wait.timer);
      waiting.current = null;
      setStatus(typeof reply.message === 'string' ? reply.message : '');
    });
    return () => {
      gone = true;
      if (waiting.current) clearTimeout(waiting.current.timer);
      void stop.then((unlisten) => unlisten());
    };
  }, [shell]);

  const send = (info: PluginInfo) => {
    if (waiting.current) clearTimeout(waiting.current.timer);
    const request = requestId();
    const timer = setTimeout(() => {
      if (waiting.current?.request !== request) return;
      waiting.current = null;
      setStatus(noAnswerText(info.name));
    }, REPLY_WAIT_MS);
    waiting.current = { request, timer };
    setStatus(`Sending ${info.name} to Tunvale…`);
    shell.emit(INSERT_REQUEST, { request, plugin: info.raw }).catch((failure) => {
      if (waiting.current?.request !== request) return;
      clearTimeout(timer);
      waiting.current = null;
      setStatus(errorText(failure));
    });
  };

  return (
    <div className="plugin-popout">
      <header className="plugin-popout-header">
        <span className="eyebrow">PLUGINS</span>
        <input
          ref={field}
          type="search"
          aria-label="Search plugins"
          placeholder="Search plugins"
          value={search}
          maxLength={200}
          onChange={(e) => setSearch(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.preventDefault();
              setSearch('');
            }
          }}
        />
      </header>
      <p className="muted">Adds to the track selected in the main window. Drag effects there, or use the buttons.</p>
      <p className="plugin-popout-status" role="status">
        {status}
      </p>
      <PluginBrowser shell={shell} search={search.trim().toLowerCase()} disabled={false} inserting={false} insert={send} offerInstruments openPacks={(closed) => setPacks(() => closed)} />
      {packs ? (
        <PacksDialog
          shell={shell}
          onClose={() => {
            setPacks(null);
            packs();
          }}
        />
      ) : null}
    </div>
  );
}
