// Tools > Options: the front end's preferences in five tabs. The Keys and Colours tabs stay built
// while hidden so their changes survive a tab switch; OK commits both and hands the options on.

import { useEffect, useRef, useState } from 'react';
import { KeySetEditor, type KeySetEditorControl } from '../keys/KeySetEditor';
import type { KeyStore } from '../keys/store';
import { errorText, shell as pageShell, type Shell } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import { ColourSchemeEditor, type ColourSchemeEditorControl } from '../theme/ColourSchemeEditor';
import { drawFontPreview, PREVIEW_HEIGHT, previewColours, previewLabel } from './fontPreview';
import { DEFAULT_OPTIONS, defaultOptions, FONT_FAMILIES, METRONOME_SOUNDS, SLOW_DOWN_QUALITIES, typedFontSize, typedVolume, type FontOption, type MetronomeSound, type Options, type SlowDownQuality } from './store';

export const OPTION_TABS = [
  { id: 'misc', label: 'Misc' },
  { id: 'play', label: 'Play' },
  { id: 'keys', label: 'Keys' },
  { id: 'colours', label: 'Colours' },
  { id: 'fonts', label: 'Fonts' },
] as const;

export type OptionsTab = (typeof OPTION_TABS)[number]['id'];

export const VOLUME_REFUSAL = 'Metronome volume must be a whole number from 0 to 127.';
export const FONT_REFUSAL = 'Font sizes must be whole numbers from 8 to 20.';

export interface OptionsDialogProps {
  options: Options;
  highlight: boolean;
  metronomeVolume: number;
  startTab?: OptionsTab;
  onApply(options: Options, highlight: boolean, metronomeVolume: number): void;
  onClose(): void;
  shell?: Shell;
  keys?: KeyStore;
}

export function FontPreview(props: { normal: FontOption; small: FontOption }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [width, setWidth] = useState(480);
  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    const measure = () => setWidth(Math.max(160, Math.round(el.parentElement?.clientWidth ?? 480)));
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    if (el.parentElement) observer?.observe(el.parentElement);
    return () => observer?.disconnect();
  }, []);
  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const dpr = window.devicePixelRatio || 1;
    el.width = Math.round(width * dpr);
    el.height = Math.round(PREVIEW_HEIGHT * dpr);
    drawFontPreview(ctx, { width, dpr, normal: props.normal, small: props.small, colours: previewColours(getComputedStyle(document.documentElement)) });
  }, [width, props.normal, props.small]);
  return <canvas ref={canvas} className="font-preview" role="img" aria-label={previewLabel(props.normal, props.small)} style={{ width, height: PREVIEW_HEIGHT }} />;
}

function Check(props: { label: string; checked: boolean; onChange(value: boolean): void }) {
  return (
    <label className="check">
      <input type="checkbox" checked={props.checked} onChange={(event) => props.onChange(event.target.checked)} /> {props.label}
    </label>
  );
}

export function OptionsDialog(props: OptionsDialogProps) {
  const shell = props.shell ?? pageShell();
  const [tab, setTab] = useState<OptionsTab>(props.startTab ?? 'misc');
  const [options, setOptions] = useState<Options>(() => ({ ...props.options, normalFont: { ...props.options.normalFont }, smallFont: { ...props.options.smallFont } }));
  const [highlight, setHighlight] = useState(props.highlight);
  const [volume, setVolume] = useState(String(props.metronomeVolume));
  const [sizes, setSizes] = useState({ normal: String(props.options.normalFont.size), small: String(props.options.smallFont.size) });
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const keysControl = useRef<KeySetEditorControl>(null);
  const coloursControl = useRef<ColourSchemeEditorControl>(null);
  useFocusTrap(true);

  const change = (patch: Partial<Options>) => setOptions((o) => ({ ...o, ...patch }));
  const font = (which: 'normal' | 'small'): FontOption => {
    const base = which === 'normal' ? options.normalFont : options.smallFont;
    return { family: base.family, size: typedFontSize(sizes[which]) ?? base.size };
  };

  const ok = async () => {
    if (busy) return;
    const vol = typedVolume(volume);
    if (vol === null) {
      setError(VOLUME_REFUSAL);
      return;
    }
    const normal = typedFontSize(sizes.normal);
    const small = typedFontSize(sizes.small);
    if (normal === null || small === null) {
      setTab('fonts');
      setError(FONT_REFUSAL);
      return;
    }
    setBusy(true);
    try {
      await coloursControl.current?.commit();
    } catch (failure) {
      setBusy(false);
      setTab('colours');
      setError(`The colour scheme could not be kept: ${errorText(failure)}`);
      return;
    }
    keysControl.current?.commit();
    props.onApply(
      { ...options, defaultFolder: options.defaultFolder.trim(), normalFont: { family: options.normalFont.family, size: normal }, smallFont: { family: options.smallFont.family, size: small } },
      highlight,
      vol,
    );
    props.onClose();
  };

  const fontRow = (which: 'normal' | 'small', name: string, note: string) => {
    const key = which === 'normal' ? 'normalFont' : 'smallFont';
    return (
      <fieldset className="font-row">
        <legend>
          {name} <span className="muted">({note})</span>
        </legend>
        <select aria-label={`${name} font`} value={options[key].family} onChange={(event) => change({ [key]: { ...options[key], family: event.target.value } })}>
          {FONT_FAMILIES.map((f) => (
            <option key={f} value={f}>
              {f}
            </option>
          ))}
        </select>
        <input
          type="number"
          min={8}
          max={20}
          step={1}
          aria-label={`${name} size`}
          value={sizes[which]}
          onChange={(event) => {
            const text = event.target.value;
            setSizes((s) => ({ ...s, [which]: text }));
            const size = typedFontSize(text);
            if (size !== null) change({ [key]: { ...options[key], size } });
          }}
        />
        <button
          type="button"
          aria-label={`${name} font default`}
          onClick={() => {
            const d = DEFAULT_OPTIONS[key];
            change({ [key]: { ...d } });
            setSizes((s) => ({ ...s, [which]: String(d.size) }));
          }}
        >
          Default
        </button>
      </fieldset>
    );
  };

  return (
    <div className="scrim">
      <form
        className={`dialog options${tab === 'keys' ? ' wide-keys' : ''}`}
        // The dialog checks the numbers itself and says what is wrong in its own words.
        noValidate
        role="dialog"
        aria-modal="true"
        aria-labelledby="options-heading"
        onSubmit={(event) => {
          event.preventDefault();
          void ok();
        }}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            props.onClose();
          }
        }}
      >
        <p className="eyebrow">TOOLS</p>
        <h2 id="options-heading">Options</h2>
        <div role="tablist" aria-label="Options" className="tabs">
          {OPTION_TABS.map((t) => (
            <button key={t.id} type="button" role="tab" id={`options-tab-${t.id}`} aria-selected={tab === t.id} aria-controls={`options-panel-${t.id}`} onClick={() => setTab(t.id)}>
              {t.label}
            </button>
          ))}
        </div>

        <div role="tabpanel" id="options-panel-misc" aria-labelledby="options-tab-misc" hidden={tab !== 'misc'}>
          {tab === 'misc' ? (
            <>
              <label>
                Default folder for Open and Save As
                <span className="row">
                  <input type="text" aria-label="Default folder" placeholder="Wherever you were last" value={options.defaultFolder} onChange={(event) => change({ defaultFolder: event.target.value })} />
                  <button
                    type="button"
                    onClick={() => {
                      shell
                        .openDialog({ directory: true, defaultPath: options.defaultFolder.trim() || null })
                        .then((chosen) => {
                          const folder = Array.isArray(chosen) ? chosen[0] : chosen;
                          if (typeof folder === 'string' && folder !== '') change({ defaultFolder: folder });
                        })
                        .catch((failure: unknown) => setError(errorText(failure)));
                    }}
                  >
                    Choose…
                  </button>
                </span>
              </label>
              <Check label="Scroll a bar at a time" checked={options.scrollByBar} onChange={(v) => change({ scrollByBar: v })} />
              <Check label="Mouse wheel scrolls vertically (Shift scrolls sideways)" checked={options.wheelVertical} onChange={(v) => change({ wheelVertical: v })} />
              <Check label="Draw numbers transparently" checked={options.transparentNumbers} onChange={(v) => change({ transparentNumbers: v })} />
              <Check label="Hide cursor while playing" checked={options.hideCursorWhilePlaying} onChange={(v) => change({ hideCursorWhilePlaying: v })} />
              <Check label="Highlight notes during playback" checked={highlight} onChange={setHighlight} />
              <Check label="Display moving bar during playback" checked={options.movingBar} onChange={(v) => change({ movingBar: v })} />
              <p className="hint">Files always open in the running Tunvale window, and the installer associates .kve, .tnv and the packages; the tuning column always stays visible.</p>
            </>
          ) : null}
        </div>

        <div role="tabpanel" id="options-panel-play" aria-labelledby="options-tab-play" hidden={tab !== 'play'}>
          {tab === 'play' ? (
            <>
              <label>
                Metronome volume (0–127) <input type="number" min={0} max={127} step={1} aria-label="Metronome volume" value={volume} onChange={(event) => setVolume(event.target.value)} />
              </label>
              <Check label="Accent first beat of bar" checked={options.metronomeAccent} onChange={(v) => change({ metronomeAccent: v })} />
              <label>
                Metronome drum{' '}
                <select aria-label="Metronome drum" value={options.metronomeSound} onChange={(event) => change({ metronomeSound: event.target.value as MetronomeSound })}>
                  {METRONOME_SOUNDS.map((s) => (
                    <option key={s.id} value={s.id}>
                      {s.label}
                    </option>
                  ))}
                </select>
              </label>
              <p className="hint">
                The accent makes the first click of each bar a third louder, as in Kelvane. The drums are synthesised, so the click works without a SoundFont. Each track's MIDI output device is its sound source: open the Browser, choose Sounds and pick the port under MIDI out.
              </p>
              <label>
                Slow-down quality{' '}
                <select aria-label="Slow-down quality" value={options.slowDownQuality} onChange={(event) => change({ slowDownQuality: event.target.value as SlowDownQuality })}>
                  {SLOW_DOWN_QUALITIES.map((q) => (
                    <option key={q.id} value={q.id}>
                      {q.label}
                    </option>
                  ))}
                </select>
              </label>
              <p className="hint">
                At practice speeds other than 100%, audio tracks and Session audio clips keep their pitch and stay on the beat with the tab. Balanced suits guitar, bass and drums; Fast is lightest on the computer; Best is smoothest on long low notes and chords and uses the most. Recording and Export always run at 100%.
              </p>
            </>
          ) : null}
        </div>

        <div role="tabpanel" id="options-panel-keys" aria-labelledby="options-tab-keys" hidden={tab !== 'keys'}>
          <KeySetEditor keys={props.keys} control={keysControl} />
        </div>

        <div role="tabpanel" id="options-panel-colours" aria-labelledby="options-tab-colours" hidden={tab !== 'colours'}>
          <ColourSchemeEditor shell={shell} control={coloursControl} />
        </div>

        <div role="tabpanel" id="options-panel-fonts" aria-labelledby="options-tab-fonts" hidden={tab !== 'fonts'}>
          {tab === 'fonts' ? (
            <>
              {fontRow('normal', 'Normal', 'fret numbers, cursor, text lines')}
              {fontRow('small', 'Small', 'effect letters, repeat counts, tuplets')}
              <FontPreview normal={font('normal')} small={font('small')} />
              <p className="hint">Fret numbers grow and shrink with the zoom, up to two points either side. Print fonts come with printing.</p>
            </>
          ) : null}
        </div>

        {error !== '' ? (
          <p role="alert" className="error">
            {error}
          </p>
        ) : null}
        <div className="buttons">
          <button
            type="button"
            onClick={() => {
              const d = defaultOptions();
              setOptions(d);
              setSizes({ normal: String(d.normalFont.size), small: String(d.smallFont.size) });
              setHighlight(true);
              setVolume('96');
              setError('');
            }}
          >
            Restore defaults
          </button>
          <button type="submit" className="primary" disabled={busy}>
            OK
          </button>
          <button type="button" onClick={props.onClose}>
            Cancel
          </button>
        </div>
      </form>
    </div>
  );
}
