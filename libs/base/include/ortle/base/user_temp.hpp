#pragma once
// The per-user temporary folder: where short-lived private files go (plug-in exchange files,
// host working folders, local data without a home). Never a fixed, guessable name in a shared
// folder: $XDG_RUNTIME_DIR/tunvale, a real folder (no link) owned by this user with mode 0700,
// else a fresh folder made by mkdtemp under $TMPDIR or /tmp, which the process that made it removes
// when it ends normally.

#include <filesystem>
#include <optional>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::base {

// The folder below the places given (each used only when it is an absolute path):
// `runtime_dir`/tunvale, made with mode 0700 when missing, taken when it is a folder of this user
// (its mode is then set to 0700); otherwise a new "tunvale-XXXXXX" made by mkdtemp (mode 0700) in
// `tmpdir`, else /tmp. The runtime folder itself is never made. The system's text when mkdtemp fails.
// A new folder on every call that nothing removes: the rule the process's own folders below are
// found by, for code that owns what it makes; the program takes user_temp_folder or user_local_folder.
Result<std::filesystem::path> make_user_temp_folder(std::optional<std::string_view> runtime_dir,
                                                    std::optional<std::string_view> tmpdir);

// The process's own folder for these places: made (as make_user_temp_folder does) on the first
// call with them, the same path after. A folder made by mkdtemp is removed with all it holds when
// the process ends normally (exit, or the return from main), by that process only: a child made by
// fork that exits leaves it alone. A runtime folder always stays.
Result<std::filesystem::path> user_temp_folder(std::optional<std::string_view> runtime_dir,
                                               std::optional<std::string_view> tmpdir);
// The process's folder for local data that has no home (recordings of a song kept beside no
// project): found or made as user_temp_folder does, but a folder made by mkdtemp is removed at the
// end only when no file is left in it (its empty folders go), so nothing the user may still need
// is lost. Another folder than user_temp_folder's for the same places.
Result<std::filesystem::path> user_local_folder(std::optional<std::string_view> runtime_dir,
                                                std::optional<std::string_view> tmpdir);
// The same for the process's XDG_RUNTIME_DIR and TMPDIR.
Result<std::filesystem::path> user_temp_folder();

// Adds `step` to what runs at that removal, before the folder goes: code whose child processes
// work in the folder ends them there. Steps run only when a mkdtemp folder is removed, in the order
// they were first added; a step added twice runs once.
void before_user_temp_removal(void (*step)());

}  // namespace ortle::base
