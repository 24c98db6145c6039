// The DPF probe effect: a stereo gain with a stereo sidechain input, two programs and one state
// key, built into a VST3 bundle by Debian's DPF wrapper for the host's tests.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Tunvale Tests"
#define DISTRHO_PLUGIN_NAME "DPF Probe"
#define DISTRHO_PLUGIN_URI "urn:tunvale:tests:dpf-probe"
#define DISTRHO_PLUGIN_BRAND_ID Tnvl
#define DISTRHO_PLUGIN_UNIQUE_ID DpPr
#define DISTRHO_PLUGIN_NUM_INPUTS 4
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
// The split variant has an (external, never shown) interface, which makes DPF's VST3 wrapper
// give it a controller of its own, connected to the component.
#ifdef DPF_PROBE_SPLIT
#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_PLUGIN_HAS_EXTERNAL_UI 1
#define DISTRHO_PLUGIN_HAS_EMBED_UI 1
#else
#define DISTRHO_PLUGIN_HAS_UI 0
#endif
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Dynamics"
#define DISTRHO_PLUGIN_CLAP_ID "org.tunvale.tests.dpf-probe"
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "stereo"
