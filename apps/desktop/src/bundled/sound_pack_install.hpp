#pragma once
// Installing a sound pack: a zip the user picks whose "pack.json" lists preset and wavetable
// files with their SHA-256 digests, written one by one below the folder of the shipped
// plug-ins. Nothing is rolled back: files written before a failure stay.
//
// A sound pack is unsigned and its digests come from the zip itself, yet it is written into the
// folder that holds verified plug-in binaries and the packs' bookkeeping. So it may not replace
// a file an installed pack lists, the bookkeeping, anything in "packs", nor a program or
// plug-in binary ("The sound pack may not replace {}."). Each file is streamed through SHA-256
// into a temporary file beside its place, at most 1 GiB, and renamed over it only when its
// digest matches: a damaged file leaves the old one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

struct SoundPackResult {
    std::string pack;
    std::uint64_t files = 0;
    friend bool operator==(const SoundPackResult&, const SoundPackResult&) = default;
};

inline auto describe_json(json::Tag<SoundPackResult>) {
    return json::record<SoundPackResult>("SoundPackResult", json::field("pack", &SoundPackResult::pack),
                                         json::field("files", &SoundPackResult::files));
}

inline std::string serialize_sound_pack_result(const SoundPackResult& result) { return json::write_compact(result); }

inline constexpr std::uint64_t kSoundPackFileLimit = 1073741824;  // 1 GiB
inline constexpr std::string_view kNoPluginsFolderText = "The plugins folder isn't there.";

// Whether a sound pack may write the plain relative path `path` into a plug-ins folder: not a
// bookkeeping file, not in "packs", not a program or plug-in binary by its name.
bool sound_pack_may_write(std::string_view path);

// Installs the sound pack zip at `zip` into `destination` (none: kNoPluginsFolderText).
base::Result<SoundPackResult> install_sound_pack_into(const std::optional<std::filesystem::path>& destination,
                                                      const std::filesystem::path& zip);

}  // namespace ortle::desktop
