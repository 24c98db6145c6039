// A built-in master effect's preset box: saved and factory presets to search and load, the
// current settings saved under a name, and a saved preset exported, renamed or deleted. The
// controller (usePresetBox.ts) holds the list and runs the commands; PresetBoxParts.tsx draws
// the save row, the chooser and the saved preset's actions.

import { PresetChooser, PresetSave, SavedPresetActions } from './PresetBoxParts';
import { usePresetBox, type PresetBoxProps } from './usePresetBox';

export function PresetBox(props: PresetBoxProps) {
  const p = usePresetBox(props);
  return (
    <div className="master-presets">
      <button type="button" aria-expanded={p.open} onClick={() => p.setOpen(!p.open)}>
        Presets
      </button>
      {p.open ? (
        <div className="master-presets-body">
          {p.listState === 'reading' ? <p role="status">Reading presets…</p> : null}
          {p.listState === 'failed' ? (
            <p role="alert">
              Could not read presets: {p.listError}{' '}
              <button type="button" onClick={p.readAgain}>
                Retry presets
              </button>
            </p>
          ) : null}
          <PresetSave p={p} />
          <PresetChooser p={p} />
          <SavedPresetActions p={p} />
          {p.note ? <p role="status">{p.note}</p> : null}
          {p.alert ? <p role="alert">{p.alert}</p> : null}
        </div>
      ) : null}
    </div>
  );
}
