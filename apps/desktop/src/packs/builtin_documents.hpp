#pragma once
// The two JSON documents built into the program that describe the plug-in packs: the pack
// definitions (which packs exist, their texts and their sets) and the shipped plug-in sources
// (one entry per plug-in set: makers, licence, version, where it comes from and how it is
// copied into a pack; a set this build cannot ship yet carries "hold").

#include <string_view>

namespace ortle::desktop {

std::string_view builtin_pack_definitions_text();
std::string_view builtin_plugin_sources_text();

}  // namespace ortle::desktop
