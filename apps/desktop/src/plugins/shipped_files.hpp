#pragma once
// The shipped plug-ins' files put in place at start: every file bundled.json lists that the
// destination lacks is copied from the shipped folder under a temporary name and then moved
// onto its name, so that a copy cut short never stands under the final name.

#include <filesystem>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/document/crash_context.hpp"
#include "plugins/shipped_manifest.hpp"

namespace ortle::desktop {

inline constexpr const char* kCopyingExtension = ".tunvale-copying";

struct ShippedInstall {
    std::vector<std::string> installed;  // "{set name}: {target path}", one per file put in place
    std::vector<std::string> failed;     // "{set name}: {the system's sentence}", one per failure
};

// Copies each listed file whose target in `destination` does not exist and whose source in
// `shipped` does (folders with what they hold). A path that is not a plain relative path is
// never joined to either folder: it fails with "{name}: {path} is outside the folder".
ShippedInstall install_shipped_plugin_files(const std::filesystem::path& shipped, const bundled::Manifest& manifest,
                                            const std::filesystem::path& destination);

// The body of the start-up thread that puts the shipped files in place: a bundled.json that
// cannot be read ends it at once; each failure line is recorded as the crash-report line
// "bundled", so the last one remains. Nothing reaches the user.
void install_shipped_files_thread(const std::filesystem::path& shipped, const std::filesystem::path& destination,
                                  CrashContext& crash);

}  // namespace ortle::desktop
