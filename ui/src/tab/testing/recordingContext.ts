// A 2D context that records what is drawn, with the state each call was made in, for the
// drawing's tests and benchmark. Text widths are 0.6 of the font size per character.

import { DEFAULT_TAB_OPTIONS, type DrawInput, type Palette } from '../draw';
import { headerGeometry, layoutRows } from '../geometry';
import type { Song } from '../../document/types';

export interface DrawCall {
  op: string;
  args: number[];
  text?: string;
  fillStyle: string;
  strokeStyle: string;
  lineWidth: number;
  font: string;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  globalAlpha: number;
  /** The clip rectangles in force (outermost first). */
  clips: Array<[number, number, number, number]>;
}

interface State {
  fillStyle: string;
  strokeStyle: string;
  lineWidth: number;
  lineCap: CanvasLineCap;
  font: string;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  globalAlpha: number;
  clips: Array<[number, number, number, number]>;
}

/** The size in px a canvas font string names. */
export function fontSize(font: string): number {
  const m = /(\d+(?:\.\d+)?)px/.exec(font);
  return m ? Number(m[1]) : 10;
}

export class RecordingContext {
  readonly calls: DrawCall[] = [];
  /** Leave false to count calls only (the benchmark). */
  record = true;
  count = 0;
  private state: State = { fillStyle: '#000', strokeStyle: '#000', lineWidth: 1, lineCap: 'butt', font: '10px sans-serif', textAlign: 'start', textBaseline: 'alphabetic', globalAlpha: 1, clips: [] };
  private stack: State[] = [];
  private path: Array<[number, number, number, number]> = [];

  get fillStyle() {
    return this.state.fillStyle;
  }
  set fillStyle(v: string) {
    this.state.fillStyle = v;
  }
  get strokeStyle() {
    return this.state.strokeStyle;
  }
  set strokeStyle(v: string) {
    this.state.strokeStyle = v;
  }
  get lineWidth() {
    return this.state.lineWidth;
  }
  set lineWidth(v: number) {
    this.state.lineWidth = v;
  }
  get lineCap() {
    return this.state.lineCap;
  }
  set lineCap(v: CanvasLineCap) {
    this.state.lineCap = v;
  }
  get font() {
    return this.state.font;
  }
  set font(v: string) {
    this.state.font = v;
  }
  get textAlign() {
    return this.state.textAlign;
  }
  set textAlign(v: CanvasTextAlign) {
    this.state.textAlign = v;
  }
  get textBaseline() {
    return this.state.textBaseline;
  }
  set textBaseline(v: CanvasTextBaseline) {
    this.state.textBaseline = v;
  }
  get globalAlpha() {
    return this.state.globalAlpha;
  }
  set globalAlpha(v: number) {
    this.state.globalAlpha = v;
  }

  private add(op: string, args: number[], text?: string): void {
    this.count++;
    if (!this.record) return;
    const s = this.state;
    this.calls.push({
      op,
      args,
      ...(text !== undefined ? { text } : {}),
      fillStyle: s.fillStyle,
      strokeStyle: s.strokeStyle,
      lineWidth: s.lineWidth,
      font: s.font,
      textAlign: s.textAlign,
      textBaseline: s.textBaseline,
      globalAlpha: s.globalAlpha,
      clips: [...s.clips],
    });
  }

  setTransform(...args: unknown[]): void {
    this.add('setTransform', args.filter((a): a is number => typeof a === 'number'));
  }
  fillRect(x: number, y: number, w: number, h: number): void {
    this.add('fillRect', [x, y, w, h]);
  }
  strokeRect(x: number, y: number, w: number, h: number): void {
    this.add('strokeRect', [x, y, w, h]);
  }
  getImageData(x: number, y: number, w: number, h: number): ImageData {
    this.add('getImageData', [x, y, w, h]);
    return { width: w, height: h } as ImageData;
  }
  putImageData(_data: ImageData, x: number, y: number): void {
    this.add('putImageData', [x, y]);
  }
  beginPath(): void {
    this.path = [];
  }
  moveTo(x: number, y: number): void {
    this.path.push([x, y, x, y]);
  }
  lineTo(x: number, y: number): void {
    const last = this.path[this.path.length - 1];
    this.path.push([last ? last[2] : x, last ? last[3] : y, x, y]);
  }
  closePath(): void {}
  rect(x: number, y: number, w: number, h: number): void {
    this.path.push([x, y, x + w, y + h]);
  }
  arc(x: number, y: number, r: number): void {
    this.add('arc', [x, y, r]);
  }
  stroke(): void {
    for (const seg of this.path) if (seg[0] !== seg[2] || seg[1] !== seg[3]) this.add('line', [...seg]);
  }
  fill(): void {
    this.add('fill', []);
  }
  clip(): void {
    const r = this.path[this.path.length - 1];
    if (r) this.state.clips.push([r[0], r[1], r[2] - r[0], r[3] - r[1]]);
  }
  save(): void {
    this.stack.push({ ...this.state, clips: [...this.state.clips] });
  }
  restore(): void {
    const s = this.stack.pop();
    if (s) this.state = s;
  }
  fillText(text: string, x: number, y: number): void {
    this.add('fillText', [x, y], text);
  }
  measureText(text: string): TextMetrics {
    return { width: [...text].length * fontSize(this.state.font) * 0.6 } as TextMetrics;
  }

  /** The calls of one operation. */
  of(op: string): DrawCall[] {
    return this.calls.filter((c) => c.op === op);
  }

  /** The texts drawn that equal a text. */
  texts(text: string): DrawCall[] {
    return this.calls.filter((c) => c.op === 'fillText' && c.text === text);
  }
}


/** A palette whose every colour names its variable, so the tests can tell them apart. */
export const TEST_PALETTE: Palette = {
  editor: 'editor',
  panel: 'panel',
  ink: 'ink',
  muted: 'muted',
  accent: 'accent',
  selectedTrack: 'selected-track',
  selection: 'selection',
  string: 'string',
  bar: 'bar',
  border: 'border',
  playhead: 'playhead',
};

/** What the editor would draw of a song in an 800 × 600 canvas, with any field changed. */
export function drawInput(song: Song, fields: Partial<DrawInput> = {}): DrawInput {
  const width = fields.width ?? 800;
  return {
    song,
    rows: layoutRows(song).rows,
    geometry: headerGeometry(width, 'left'),
    cursor: { track: 0, s: 0, g: 0 },
    selection: null,
    zoom: 1,
    scrollLeft: 0,
    scrollTop: 0,
    width,
    height: 600,
    dpr: 1,
    playhead: null,
    highlight: true,
    options: DEFAULT_TAB_OPTIONS,
    loop: null,
    loopPreview: false,
    sections: [],
    passages: [],
    others: [],
    chords: [],
    lyrics: [],
    main: true,
    palette: TEST_PALETTE,
    tabFont: '',
    ...fields,
  };
}
