'use strict';
/*
 * Synthetic version-24 synth states for the Massive rules: the float block by name, menu bytes
 * at the profile's offsets, the modulator slot area and modulation assignment records.
 */

const PROFILES = require('../../qz_profiles.js');
const B = require('./nis_builder.js');

const { concat, u8, u32 } = B;

const V24 = PROFILES[2].profile;
const N = Object.fromEntries(V24.float_names.map((x) => [x.massive, x.index]));

// Floats of a version-24 state: 0.5 everywhere unless given by name.
function v24Floats(named) {
  const floats = new Array(137).fill(0.5);
  for (const [name, v] of Object.entries(named || {})) floats[N[name]] = v;
  return floats;
}

// Offsets of the enum params by name.
const E = Object.fromEntries(Object.entries(V24.enum_params).map(([k, v]) => [k, v.offset]));

// The modulator slot area: the glide knob record at 6000, the four slots after it, the rate knob
// records of slots 5..8 at 7000, 7100, 7200 and 7300 with their sync bytes.
function slotBlocks(slots, rates, extra) {
  const glide = B.knobRecord(126, [[0, -1, 0]]);
  const area = concat([glide, new Uint8Array(17).fill(0xee)].concat(slots).concat([u32(3)]));
  const blocks = [[6000, area]];
  rates.forEach(([posSync, num, den], i) => {
    blocks.push([7000 + 100 * i, concat([B.knobRecord(58 + i, [[0, -1, 0]]), u8(0xee), u8(posSync),
      u8(0xee), u32(num), u32(den)])]);
  });
  return blocks.concat(extra || []);
}

const SLOT_FLOATS = {
  mod5_rate: 0.5, mod6_rate: 0.5, mod7_rate: 0.5, mod8_rate: 0.5,
  mod5_amp: 0.5, mod6_amp: 1, mod7_amp: 0.5, mod8_amp: 0.5,
  mod5_crossf_glide: 0.75, mod6_crossf_glide: 1, mod7_crossf_glide: 0.5, mod8_crossf_glide: 0.5,
  mod5_ind_lev: 0.5, mod6_ind_lev: 0.5, mod7_ind_lev: 0.5, mod8_ind_lev: 0.5,
  mod5_sync: 0, mod6_sync: 1, mod7_sync: 0, mod8_sync: 0,
  mod5_restart: 1, mod6_restart: 0, mod7_restart: 0, mod8_restart: 1,
};

function standardSlots() {
  const performer = B.performerSlot([
    { level1: 0.5, curve1: 3 },
    { level1: 0.8, curve1: 5, level2: 0.2, curve2: 2, own: true },
    { level1: 1, curve1: 0 },
    { level1: 1, curve1: 0 },
    { level1: -1, curve1: 20 },
  ], [[0, 1, 0], [0, 1, 0], [1, 1, 0], [0, 0, 0], [0, 1, 0]]);
  const stepper = B.stepperSlot([1, 0.5, -0.5, 0.25], [0, 1, 0, 0, 1]);
  return [B.lfoSlot({ phase1: 0.1, phase2: 0.2, curve1: 1, curve2: 13 }), performer, stepper,
    B.lfoSlot({ phase1: -0.3, phase2: -0.3, curve1: 30, curve2: 30 })];
}

function fullV24State() {
  const assignments = [
    [8000, concat([B.knobRecord(N.filter1_cut_prm_1, [[0.5, 4, 0], [-0.25, 22, 256], [0.3, 9, 0]]),
      u32(0)])],
    [8100, concat([B.knobRecord(N.master_fx1_dry_wet, [[1, 13, 0]]), u32(2)])],
    [8200, concat([B.knobRecord(N.osc1_pitch, [[0.75, 0, 0], [0.1, -1, 0]]), u32(0)])],
  ];
  const bytes = {
    [E.osc1_wavetable]: 44, [E.osc2_wavetable]: 0, [E.osc3_wavetable]: 254,
    [E.osc1_mode]: 5, [E.osc2_mode]: 2,
    [E.osc1_on_off]: 0, [E.osc2_on_off]: 1, [E.osc3_on_off]: 0,
    [E.mod_osc_on_off]: 0, [E.mod_osc_rm_osc]: 0, [E.mod_osc_phase_osc]: 255,
    [E.mod_osc_position_osc]: 2, [E.mod_osc_filter_fm_osc]: 1,
    [E.noise_on_off]: 1,
    [E.filter1_type]: 12, [E.filter1_on_off]: 0, [E.filter2_type]: 2, [E.filter2_on_off]: 0,
    [E.voicemode]: 2,
    [E.master_fx1_type]: 11, [E.master_fx1_on_off]: 0, [E.master_fx1_sd_ln]: 3,
    [E.master_fx1_sd_ld]: 5,
    [E.master_fx2_type]: 2, [E.master_fx2_on_off]: 0,
    [E.insert1_type]: 8, [E.insert1_on_off]: 0, [E.insert2_type]: 3, [E.insert2_on_off]: 0,
    [E.max_voices]: 6,
  };
  const floats = v24Floats(Object.assign({}, SLOT_FLOATS, { master_fx1_dry_wet: 0.4,
    master_fx2_dry_wet: 0.6, insert1_dw_prm_1: 0.7, mod_osc_fltr_fm: 0.3, osc1_position: 0.25 }));
  return B.v24State({ floats, bytes, blocks: slotBlocks(standardSlots(),
    [[0, 1, 2], [1, 3, 2], [0, 1, 2], [0, 1, 2]], assignments) });
}

module.exports = { V24, N, E, v24Floats, slotBlocks, SLOT_FLOATS, standardSlots, fullV24State };
