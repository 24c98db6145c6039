#pragma once
// Where the program keeps its files, from the environment it was started with:
//   roaming base  $XDG_DATA_HOME, else $HOME/.local/share
//   local base    $XDG_STATE_HOME, else $HOME/.local/state
//   application data folder  the roaming base joined with the application identifier
//   cache folder  $XDG_CACHE_HOME, else $HOME/.cache, joined with the application identifier
//   Documents     what `xdg-user-dir DOCUMENTS` names, else $HOME/Documents
// A variable that is empty or not an absolute path counts as unset. A folder is none when
// neither its variable nor HOME gives one.

#include <filesystem>
#include <optional>

#include "app/environment.hpp"

namespace ortle::desktop {

std::optional<std::filesystem::path> roaming_base(const Environment& env);
std::optional<std::filesystem::path> local_base(const Environment& env);
std::optional<std::filesystem::path> app_data_folder(const Environment& env);
// The sentence when app_data_folder gives none.
inline constexpr const char* kNoDataFolderText =
    "The application data folder is not known: neither XDG_DATA_HOME nor HOME names one.";
// $XDG_CACHE_HOME, else $HOME/.cache, joined with the application identifier.
std::optional<std::filesystem::path> app_cache_folder(const Environment& env);
// Where local data goes even without a home folder: the local base (only computed), else the
// process's local folder for the environment's places (base::user_local_folder:
// $XDG_RUNTIME_DIR/tunvale, else a folder made by mkdtemp on the first call, removed when the
// process ends only if no file is left in it); empty when not even mkdtemp can make one.
std::filesystem::path local_data_folder(const Environment& env);

// The user's Documents folder. `xdg-user-dir` is looked for on the environment's PATH and run
// with its HOME, XDG_CONFIG_HOME and PATH only; an answer that is not an absolute path, or that
// is the home folder itself (no Documents folder configured), is passed over.
std::optional<std::filesystem::path> documents_folder(const Environment& env);

}  // namespace ortle::desktop
