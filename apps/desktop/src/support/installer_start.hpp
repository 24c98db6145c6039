#pragma once
// Starts a verified installer from the very bytes that were checked: they are copied into a
// sealed memory file (no later write can change them) and that file is executed, so a file
// swapped on disk between the check and the start is never what runs. The installer runs in a
// session of its own, detached from this program (not its child, no parent-death signal), so it
// lives on when the program exits; it gets the arguments as given, never a shell.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::desktop {

// Starts the installer `bytes` as `name` with `arguments`, waiting only until it has been
// executed; the failure's sentence is the system's error text.
base::Result<void> start_installer(std::span<const std::uint8_t> bytes, const std::string& name,
                                   const std::vector<std::string>& arguments);

}  // namespace ortle::desktop
