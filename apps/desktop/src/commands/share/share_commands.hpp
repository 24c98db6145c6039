#pragma once
// The song package commands: share_package writes the open document as a package,
// package_info reads a package's description, open_package unpacks one into
// Documents/Tunvale/Downloads.

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/arguments.hpp"
#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/project/sharing/share_info.hpp"
#include "share/package.hpp"

namespace ortle::desktop {

// The body of share_package: a snapshot of the open document taken under Docs, then the package
// written to `dest` with no lock held. "No song is open." without a song.
base::Result<PackageMeta> share_package_body(Docs& docs, const std::string& dest, const project::ShareInfo& info,
                                             const std::vector<std::string>& audio_files);

// The body of open_package: the package unpacked below Documents/Tunvale/Downloads (created
// first with its parents).
base::Result<OpenedPackage> open_package_body(const App& app, const std::string& path);

// Registers share_package, open_package and package_info.
void register_share_commands(CommandSet& commands);

}  // namespace ortle::desktop
