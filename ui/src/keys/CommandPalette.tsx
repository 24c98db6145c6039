// "Find a command": a search box over the palette's entries that runs the chosen one.

import { useEffect, useMemo, useRef, useState } from 'react';
import type { PaletteEntry } from './palette';
import { searchPalette } from './search';

export function CommandPalette(props: { entries: readonly PaletteEntry[]; onClose: () => void }) {
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const found = useMemo(() => searchPalette(props.entries, query), [props.entries, query]);
  const index = Math.min(chosen, Math.max(0, found.length - 1));

  useEffect(() => {
    field.current?.focus();
  }, []);

  const runEntry = (entry: PaletteEntry | undefined) => {
    if (!entry || entry.disabled) return;
    props.onClose();
    entry.run();
  };

  return (
    <div
      className="scrim palette-scrim"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) props.onClose();
      }}
    >
      <section
        className="dialog command-palette"
        role="dialog"
        aria-modal="true"
        aria-label="Find a command"
        onKeyDown={(event) => {
          // Key presses stay in the palette.
          event.stopPropagation();
          if (event.key === 'Escape') {
            event.preventDefault();
            props.onClose();
          } else if (event.key === 'ArrowDown') {
            event.preventDefault();
            setChosen(Math.min(index + 1, found.length - 1));
          } else if (event.key === 'ArrowUp') {
            event.preventDefault();
            setChosen(Math.max(index - 1, 0));
          } else if (event.key === 'Enter') {
            event.preventDefault();
            runEntry(found[index]);
          }
        }}
      >
        <input
          ref={field}
          type="text"
          role="combobox"
          aria-label="Command"
          aria-expanded="true"
          aria-controls="command-palette-list"
          aria-activedescendant={found[index] ? `palette-${found[index].id}` : undefined}
          placeholder="Find a command: tuner, loop chorus, latency, mixer…"
          value={query}
          onChange={(event) => {
            setQuery(event.target.value);
            setChosen(0);
          }}
        />
        {found.length === 0 ? (
          <p className="muted palette-empty">No command matches "{query}".</p>
        ) : (
          <ul id="command-palette-list" role="listbox" aria-label="Commands">
            {found.map((entry, i) => (
              <li
                key={entry.id}
                id={`palette-${entry.id}`}
                role="option"
                aria-selected={i === index}
                aria-disabled={entry.disabled || undefined}
                className={`palette-entry${i === index ? ' selected' : ''}${entry.disabled ? ' disabled' : ''}`}
                onMouseEnter={() => setChosen(i)}
                onClick={() => runEntry(entry)}
              >
                <span className="palette-label">{entry.label}</span>
                {entry.disabled ? <span className="palette-note">not available now</span> : null}
                {entry.keys !== '' ? <kbd>{entry.keys}</kbd> : null}
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
