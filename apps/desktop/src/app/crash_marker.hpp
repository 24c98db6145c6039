#pragma once
// The crash marker: a file in the application data folder that exists while the program runs.
// Finding it at start means the previous run did not reach its clean exit.

#include <filesystem>
#include <string_view>

namespace ortle::desktop {

inline constexpr std::string_view kRunningMarker = "running.marker";
inline constexpr std::string_view kRunningMarkerText = "0.1.0";

// Creates `folder` when missing, notes whether the marker exists, writes it afresh; true when it
// was there before. Errors of creating the folder and writing the marker are ignored.
bool check_running_marker(const std::filesystem::path& folder);

// Deletes the marker; errors are ignored.
void remove_running_marker(const std::filesystem::path& folder);

}  // namespace ortle::desktop
