#pragma once
// What the CLAP probe plug-in (clap_probe.cpp) exports beside clap_entry, for tests that load it
// in their own process: its settings and its record of what the host did.
//
// Settings (probe_set, read when the host next asks):
//   "inputs", "outputs"      audio ports per side (-1: no clap.audio-ports at all; default 2, 1)
//   "channels"               channels of the first output port (default 2)
//   "unreadable_port"        index of an input port whose info cannot be read (-1)
//   "status"                 what process answers (default CLAP_PROCESS_CONTINUE)
//   "start"                  0: start_processing answers false; "start_fn" 0: there is none
//   "init", "activate"       0: the plug-in's init / activate answers false
//   "entry_init"             0: the entry's init answers false
//   "factory"                0: no plug-in factory; "classes" how many it lists (default 2)
//   "ids"                    0: the first class has an empty id
//   "state"                  0: no clap.state; 2: load refuses
//   "gui"                    0: no clap.gui; "gui_width", "gui_height" the size it reports
//   "preset_load"            0: no clap.preset-load/2
//   "record_blocks"          0: process records nothing (and allocates nothing)
//   "latency"                the latency clap.latency reports (-1, the default: no clap.latency)
//   "providers"              bit 0 the folder provider, bit 1 one whose init fails, bit 2 one that
//                            makes bad declarations (default 1)
// The folder provider declares file type "Probe preset" (".prb"), a FILE location "Factory" at
// $CLAP_PROBE_PRESETS and a PLUGIN location "Built-in" with presets "Init" (key "17", for
// probe-a) and "Lead" (key "18", for both plug-ins). A preset file's lines:
//   P <name>      begin a preset (P - : a null name)
//   I <abi> <id>  add a plug-in id
//   E <n> <text>  report an error
// Plug-ins: "org.tunvale.tests.probe-a" (features "audio-effect", "stereo") and
// "org.tunvale.tests.probe-b" ("instrument"). Parameters: 1 "Gain" 0..2 (default 1), 7
// "Level" read-only, 9 "Mix" in module "Main" -1..1, 5 "2" with min = max = 3, and one with the
// invalid id.

#include <cstdint>

extern "C" {
void probe_set(const char* key, std::int64_t value);
// The last plug-in made asks its host for a restart ("restart") or tells it, through the host's
// clap.latency, that its latency changed ("latency").
void probe_announce(const char* how);
// The record, one line per host call of interest; probe_clear empties it and forgets the settings.
const char* probe_record();
void probe_clear();
}
