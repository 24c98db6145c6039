// Ask per question: one ranking of a question over the 112 answers (the documents already built)
// and the one-time build of the answer documents with the Help text index. Goals: a ranking under
// 2 % of a 60 Hz frame (0.33 ms); the build under one frame (16.7 ms).
// Run by hand: npx vitest bench --run bench/help.bench.ts

import { bench, describe } from 'vitest';
import { buildAnswerIndex, buildHelpText, rank } from '../src/help/rank';

const questions = [
  'How do I record my guitar?',
  'Guitar Pro file',
  'how do I loop a part',
  'make it slower so I can practise the solo',
  'export the song as an mp3 for my bandmate',
  'I hear my guitar twice when recording through my interface',
  'change the drum kit and write a fill',
  'how do I do it',
];

describe('Ask', () => {
  rank('warm up');
  let i = 0;
  bench('rank one question over the 112 answers', () => {
    rank(questions[i++ % questions.length]!);
  });
  bench('build the answer documents and the Help text index', () => {
    buildAnswerIndex();
    buildHelpText();
  });
});
