#pragma once
// The folder under which the shipped tape instruments find their samples, recorded once for the
// life of the process.

#include <filesystem>
#include <optional>

namespace ortle::sampler {

// Records `folder` unless a folder was recorded before (a later call drops its argument).
void sampler_assets_ready(const std::filesystem::path& folder);

// The recorded folder, or none before the first call.
std::optional<std::filesystem::path> sampler_assets_folder();

}  // namespace ortle::sampler
