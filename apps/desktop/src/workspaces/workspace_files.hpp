#pragma once
// Workspace files: the front end's layout texts moved to and from files. The program asks only
// that the text is JSON of at most 256 KiB whose top-level "format" is "tunvale-workspace"; the
// rest belongs to the front end and passes through unchanged.

#include <cstdint>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::desktop {

// The largest workspace text or file, inclusive (a file's byte-order mark counts).
inline constexpr std::uint64_t kMaxWorkspaceBytes = 262144;

// Success when the text is JSON whose top-level object's "format" is "tunvale-workspace".
base::Result<void> check_workspace_format(std::string_view text);

// Writes the text, unchanged, to `path` through a temporary name beside it, so that a failed
// write leaves an existing file as it was; nothing is written for a text that is too big or
// not a workspace.
base::Result<void> export_workspace(const std::string& path, std::string_view text);

// The text of the workspace file at `path`, without a leading byte-order mark.
base::Result<std::string> import_workspace(const std::string& path);

}  // namespace ortle::desktop
