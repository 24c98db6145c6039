#pragma once
// Reading an LV2 bundle into its plug-in descriptions. Nothing is loaded or run.
//
// manifest.ttl is read first, and the plug-in list is taken from it alone (a plug-in typed twice
// is listed twice). Each plug-in's rdfs:seeAlso files are then read, one step deep (only files
// that exist as regular files; each file once), then those of the X11 user interfaces. A file
// that fails to read fails the whole bundle with its text, and so does a plug-in whose port
// numbers do not run 0, 1, 2 ... without gaps or repeats:
// "{name}'s description is damaged (its port numbers don't run 0 to {count - 1})."
// A plug-in without a usable lv2:binary is left out.
//
// The user interface chosen is the first of the plug-in's ui:ui nodes that is typed ui:X11UI and
// whose binary is a ".so" file; Windows, Gtk and Qt interfaces are never chosen.

#include <filesystem>
#include <vector>

#include "lv2host/lv2_description.hpp"
#include "ortle/base/result.hpp"

namespace ortle::plughost {

base::Result<std::vector<Lv2PluginDescription>> read_lv2_bundle(const std::filesystem::path& bundle);

}  // namespace ortle::plughost
