#pragma once
// The update commands: update_check (is a newer version published?), update_download (fetch
// the installer, prove it and keep it in "Updates") and update_install (prove it again against
// the manifest published now, start it and end the program). An installer is started only when
// no take is being recorded, the open song has no unsaved changes (both asked again just before
// the start), its path lies directly in "Updates", and its bytes match a fresh manifest's digest
// and carry the maker's signature for that version.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/environment.hpp"
#include "app/exit_request.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "support/update_manifest.hpp"
#include "support/update_source.hpp"

namespace ortle::desktop {

inline constexpr std::string_view kInstallWhileRecordingText = "Tunvale is recording: install the update after you stop.";
inline constexpr std::string_view kInstallUnsavedText = "Save the song first: installing restarts Tunvale.";
inline constexpr std::string_view kNotDownloadedUpdateText = "That isn't a downloaded update.";

// The two questions asked before an installer starts; each locks its state only while it asks.
struct InstallGuards {
    std::function<bool()> recording;  // a take is being recorded
    std::function<bool()> unsaved;    // the open song has unsaved changes
};

// The "Updates" folder of the application data folder, or kNoDataFolderText.
base::Result<std::filesystem::path> updates_folder(const Environment& environment);

base::Result<UpdateStatus> update_check_body(const UpdateSource& source, std::string_view current);
// The saved installer's full path.
base::Result<std::string> update_download_body(const UpdateSource& source, const Environment& environment,
                                               std::string_view current);
// Starts the installer at `path` and asks for the normal exit with code 0.
base::Result<void> update_install_body(const Environment& environment, ExitRequest& exit, const UpdateSource& source,
                                       const InstallGuards& guards, const std::string& path);

void register_update_commands(CommandSet& commands);

}  // namespace ortle::desktop
