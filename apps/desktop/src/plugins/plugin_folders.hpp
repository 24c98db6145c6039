#pragma once
// The user's own plug-in folders, searched by the next rescan after the standard ones.

#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "plugins/plugins_state.hpp"

namespace ortle::desktop {

// With the lock held and the file loaded: replaces the user's folders with `folders`, each
// trimmed of white space, empty texts and exact repeats dropped, and saves the file. Every text
// must name an existing folder (links followed), else "{} isn't a folder." with the trimmed text;
// a save that fails gives "Could not save the plug-in folders: {}" with the system's sentence.
// On either refusal the state and the file keep the old folders. An empty list is allowed.
base::Result<void> set_user_plugin_folders(PluginsData& state, const std::vector<std::string>& folders);

}  // namespace ortle::desktop
