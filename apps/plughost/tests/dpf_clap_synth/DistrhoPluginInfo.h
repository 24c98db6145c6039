// The DPF probe instrument: a MIDI instrument whose output is the last held note's velocity, built
// into a .clap by Debian's DPF wrapper for the host's tests; the UI variant has a DGL window.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Tunvale Tests"
#define DISTRHO_PLUGIN_NAME "DPF Synth"
#define DISTRHO_PLUGIN_URI "urn:tunvale:tests:dpf-synth"
#define DISTRHO_PLUGIN_CLAP_ID "org.tunvale.tests.dpf-synth"
#define DISTRHO_PLUGIN_CLAP_FEATURES "instrument", "synthesizer", "stereo"
#define DISTRHO_PLUGIN_BRAND_ID Tnvl
#define DISTRHO_PLUGIN_UNIQUE_ID DpSy
#define DISTRHO_PLUGIN_NUM_INPUTS 0
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_IS_SYNTH 1
#define DISTRHO_PLUGIN_WANT_MIDI_INPUT 1
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#ifdef DPF_SYNTH_UI
#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_UI_USE_NANOVG 0
#define DISTRHO_UI_DEFAULT_WIDTH 300
#define DISTRHO_UI_DEFAULT_HEIGHT 150
#else
#define DISTRHO_PLUGIN_HAS_UI 0
#endif
