#pragma once
// The slot keys of a project's plug-in references: each hosted instance is named by the `state`
// key of its reference, so every reference must hold one, and no two references one key (two
// bridges on one host's exchange would garble each other's audio).

#include <set>
#include <string>

#include "ortle/project/root/project.hpp"

namespace ortle::document {

// The key of a reference: its `state` text when present, else "{format}|{path}|{cid}".
std::string slot_key_of(const project::PluginRef& plugin);

// The keys of every plug-in reference of the project (effects of all chains and instrument
// sources), through slot_key_of.
std::set<std::string> project_plugin_keys(const project::Project& project);

// Gives every plug-in reference without a key "{owner}.{effect id}" ("{track}.source" for an
// instrument source, "master" owning the master's chain), each character other than an ASCII
// letter, digit, "-", "." or "_" made "_", and "-2", "-3" … appended while the key is taken; a
// base is cut to leave room for the number within the 100 characters of a key, and a leading "."
// becomes "_". References keep their keys, except that of references sharing one key the first
// (sources and chains of set-ups in order, audio tracks, MIDI tracks, the master, buses) keeps it
// and each later one is keyed anew, taking a copy of the stored state.
void assign_slot_keys(project::Project& project);

}  // namespace ortle::document
