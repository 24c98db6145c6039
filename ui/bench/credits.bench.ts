// @vitest-environment jsdom
// The licence viewer over a 5 MB notices text: finding every "mit" (case-insensitive, by code
// points, overlapping) against a plain indexOf loop over the same text in the same run (goal:
// within 2× of it), the one-time fold of the text when the notices arrive, and a page switch of
// the viewer (the next 12000-character page rendered; goal under a quarter of a 60 Hz frame,
// 4.2 ms). Run by hand: npx vitest bench --run bench/credits.bench.ts

import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { bench, describe } from 'vitest';
import { LicenceViewer } from '../src/help/Credits';
import { findAll, prepareLicenceText } from '../src/help/licenceSearch';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Notices-like text: licence paragraphs with "MIT", "Permission" and "limitation" among them.
const paragraph =
  'Permission is hereby granted, free of charge, to any person obtaining a copy of this software, ' +
  'to deal in the Software without restriction, including without limitation the rights to use. ' +
  'The MIT License applies; Copyright (c) 2019 Some Authors <someone@example.org>.\n' +
  'Redistribution and use in source and binary forms, with or without modification, are permitted.\n\n';
const text = paragraph.repeat(Math.ceil(5_000_000 / paragraph.length)).slice(0, 5_000_000);
const doc = prepareLicenceText(text);

/** Every start of the needle as it is written, kept in a list as findAll keeps them. */
function plainIndexOf(hay: string, needle: string): number[] {
  const found: number[] = [];
  for (let i = hay.indexOf(needle); i >= 0; i = hay.indexOf(needle, i + 1)) found.push(i);
  return found;
}

describe('finding every "mit" in 5 MB', () => {
  bench('findAll (case-insensitive, code points)', () => {
    findAll(doc, 'mit');
  });
  bench('plain indexOf loop (the floor)', () => {
    plainIndexOf(text, 'mit');
  });
  bench('fold the text once as it arrives', () => {
    prepareLicenceText(text);
  });
});

const host = document.body.appendChild(document.createElement('div'));
const root = createRoot(host);
act(() => root.render(createElement(LicenceViewer, { invoke: () => Promise.resolve(text) })));
const next = () => [...host.querySelectorAll('button')].find((b) => b.textContent === 'Next page')!;
const previous = () => [...host.querySelectorAll('button')].find((b) => b.textContent === 'Previous page')!;
await act(async () => {});
const pageLine = () => host.querySelector('[aria-label="Licence pages"] span')!.textContent;
act(() => next().click());
if (pageLine() !== `Page 2 of ${Math.ceil(text.length / 12000)}`) throw new Error(`the viewer did not turn the page: ${pageLine()}`);
let forward = true;

describe('the licence viewer', () => {
  bench(
    'switch to the next page',
    () => {
      if (next().disabled) forward = false;
      if (previous().disabled) forward = true;
      act(() => (forward ? next() : previous()).click());
    },
  );
});
