// The parts of a master effect's preset box: the name to save under (and the question whether
// to replace a saved preset of that name), the search and choice of a preset to load, and a
// saved preset's export, rename and delete.

import { nameCounter, validName } from './presets';
import type { PresetBoxController } from './usePresetBox';

export function PresetSave({ p }: { p: PresetBoxController }) {
  const { name, ask, locked } = p;
  return (
    <>
      <label>
        Preset name{' '}
        <input
          ref={p.nameField}
          value={name}
          disabled={locked}
          onChange={(e) => p.setName(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing && !e.repeat && !e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey && validName(name) && ask !== 'replace') {
              e.preventDefault();
              void p.save(false);
            }
          }}
        />
      </label>
      <span className="preset-counter">{nameCounter(name)}</span>
      <button type="button" disabled={locked || !validName(name) || ask === 'replace'} onClick={() => void p.save(false)}>
        Save preset
      </button>
      {ask === 'replace' ? (
        <div role="group" aria-label="Replace saved preset" onKeyDown={p.escapeTo(p.nameField)}>
          <p>A preset named “{name.trim()}” already exists. Replace its saved settings?</p>
          <button type="button" onClick={() => void p.save(true)}>
            Replace preset
          </button>
          <button type="button" onClick={p.dismissTo(p.nameField)}>
            Cancel replacement
          </button>
        </div>
      ) : null}
    </>
  );
}

export function PresetChooser({ p }: { p: PresetBoxController }) {
  const { entries, shownEntries } = p;
  return (
    <>
      {entries && entries.length === 0 && p.listState === 'idle' ? <p className="muted">No saved or factory presets for this effect.</p> : null}
      {entries && entries.length > 0 ? (
        <>
          <label>
            Search presets{' '}
            <input
              value={p.search}
              onChange={(e) => {
                p.setSearch(e.currentTarget.value);
                p.setSelected('');
              }}
            />
          </label>
          <span>{shownEntries.length > 0 ? `${shownEntries.length} of ${entries.length} presets` : 'No matching presets.'}</span>
          <label>
            Effect preset{' '}
            <select value={p.selected} disabled={p.locked} onChange={(e) => p.setSelected(e.currentTarget.value)}>
              <option value="">Choose a preset…</option>
              <optgroup label="Your presets">
                {shownEntries
                  .filter((e) => !e.factory)
                  .map((e) => (
                    <option key={`u:${e.name}`} value={`u:${e.name}`}>
                      {e.name}
                    </option>
                  ))}
              </optgroup>
              <optgroup label="Factory">
                {shownEntries
                  .filter((e) => e.factory)
                  .map((e) => (
                    <option key={`f:${e.name}`} value={`f:${e.name}`}>
                      {e.name}
                    </option>
                  ))}
              </optgroup>
            </select>
          </label>
          <button type="button" disabled={p.locked || !p.chosen} onClick={p.load}>
            Load preset
          </button>
        </>
      ) : null}
    </>
  );
}

export function SavedPresetActions({ p }: { p: PresetBoxController }) {
  const { chosen, locked, ask, rename } = p;
  return (
    <>
      {chosen && !chosen.factory ? (
        <div className="preset-actions">
          <button type="button" disabled={locked} onClick={() => void p.exportOne()}>
            Export saved preset…
          </button>
          <button
            type="button"
            ref={p.renameButton}
            disabled={locked}
            onClick={() => {
              p.setRename(chosen.name);
              p.setAsk('rename');
            }}
          >
            Rename saved preset…
          </button>
          <button type="button" ref={p.deleteButton} disabled={locked} onClick={() => p.setAsk('delete')}>
            Delete saved preset…
          </button>
        </div>
      ) : null}
      {ask === 'rename' && chosen ? (
        <form
          aria-label="Rename saved preset"
          onKeyDown={p.escapeTo(p.renameButton)}
          onSubmit={(e) => {
            e.preventDefault();
            if (p.renameOk) void p.doRename();
          }}
        >
          <label>
            New preset name <input value={rename} onChange={(e) => p.setRename(e.currentTarget.value)} />
          </label>
          <span className="preset-counter">{nameCounter(rename)}</span>
          <button type="submit" disabled={!p.renameOk}>
            Rename preset
          </button>
          <button type="button" onClick={p.dismissTo(p.renameButton)}>
            Cancel rename
          </button>
        </form>
      ) : null}
      {ask === 'delete' && chosen ? (
        <div role="group" aria-label="Confirm preset deletion" onKeyDown={p.escapeTo(p.deleteButton)}>
          <p>Delete “{chosen.name}” from your saved presets? This cannot be undone. The effect&apos;s current settings stay unchanged.</p>
          <button type="button" onClick={() => void p.doDelete()}>
            Delete preset
          </button>
          <button type="button" onClick={p.dismissTo(p.deleteButton)}>
            Cancel deletion
          </button>
        </div>
      ) : null}
    </>
  );
}
