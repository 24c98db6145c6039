'use strict';
// The factory bank and the plug-in's factory programs written from it.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const Core = require('../qz_core.js');
const M = require('../panel_model.js');
const Factory = require('../factory.js');
const programs = require('../tools/make_factory_programs.js');

const NAMES = ['Walnut Bass', 'Copper Lead', 'Brass Section', 'Velvet Pad', 'Glass Pluck',
  'Acid Line', 'Sync Sweeper', 'Wobble Engine', 'Step Arpeggio', 'Parlour Keys', 'Iron Bell',
  'Thunder Kick', 'Rubber Funk', 'Silk Strings', 'Night Wind', 'Hollow Stab'];

const bank = Factory.build(Core, M);
const byName = Object.fromEntries(bank.map((p) => [p.name, p]));

test('sixteen sounds in bank order, each a patch that fits the image', () => {
  assert.deepEqual(bank.map((p) => p.name), NAMES);
  for (const p of bank) {
    assert.ok(p.name.length <= 23);
    const img = Core.qzpWrite(p);
    const back = Core.qzpRead(img);
    assert.equal(back.name, p.name);
    assert.deepEqual(back, p);
    assert.equal(img[8 + 25], 8, p.name + ' asks for 8 voices, which the engine plays with all 16');
  }
});

test('"Walnut Bass" has the values of its recipe', () => {
  const p = byName['Walnut Bass'];
  assert.equal(p.voice_mode, 1);
  assert.equal(p.glide, 5898);
  assert.deepEqual([p.filt[0].type, p.filt[0].cutoff, p.filt[0].res, p.filt[0].keytrack],
    [6, 12896, 9175, 9830]);
  assert.deepEqual([p.osc[1].semis, p.osc[1].fine, p.osc[1].position], [-24, 6, 18724]);
  assert.deepEqual(p.mod[0], { src: M.SRC.ENV1, dst: M.DST.F1_CUTOFF, amount: 10485 });
  assert.deepEqual(p.mod[1], { src: M.SRC.MODWHEEL, dst: M.DST.F1_CUTOFF, amount: 11468 });
  assert.deepEqual(p.osc.map((o) => o.drift), [24, 24, 24]);
});

test('levels, reverbs and limits of the recipes', () => {
  const levelled = ['Brass Section', 'Velvet Pad', 'Glass Pluck', 'Acid Line', 'Step Arpeggio',
    'Parlour Keys', 'Iron Bell', 'Silk Strings', 'Night Wind', 'Hollow Stab'];
  assert.deepEqual(levelled.map((n) => byName[n].master),
    [3441, 3113, 7782, 4915, 4096, 3277, 6144, 3686, 4506, 4096]);
  for (const p of bank) if (!levelled.includes(p.name)) assert.equal(p.master, 8192, p.name);
  assert.equal(byName['Copper Lead'].fx.rev_amount, 9502);
  assert.equal(byName['Velvet Pad'].fx.rev_amount, 19398);
  const stab = byName['Hollow Stab'];
  assert.equal(stab.osc[1].semis - stab.osc[0].semis, 7);
  assert.equal(stab.osc[1].fine, 0);
  for (const name of ['Wobble Engine', 'Parlour Keys', 'Thunder Kick', 'Night Wind']) {
    const p = byName[name];
    assert.equal(M.findSlot(p, M.SRC.ENV1, M.DST.F1_CUTOFF), -1, name);
    assert.notEqual(p.mod[0].src, 0, name + ' starts its routes at slot 0');
  }
  const brass = byName['Brass Section'];
  assert.deepEqual(brass.osc.map((o) => [o.semis, o.fine]), [[0, 0], [0, 10], [0, -12]]);
  assert.equal(brass.fx.ens_mode, 1);
  assert.equal(byName['Thunder Kick'].osc[0].flags, M.OSC_ON | M.OSC_RESET);
  assert.equal(byName['Thunder Kick'].osc[0].drift, 0);
  assert.equal(byName['Night Wind'].osc[0].flags & M.OSC_ON, 0);
  assert.equal(byName['Sync Sweeper'].osc[0].table, 2);
});

test('the sequenced sounds', () => {
  const wobble = byName['Wobble Engine'].lfo[0];
  assert.equal(wobble.wave, M.W.PERFORMER);
  assert.equal(wobble.flags, M.LFO_SYNC | M.LFO_KEYSYNC);
  assert.equal(wobble.sync_div, 5);
  assert.deepEqual(wobble.step_shape, [11, 11, 10, 3, 11, 9, 11, 26, 11, 11, 10, 3, 2, 2, 12, 27]);
  assert.deepEqual(M.findSlot(byName['Wobble Engine'], M.SRC.MODWHEEL, M.DST.LFO1_RATE), 1);
  const arp = byName['Step Arpeggio'];
  assert.deepEqual(arp.lfo[1].step_level,
    [0, 35, 60, 75, 0, 35, 60, 95, 0, 35, 60, 75, 120, 95, 75, 60]);
  assert.equal(arp.lfo[1].wave, M.W.STEPPER);
  assert.equal(arp.mod[M.findSlot(arp, M.SRC.LFO2, M.DST.PITCH)].amount, 13004);
  assert.equal(arp.lfo[2].flags, M.LFO_SYNC | M.LFO_KEYSYNC | M.LFO_UNIPOLAR);
  assert.deepEqual(arp.lfo[2].step_shape, new Array(16).fill(12));
});

test('each call builds a fresh bank', () => {
  const a = Factory.build(Core, M);
  a[0].osc[0].amp = 1;
  a[0].mod[0].amount = 1;
  const b = Factory.build(Core, M);
  assert.deepEqual(b[0], bank[0]);
});

test('the committed factory programs are the bank written as images', () => {
  const rows = programs.parse(fs.readFileSync(programs.TARGET, 'utf8'));
  assert.equal(rows.length, 16);
  rows.forEach((row, i) => {
    assert.equal(row.name, NAMES[i]);
    assert.deepEqual(row.image, Core.qzpWrite(bank[i]), row.name);
    assert.equal(Core.qzpCheck(row.image), null);
    assert.equal(Core.qzpRead(row.image).name, row.name);
  });
  assert.equal(fs.readFileSync(programs.TARGET, 'utf8'), programs.render());
});
