#pragma once
// Whether a plug-in that a preset file needs is installed here. A plug-in counts as available
// only when the scanned plug-in list resolves its reference: a file that merely exists at the
// path a downloaded preset names is not trusted as a plug-in, and without a plug-in list
// nothing is available. What the preset loading instantiates must pass the same test.

#include <functional>

#include "ortle/json/value/value.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::project {

// Answers whether the plug-in list resolves a reference to an installed plug-in; empty when no
// plug-in list is at hand.
using PluginResolver = std::function<bool(const PluginRef&)>;

// The reference one needed plug-in of a preset file names: its "format", "path" and "cid"
// members (a member that is missing or not a string gives an empty text), no name, vendor or
// state.
PluginRef needed_plugin_ref(const json::Value& entry);

// True when `resolves` is given and resolves the entry's reference.
bool plugin_available(const PluginResolver& resolves, const json::Value& entry);

}  // namespace ortle::project
