#pragma once
// The table of the front end's files built into the program (made at build time from the
// front end's folder). Only the program and the tests of the table link it.

#include <span>
#include <string_view>

#include "bridge/assets.hpp"

namespace ortle::desktop::bridge {

std::span<const AssetEntry> embedded_assets();
// The folder the table was made from.
std::string_view embedded_assets_source();

}  // namespace ortle::desktop::bridge
