#pragma once
// The per-user temporary folder: where short-lived private files go (plug-in exchange files,
// host working folders, local data without a home). Never a fixed, guessable name in a shared
// folder: $XDG_RUNTIME_DIR/tunvale, a real folder (no link) owned by this user with mode 0700,
// else a fresh folder made by mkdtemp under $TMPDIR or /tmp.

#include <filesystem>
#include <optional>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::base {

// The folder below the places given (each used only when it is an absolute path):
// `runtime_dir`/tunvale, made with mode 0700 when missing, taken when it is a folder of this user
// (its mode is then set to 0700); otherwise a new "tunvale-XXXXXX" made by mkdtemp (mode 0700) in
// `tmpdir`, else /tmp. The runtime folder itself is never made. The system's text when mkdtemp fails.
Result<std::filesystem::path> make_user_temp_folder(std::optional<std::string_view> runtime_dir,
                                                    std::optional<std::string_view> tmpdir);

// The process's own, from XDG_RUNTIME_DIR and TMPDIR: made on the first call, the same path after.
Result<std::filesystem::path> user_temp_folder();

}  // namespace ortle::base
