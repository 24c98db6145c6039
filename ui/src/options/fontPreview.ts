// The Fonts tab's preview: a strip of tab drawn with the two chosen fonts in the theme's colours.

import { fontString, type DrawContext } from '../tab/draw';
import type { FontOption } from './store';

export const PREVIEW_HEIGHT = 96;

export interface PreviewColours {
  editor: string;
  bar: string;
  ink: string;
  accent: string;
}

export const PREVIEW_FALLBACK: Readonly<PreviewColours> = { ink: '#111', bar: '#555', editor: '#eee', accent: '#d93' };

/** The preview's colours from the root's variables; each missing one takes its fall-back. */
export function previewColours(style: Pick<CSSStyleDeclaration, 'getPropertyValue'>): PreviewColours {
  const read = (name: keyof PreviewColours) => style.getPropertyValue(`--${name}`).trim() || PREVIEW_FALLBACK[name];
  return { editor: read('editor'), bar: read('bar'), ink: read('ink'), accent: read('accent') };
}

export function previewLabel(normal: FontOption, small: FontOption): string {
  return `Preview: numbers in ${normal.family} ${normal.size}, effects in ${small.family} ${small.size}`;
}

const FRETS = ['12', '14', '12', '10', '7'];
const LETTERS = ['h', 'p', 'b', '~', 'PM'];

/** Draws the preview at the given CSS width, scaled to the device pixel ratio. */
export function drawFontPreview(ctx: DrawContext, input: { width: number; dpr: number; normal: FontOption; small: FontOption; colours: PreviewColours }): void {
  const { width, dpr, normal, small, colours } = input;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.globalAlpha = 1;
  ctx.fillStyle = colours.editor;
  ctx.fillRect(0, 0, width, PREVIEW_HEIGHT);

  ctx.strokeStyle = colours.bar;
  ctx.lineWidth = 1;
  for (const y of [28, 42, 56]) {
    ctx.beginPath();
    ctx.moveTo(8, y + 0.5);
    ctx.lineTo(width - 8, y + 0.5);
    ctx.stroke();
  }

  ctx.fillStyle = colours.ink;
  ctx.font = fontString(normal.family, normal.size - 1);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillText('Verse', 14, 12);

  ctx.font = fontString(normal.family, normal.size);
  ctx.textAlign = 'center';
  FRETS.forEach((fret, k) => {
    const x = 24 + 46 * k;
    const y = 28 + 14 * (k % 3);
    const w = ctx.measureText(fret).width + 4;
    ctx.fillStyle = colours.editor;
    ctx.fillRect(x - w / 2, y - normal.size / 2 - 1, w, normal.size + 2);
    ctx.fillStyle = colours.ink;
    ctx.fillText(fret, x, y);
  });

  ctx.font = fontString(small.family, small.size);
  ctx.fillStyle = colours.accent;
  LETTERS.forEach((letter, k) => ctx.fillText(letter, 20 + 46 * k, 78));
}
