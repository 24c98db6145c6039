// @vitest-environment jsdom
// The command palette and the key-set editor per keystroke: one palette search over the full
// entry list of a song with 24 sections and 9 workspaces, and one render of the Keys tab after a
// search letter is typed (the whole command table filtered, grouped and drawn with its clash
// notes). Goals: each under a quarter of a 60 Hz frame (4.2 ms).
// Run by hand, with React as it ships: NODE_ENV=production npx vitest bench --run bench/keys.bench.ts
// (without NODE_ENV React's development build runs, several times slower).

import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { bench, describe } from 'vitest';
import { KeySetEditor } from '../src/keys/KeySetEditor';
import { paletteEntries } from '../src/keys/palette';
import { searchPalette } from '../src/keys/search';
import { KeyStore } from '../src/keys/store';
import { MemoryStorage } from '../src/testing/storage';

const store = new KeyStore(new MemoryStorage());
const entries = paletteEntries(
  {
    hasSong: true,
    busy: false,
    playing: false,
    recording: false,
    loopSet: false,
    transport: { metronome: false, countInBars: 0 },
    browserShown: false,
    infoShown: false,
    fitLanes: false,
    workspaces: Array.from({ length: 9 }, (_, i) => ({ id: `w${i}`, name: `Workspace ${i}` })),
    sections: Array.from({ length: 24 }, (_, i) => ({ name: `Section ${i} chorus` })),
  },
  () => {},
  store,
);
const queries = ['l', 'lo', 'loo', 'loop', 'loop ', 'loop c', 'loop ch', 'loop cho'];

describe('the command palette', () => {
  let i = 0;
  bench('one search per keystroke', () => {
    searchPalette(entries, queries[i++ % queries.length]!);
  });
});

describe('the key-set editor', () => {
  const container = document.createElement('div');
  document.body.appendChild(container);
  const root = createRoot(container);
  flushSync(() => root.render(createElement(KeySetEditor, { keys: store })));
  const field = container.querySelector<HTMLInputElement>('input[aria-label="Find a shortcut"]')!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  const texts = ['', 'm', 'mi', 'mix', 'mixe', 'mixer', 'f', 'f5'];
  let i = 0;
  bench('one render per typed letter', () => {
    flushSync(() => {
      setter.call(field, texts[i++ % texts.length]!);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
  });
});
