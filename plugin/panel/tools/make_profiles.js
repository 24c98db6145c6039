#!/usr/bin/env node
/*
 * Writes qz_profiles.js, the Massive mapping profiles the CINDERA page loads unchanged, from the
 * compact tables below. `--check` compares the committed file with what would be written and
 * fails on any difference.
 */
'use strict';

const fs = require('fs');
const path = require('path');

const TARGET = path.join(__dirname, '..', 'qz_profiles.js');

const linear = () => ({ kind: 'linear' });
const inverted = () => ({ kind: 'linear', from: [0, 1], to: [1, 0] });
const semitones = () => ({ kind: 'linear', from: [0, 1], to: [-64, 64], round: true });
const power2 = () => ({ kind: 'power', exp: 2 });

const CURVE_A = { kind: 'massive_cutoff', points: [[0.2, 150.732421875], [0.3, 274.54833984375],
  [0.4, 538.330078125], [0.5, 1076.66015625], [0.6, 2207.1533203125], [0.7, 4683.4716796875],
  [0.8, 9603.80859375], [0.9, 17129.6630859375]] };
const CURVE_B = { kind: 'table', points: [[0.0, 0.0], [0.2, 0.8134], [0.4, 0.9306],
  [0.6, 0.9722], [0.8, 0.983], [0.9, 0.985], [1.0, 0.985]] };
const CURVE_C = { kind: 'massive_lfo_rate', points: [[0.3, 0.19451379776000977],
  [0.4, 0.4442274570465088], [0.5, 1.0225117206573486], [0.6, 2.347308397293091],
  [0.7, 5.393815040588379], [0.8, 12.391054630279541], [0.9, 28.469985723495483],
  [1.0, 41.46035313606262]] };
const CURVE_D = { kind: 'massive_time', curve: 'ramp90', points: [[0.1, 0.0029024943310657597],
  [0.2, 0.014512471655328799], [0.3, 0.06965986394557823], [0.4, 0.21768707482993196],
  [0.5, 0.5369614512471655], [0.6, 1.1029478458049886], [0.7, 2.040453514739229],
  [0.8, 3.4975056689342403], [0.9, 5.59891156462585], [1.0, 8.466575963718821]] };
const CURVE_E = { kind: 'massive_time', curve: 'exp60', points: [[0.2, 0.0783673469387755],
  [0.3, 0.16253968253968254], [0.4, 0.3889342403628118], [0.5, 0.8794557823129252],
  [0.6, 1.9824036281179138], [0.7, 4.4727437641723355], [0.8, 10.062947845804988],
  [0.9, 22.990657596371882]] };
const CURVE_F = { kind: 'massive_time', curve: 'exp60', points: [[0.2, 0.052244897959183675],
  [0.3, 0.12480725623582767], [0.4, 0.29024943310657597], [0.5, 0.6704761904761904],
  [0.6, 1.512199546485261], [0.7, 3.4017233560090703], [0.8, 7.682902494331066],
  [0.9, 17.293061224489797]] };

const copy = (x) => JSON.parse(JSON.stringify(x));

// ---- The synthetic fixture profile -----------------------------------------------------------

function fixtureProfile() {
  const wavetables = { kind: 'enum', values: ['BASIC', 'PWM', 'SYNC', 'FORMANT', 'ORGAN', 'SQUASH'] };
  const pitch = { kind: 'linear', from: [0, 1], to: [-24, 24], round: true };
  const rows = [
    [0, 'OSC1 wavetable', 'oscillators.0.wavetable', wavetables],
    [1, 'OSC1 wt-position', 'oscillators.0.position'],
    [2, 'OSC1 amp', 'oscillators.0.amp'],
    [3, 'OSC1 pitch', 'oscillators.0.semis', pitch],
    [4, 'OSC2 on', 'oscillators.1.enabled', { kind: 'bool' }],
    [5, 'OSC2 wavetable', 'oscillators.1.wavetable', wavetables],
    [6, 'OSC2 wt-position', 'oscillators.1.position'],
    [7, 'OSC2 pitch', 'oscillators.1.semis', pitch],
    [8, 'OSC2 amp', 'oscillators.1.amp'],
    [9, 'Filter 1 type', 'filters.0.type',
      { kind: 'enum', values: ['OFF', 'LP2', 'LP4', 'BP', 'HP', 'NOTCH'] }],
    [10, 'Filter 1 cutoff', 'filters.0.cutoff'],
    [11, 'Filter 1 resonance', 'filters.0.resonance'],
    [12, 'ENV4 attack', 'envelopes.3.attack'],
    [13, 'ENV4 decay', 'envelopes.3.decay'],
    [14, 'ENV4 sustain', 'envelopes.3.sustain'],
    [15, 'ENV4 release', 'envelopes.3.release'],
    [16, 'ENV1 attack', 'envelopes.0.attack'],
    [17, 'ENV1 decay', 'envelopes.0.decay'],
    [18, 'ENV1 sustain', 'envelopes.0.sustain'],
    [19, 'Reverb dry/wet', 'effects.reverb.amount'],
    [20, 'Echo feedback', 'effects.bbd.feedback'],
  ];
  return {
    profile: 'fixture-state-v9001',
    state_version: 9001,
    description: 'A synthetic state layout that no Massive file has; it drives the whole ' +
      'conversion pipeline in tests.',
    float_names: [],
    float_params: rows.map(([index, massive, ir, transform]) => ({
      index, massive, ir, transform: transform ? copy(transform) : linear(), status: 'fixture',
    })),
    enum_params: {},
    modulation: [
      { slot: { source: 'ENV1', destination: 'F1_CUTOFF', amount: 0.35 }, status: 'fixture' },
      { slot: { source: 'LFO1', destination: 'OSC1_POS', amount: 0.15 }, status: 'fixture' },
      { slot: { source: 'VEL', destination: 'F1_CUTOFF', amount: 0.1 }, status: 'fixture' },
    ],
    notes: ['synthetic fixture: demonstrates the pipeline, not Massive fidelity'],
  };
}

// ---- State version 23 ------------------------------------------------------------------------

function v23Profile() {
  return {
    profile: 'massive-state-v23',
    state_version: 23,
    description: 'Massive state version 23: the layout is not mapped yet.',
    float_names: [],
    float_params: [],
    enum_params: {},
    modulation: [],
    notes: ['Massive parameter mapping not yet established: needs Massive and the differential ' +
      'workflow'],
  };
}

// ---- State version 24 ------------------------------------------------------------------------

const V24_NAMES = ['macro_1', 'macro_2', 'macro_3', 'macro_4', 'macro_5', 'macro_6', 'macro_7',
  'macro_8', 'osc1_pitch', 'osc1_position', 'osc1_param2', 'osc1_amp', 'osc1_flt_routing',
  'osc2_pitch', 'osc2_position', 'osc2_param2', 'osc2_amp', 'osc2_flt_routing', 'osc3_pitch',
  'osc3_position', 'osc3_param2', 'osc3_amp', 'osc3_flt_routing', 'noise_color', 'noise_amp',
  'noise_fltr_routing', 'feedback_amp', 'feedback_flt_routing', 'mod_osc_pitch', 'mod_osc_rngmod',
  'mod_osc_phase', 'mod_osc_position', 'mod_osc_fltr_fm', 'filter1_cut_prm_1', 'filter1_bw_prm_2',
  'filter1_res_prm_3', 'filter2_cut_prm_1', 'filter2_bw_prm_2', 'filter2_res_prm_3',
  'seriell_parallel', 'insert1_dw_prm_1', 'insert1_prm_2', 'insert2_dw_prm_1', 'insert2_prm_2',
  'master_fx1_dry_wet', 'master_fx1_prm_2', 'master_fx1_prm_3', 'master_fx1_prm_4',
  'master_fx2_dry_wet', 'master_fx2_prm_2', 'master_fx2_prm_3', 'master_fx2_prm_4',
  'filter1_out_gain', 'filter2_out_gain', 'filter_1_2_crossfade', 'bypass_gain', 'pan_fltr_path',
  'master_volume', 'mod5_rate', 'mod6_rate', 'mod7_rate', 'mod8_rate', 'mod5_amp', 'mod6_amp',
  'mod7_amp', 'mod8_amp', 'mod5_crossf_glide', 'mod6_crossf_glide', 'mod7_crossf_glide',
  'mod8_crossf_glide', 'mod5_ind_lev', 'mod6_ind_lev', 'mod7_ind_lev', 'mod8_ind_lev', 'mod5_sync',
  'mod6_sync', 'mod7_sync', 'mod8_sync', 'mod5_restart', 'mod6_restart', 'mod7_restart',
  'mod8_restart', 'envelope1_velocity', 'envelope2_velocity', 'envelope3_velocity',
  'envelope4_velocity', 'envelope1_keytracking', 'envelope2_keytracking', 'envelope3_keytracking',
  'envelope4_keytracking', 'envelope1_delay', 'envelope2_delay', 'envelope3_delay',
  'envelope4_delay', 'envelope1_att_tme', 'envelope2_att_tme', 'envelope3_att_tme',
  'envelope4_att_tme', 'envelope1_att_lev', 'envelope2_att_lev', 'envelope3_att_lev',
  'envelope4_att_lev', 'envelope1_dec_tme', 'envelope2_dec_tme', 'envelope3_dec_tme',
  'envelope4_dec_tme', 'envelope1_dec_lev', 'envelope2_dec_lev', 'envelope3_dec_lev',
  'envelope4_dec_lev', 'envelope1_sust_tme', 'envelope2_sust_tme', 'envelope3_sust_tme',
  'envelope4_sust_tme', 'envelope1_sust_lev', 'envelope2_sust_lev', 'envelope3_sust_lev',
  'envelope4_sust_lev', 'envelope1_loop_morph', 'envelope2_loop_morph', 'envelope3_loop_morph',
  'envelope4_loop_morph', 'envelope1_rel_tme', 'envelope2_rel_tme', 'envelope3_rel_tme',
  'envelope4_rel_tme', 'glide_time', 'vibrato_rate', 'vibrato_depth', 'uni_pitch_crossfade',
  'uni_wt_pos_crossfade', 'uni_pan_crossfade', 'eq_loshelf_boost', 'eq_peak_boost',
  'eq_peak_freq', 'eq_hishelf_boost', 'env_hold_reset'];

const TIME_NOT_MEASURED = "Massive's time scale not yet measured; normalised value copied";
const LEVEL_LAW = 'level law knob^2, measured on ENV 4';
const ASSUMED = 'time curve measured on ENV 4, assumed for this envelope';
const MEASURED = 'time curve measured on ENV 4';
const SHAPE = '; curve shape differs';

function v24FloatParams() {
  const rows = []; // [index, ir path, transform, approximation note or null]
  const group = (indices, pathOf, transform, noteOf) => indices.forEach((index, n) => {
    rows.push([index, pathOf(n), copy(transform), typeof noteOf === 'function' ?
      noteOf(index, n) : noteOf]);
  });
  const envTimeNote = (last, shape) => (index) =>
    (index === last ? MEASURED : ASSUMED) + (shape ? SHAPE : '');
  group([0, 1, 2, 3, 4, 5, 6, 7], (n) => 'macros.' + n + '.value', linear(), null);
  group([8, 13, 18], (n) => 'oscillators.' + n + '.semis', semitones(),
    'fine pitch below a semitone dropped');
  group([9, 14, 19], (n) => 'oscillators.' + n + '.position', linear(),
    'different engine/wavetables; normalised value copied');
  group([10, 15, 20], (n) => 'oscillators.' + n + '.warp', linear(),
    'Massive intensity mapped to QZE phase warp');
  group([11, 16, 21], (n) => 'oscillators.' + n + '.amp', linear(), null);
  group([12, 17, 22], (n) => 'oscillators.' + n + '.route', inverted(), null);
  group([23], () => 'noise.color', linear(), 'noise colours differ');
  group([24], () => 'noise.amp', linear(), null);
  group([25], () => 'noise.route', inverted(), null);
  group([28], () => 'mod_osc.semis', semitones(), 'QZE mod osc range +-48 semitones');
  group([29], () => 'mod_osc.rm', linear(), null);
  group([30], () => 'mod_osc.pm', linear(), 'phase-mod depth scale not measured');
  group([31], () => 'mod_osc.pos', linear(), 'position-mod depth scale not measured');
  group([32], () => 'mod_osc.ffm', linear(), 'filter FM stored, not rendered by QZE yet');
  group([33, 36], (n) => 'filters.' + n + '.cutoff', CURVE_A,
    'cutoff curve measured on filter 1 Lowpass 2 (-6 dB point); other types and filter 2 ' +
    'assumed alike');
  group([35, 38], (n) => 'filters.' + n + '.resonance', CURVE_B,
    'resonance peak matched on Lowpass 2 at 1 kHz (peaks above +20 dB under-measured); ' +
    'ladder/acid differ');
  group([39], () => 'routing.serpar', linear(), null);
  group([54], () => 'routing.f1_mix', linear(), null);
  group([54], () => 'routing.f2_mix', inverted(), null);
  group([57], () => 'voice.master', { kind: 'massive_master', k: 5.236366016437972 },
    'square law measured; matched at 0.5');
  group([58, 59, 60, 61], (n) => 'lfos.' + n + '.rate', CURVE_C,
    'LFO rate curve measured on LFO 5 (free running, not synced); LFO 6-8 assumed alike');
  group([90, 91, 92, 93], (n) => 'envelopes.' + n + '.delay', linear(), TIME_NOT_MEASURED);
  group([94, 95, 96, 97], (n) => 'envelopes.' + n + '.attack', CURVE_D, envTimeNote(97, false));
  group([98, 99, 100, 101], (n) => 'envelopes.' + n + '.att_level', power2(), LEVEL_LAW);
  group([102, 103, 104, 105], (n) => 'envelopes.' + n + '.decay', CURVE_E, envTimeNote(105, true));
  group([106, 107, 108, 109], (n) => 'envelopes.' + n + '.dec_level', power2(), LEVEL_LAW);
  group([110, 111, 112, 113], (n) => 'envelopes.' + n + '.sust_time', CURVE_E,
    envTimeNote(113, true));
  group([114, 115, 116, 117], (n) => 'envelopes.' + n + '.sustain', power2(), LEVEL_LAW);
  group([122, 123, 124, 125], (n) => 'envelopes.' + n + '.release', CURVE_F,
    envTimeNote(125, true));
  group([126], () => 'voice.glide', linear(), TIME_NOT_MEASURED);
  return rows.map(([index, ir, transform, note]) => {
    const entry = { index, massive: V24_NAMES[index], ir, transform, status: 'verified' };
    if (note) entry.approximation = note;
    return entry;
  });
}

function table(pairs) {
  const values = {};
  for (const [b, text] of pairs) values[String(b)] = text;
  return values;
}
const range = (lo, hi) => Array.from({ length: hi - lo + 1 }, (_, i) => lo + i);
const count = (lo, hi) => table(range(lo, hi).map((b) => [b, String(b)]));
const division = () => table(['1', '2', '4', '8', '12', '16', '24', '32'].map((t, i) => [i, t]));
const offOn = () => table([[0, 'off'], [1, 'on']]);
const onOff = () => table([[0, 'on'], [1, 'off']]);
const list = (names) => table(names.map((t, i) => [i, t]));

const MASTER_FX = ['Reverb', 'Reverb Sm', 'Flanger +', 'Flanger +1', 'Flanger -', 'Flanger -1',
  'Chorus', 'Chorus 1', 'Chorus E', 'Phaser', 'Phaser 1', 'Delay', 'Delay S', 'C Tube', 'Dim Exp',
  'T Tube', 'B Tube', 'None'];
const WAVETABLES = ['Squ-Sw I', 'Sin-Squ', 'Drive I', 'Drive II', 'M-Talk', 'F-Saw', 'Kanga',
  'Disto', 'Crush', 'Sync', 'Magyr', 'Sonic', 'Melom', 'Iron', 'Frozen', 'Chord', 'Electr',
  'F-Squ', 'D-Throat', 'Drive III', 'D-org', 'Grn I', 'Grn II', 'Grn III', 'Flend I', 'Flend II',
  'Digi I', 'Grn IV', 'Crude', 'Needl', 'A.I.', 'SmoSqu', 'Digi II', 'Digi III', 'Additiv I',
  'Math I', 'SinForm', 'Additiv II', 'Additiv III', 'Additiv IV', 'Silver', 'Math II', 'S-Yard',
  'Chrom', 'Plysaw I', 'Additiv V', 'Plysaw II', 'Esca I', 'Inharm', 'Sinarm I', 'Math III',
  'Sin-Tri', 'M-plex', 'Melof', 'Speech', 'Cica', 'Sinarm II', 'Esca II', 'Wicked', 'Vulgar',
  'Stront', 'Color', 'Classic', 'Acid', 'Herby', 'Grain I', 'Grain II', 'Arctic', 'PWM', 'Throat',
  'Scrim', 'Skelchy', 'Reduc', 'Squ-Sw II', 'Bronz', 'Bender', 'AddOct', 'Additiv VI', 'G-Pulse',
  'B-Pulse', 'Flend III', 'Carbon', 'Melan', 'Woody', 'Luna'];
const OSC_MODES = table([[1, 'Formant'], [2, 'Bend +'], [3, 'Bend -/+'], [4, 'Bend -'],
  [5, 'Spectrum']]);
const FILTER_TYPES = ['Lowpass 4', 'Lowpass 2', 'Highpass 4', 'Highpass 2', 'Allpass',
  'Double Notch', 'Bandpass', 'Bandreject', 'Scream', 'Daft', 'Comb', 'None', 'Acid'];
const INSERT_TYPES = ['None', 'Delay', 'S & H', 'Bitcrush', 'FrqShift', 'Filter', 'S Shaper',
  'P Shaper', 'Clip'];

function v24EnumParams() {
  const rows = [];
  const add = (name, offset, values) => rows.push([name, offset, values]);
  [4913, 5061, 5209, 5357].forEach((o, i) => add('mod' + (i + 5) + '_num', o, count(1, 32)));
  [4917, 5065, 5213, 5361].forEach((o, i) => add('mod' + (i + 5) + '_den', o, division()));
  [4911, 5059, 5207, 5355].forEach((o, i) => add('mod' + (i + 5) + '_pos_sync', o, offOn()));
  for (const [name, o] of [['amp_on_off', 2694], ['bypass_on_off', 2778],
    ['master_fx1_on_off', 5597], ['master_fx2_on_off', 5786], ['osc1_on_off', 2399],
    ['osc2_on_off', 2400], ['osc3_on_off', 2401], ['mod_osc_on_off', 2784],
    ['noise_on_off', 2402], ['feedback_on_off', 2308], ['filter1_on_off', 5811],
    ['filter2_on_off', 5812], ['insert1_on_off', 1923], ['insert2_on_off', 2014]]) {
    add(name, o, onOff());
  }
  for (const [name, o] of [['eq_on_off', 2407], ['unisono_spread_pitch_on_off', 905],
    ['unisono_spread_wt_pos_on_off', 907], ['unisono_spread_pan_on_off', 916],
    ['vibrato_mono_on_off', 2960]]) {
    add(name, o, offOn());
  }
  add('bypass_source', 2779, list(['Osc 1', 'Osc 2', 'Osc 3', 'Noise']));
  add('bypass_target', 2777, list(['FX 1', 'FX 2', 'EQ']));
  add('master_fx1_type', 5429, list(MASTER_FX));
  add('master_fx2_type', 5618,
    table(MASTER_FX.map((t, i) => [i, t]).filter(([i]) => i !== 13 && i !== 15 && i !== 16)));
  const wavetables = () => {
    const v = list(WAVETABLES);
    v['252'] = 'VA-Sync';
    v['254'] = 'VA-PWM';
    return v;
  };
  add('osc1_wavetable', 1147, wavetables());
  add('osc2_wavetable', 1339, wavetables());
  add('osc3_wavetable', 1531, wavetables());
  add('osc1_mode', 1143, copy(OSC_MODES));
  add('osc2_mode', 1335, copy(OSC_MODES));
  add('osc3_mode', 1527, copy(OSC_MODES));
  const oscSelect = () => table([[255, 'off'], [0, '1'], [1, '2'], [2, '3']]);
  add('mod_osc_rm_osc', 2088, oscSelect());
  add('mod_osc_phase_osc', 2092, oscSelect());
  add('mod_osc_position_osc', 2096, oscSelect());
  add('mod_osc_filter_fm_osc', 2100, table([[255, 'off'], [0, '1'], [1, '2']]));
  add('noise_type', 2395, list(['White', 'Bright', 'Brown', 'Tape', 'Metal', 'Amp', 'Paper',
    'Power', 'Pipe', 'Hi-Met', 'Mur', 'Alu']));
  add('feedback_position', 2309, table([[255, 'Off'], [0, 'Post F1'], [1, 'Post F2'],
    [2, 'Pre Amp'], [3, 'Post Amp']]));
  add('filter1_type', 1539, list(FILTER_TYPES));
  add('filter2_type', 1686, list(FILTER_TYPES));
  add('insert1_type', 1837, list(INSERT_TYPES));
  add('insert2_type', 1928, list(INSERT_TYPES));
  add('max_voices', 5862, count(1, 64));
  add('unisono', 893, count(1, 16));
  add('voicemode', 897, list(['Polyphon', 'Monophon', 'Monorotate']));
  for (const [name, o] of [['master_fx1_sd_ln', 5598], ['master_fx1_sd_rn', 5606],
    ['master_fx2_sd_ln', 5787], ['master_fx2_sd_rn', 5795]]) {
    add(name, o, count(1, 32));
  }
  for (const [name, o] of [['master_fx1_sd_ld', 5602], ['master_fx1_sd_rd', 5610],
    ['master_fx2_sd_ld', 5791], ['master_fx2_sd_rd', 5799]]) {
    add(name, o, division());
  }
  const out = {};
  for (const [name, offset, values] of rows) out[name] = { offset, values };
  return out;
}

function v24Profile() {
  return {
    profile: 'massive-state-v24',
    state_version: 24,
    description: 'Massive state version 24: float-block mappings, menu choices at fixed offsets ' +
      'and the Massive rules.',
    float_names: V24_NAMES.map((massive, index) => ({ index, massive })),
    float_params: v24FloatParams(),
    enum_params: v24EnumParams(),
    rules: 'massive_v24',
    modulation: [],
    notes: ['modulation assignments (drag and drop) are not automatable: their layout still ' +
      'needs saves made in Massive by hand'],
  };
}

function profiles() {
  return [
    { name: 'fixture_state_v9001.json', profile: fixtureProfile() },
    { name: 'massive_state_v23.json', profile: v23Profile() },
    { name: 'massive_state_v24.json', profile: v24Profile() },
  ];
}

function render() {
  return '/*\n' +
    ' * The Massive mapping profiles of the CINDERA page: generated by tools/make_profiles.js,\n' +
    ' * loaded unchanged. A page global `QZ_PROFILES`, or the module\'s export under Node: a list\n' +
    ' * of {name: the profile\'s file name, profile}.\n' +
    ' */\n' +
    '(function (root, profiles) {\n' +
    "  'use strict';\n" +
    "  if (typeof module === 'object' && module.exports) module.exports = profiles;\n" +
    '  else root.QZ_PROFILES = profiles;\n' +
    "})(typeof self !== 'undefined' ? self : this, " + JSON.stringify(profiles(), null, 1) + ');\n';
}

function main() {
  const text = render();
  if (process.argv.includes('--check')) {
    const committed = fs.existsSync(TARGET) ? fs.readFileSync(TARGET, 'utf8') : '';
    if (committed !== text) {
      process.stderr.write(TARGET + ' differs from what tools/make_profiles.js writes; ' +
        'run the tool and commit the result\n');
      process.exit(1);
    }
    return;
  }
  fs.writeFileSync(TARGET, text);
}

if (require.main === module) main();
module.exports = { profiles, render };
