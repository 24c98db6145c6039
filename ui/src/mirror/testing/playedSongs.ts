// How real files play, as a table: for each file of ../shared/fixtures, its bars, repeats and
// tempi (from its MusicXML form) and the times at which its bars are heard with the repeats
// played out (from its MIDI form, read with midicsv), both written by tools/songfile. The
// contract test regenerates both and, once the import command exists, checks the song view
// the program gives against the bars and tempi. printPlayedRows.ts writes the rows anew.

import type { PlayedSong } from './playedOracle';
import { bar } from '../../tab/testing/songs';

export interface PlayedFixture {
  /** Below ../shared/fixtures/. */
  file: string;
  /** The import's refusal, for a file that does not import. */
  refused?: string;
  length?: number;
  tempoMap?: Array<[number, number]>;
  /** Bar lines, the closing one last. */
  bars?: number[];
  openRepeats?: number[];
  /** [line, count] of each line closing a repeat. */
  closeRepeats?: Array<[number, number]>;
  /** The seconds at which bars start as heard, in order. */
  times?: number[];
  end?: number;
}

export const PLAYED_FIXTURES: readonly PlayedFixture[] = [
  { file: "guitarpro5/Repeat.gp5", refused: "This Guitar Pro file has no notes." },
  {
    file: "guitarpro5/Measure Header.gp5",
    length: 48,
    tempoMap: [[0,120]],
    bars: [0,16,28,48],
    openRepeats: [],
    closeRepeats: [[16,1],[28,1]],
    times: [0,2,4,5.5,7.5,9.5,11],
    end: 13.5,
  },
  {
    file: "guitarpro5/Demo v5.gp5",
    length: 784,
    tempoMap: [[0,165]],
    bars: [0,16,32,48,64,80,96,112,128,144,160,176,192,208,224,240,256,272,288,304,320,336,352,368,384,400,416,432,448,464,480,496,512,528,544,560,576,592,608,624,640,656,672,688,704,720,736,752,768,784],
    openRepeats: [0],
    closeRepeats: [[64,1]],
    times: [0,1.454544,2.909088,4.363632,5.818176,7.27272,8.727264,10.181808,11.636352,13.090896,14.54544,15.999984,17.454528,18.909072,20.363616,21.81816,23.272704,24.727248,26.181792,27.636336,29.09088,30.545424,31.999968,33.454512,34.909056,36.3636,37.818144,39.272688,40.727232,42.181776,43.63632,45.090864,46.545408,47.999952,49.454496,50.90904,52.363584,53.818128,55.272672,56.727216,58.18176,59.636304,61.090848,62.545392,63.999936,65.45448,66.909024,68.363568,69.818112,71.272656,72.7272,74.181744,75.636288],
    end: 77.090832,
  },
  {
    file: "guitarpro7/repeat-close-multi.gp",
    length: 48,
    tempoMap: [[0,120]],
    bars: [0,16,32,48],
    openRepeats: [0],
    closeRepeats: [[32,3]],
    times: [0,2,4,6,8,10,12,14,16],
    end: 18,
  },
  {
    file: "guitarpro7/repeat-close-alternate-endings.gp",
    length: 32,
    tempoMap: [[0,120]],
    bars: [0,4,8,12,16,20,24,28,32],
    openRepeats: [0],
    closeRepeats: [[16,3]],
    times: [0,0.5,1,1.5,2,2.5,3,3.5,4,4.5,5,5.5,6,6.5,7,7.5,8,8.5,9,9.5],
    end: 10,
  },
  {
    file: "guitarpro7/serenade.gp",
    length: 944,
    tempoMap: [[0,94],[916,88]],
    bars: [0,12,24,36,48,60,72,84,96,108,120,132,144,156,168,180,192,198,210,222,234,246,258,270,282,294,306,318,330,342,354,366,378,390,402,414,426,438,450,462,474,486,498,510,522,534,546,558,570,582,594,606,618,630,642,654,666,678,690,702,714,726,738,750,762,774,786,798,810,822,834,846,858,870,882,894,906,918,944],
    openRepeats: [],
    closeRepeats: [],
    times: [0,1.914894,3.829788,5.744682,7.659576,9.57447,11.489364,13.404258,15.319152,17.234046,19.14894,21.063834,22.978728,24.893622,26.808516,28.72341,30.638304,31.595751,33.510645,35.425539,37.340433,39.255327,41.170221,43.085115,45.000009,46.914903,48.829797,50.744691,52.659585,54.574479,56.489373,58.404267,60.319161,62.234055,64.148949,66.063843,67.978737,69.893631,71.808525,73.723419,75.638313,77.553207,79.468101,81.382995,83.297889,85.212783,87.127677,89.042571,90.957465,92.872359,94.787253,96.702147,98.617041,100.531935,102.446829,104.361723,106.276617,108.191511,110.106405,112.021299,113.936193,115.851087,117.765981,119.680875,121.595769,123.510663,125.425557,127.340451,129.255345,131.170239,133.085133,135.000027,136.914921,138.829815,140.744709,142.659603,144.574497,146.511151],
    end: 150.942968,
  },
];

/** The song a table row describes. */
export function playedSong(row: PlayedFixture): PlayedSong {
  const close = new Map(row.closeRepeats ?? []);
  const open = new Set(row.openRepeats ?? []);
  return {
    length: row.length ?? 0,
    tempo: row.tempoMap?.[0]?.[1] ?? 120,
    tempoMap: row.tempoMap ?? [],
    bars: (row.bars ?? []).map((space) => bar({ space, openRepeat: open.has(space), closeRepeat: close.get(space) ?? null })),
  };
}
