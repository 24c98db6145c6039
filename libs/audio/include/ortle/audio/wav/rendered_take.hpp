#pragma once
// Rendered audio (a bounce) made into a take: a 32-bit float WAV file in the media folder and a
// take with one clip over it on an audio track of the arrangement given (a working copy).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/clips/recorded_takes.hpp"

namespace ortle::audio {

// Writes the bytes as a new file of the folder under the first free name of name_for(1),
// name_for(2), … (through a temporary file committed with no replacing rename, so a file that
// appears meanwhile is never overwritten: the next number is taken). The name written, or
// "Could not write {name}: {reason}".
base::Result<std::string> write_new_media_file(const std::filesystem::path& folder,
                                               const std::function<std::string(std::uint64_t)>& name_for,
                                               std::span<const std::uint8_t> bytes);

// Two channels equal pair by pair (an even count, no pair unequal or not a number) fold to one
// by keeping every first sample; other samples keep their channels (0 counts as 1). The file is
// "{safe track name}.wav", or "… ({n}).wav" from 2 while the name is taken, written through a
// temporary file and never over a file that appeared meanwhile; then a bounced take (marked `ai`
// when asked) with a clip over it from `start`. Sentences: "Nothing to bounce." (no samples),
// "Could not create {folder}: {reason}", "No audio track {}.", "Could not write {name}:
// {reason}", those of add_take (the file is then removed again). The clip covers `range`
// (song seconds) when one is given, else the whole take.
base::Result<std::string> write_take_wav(project::Arrangement& arrangement, const std::string& track,
                                         std::span<const float> samples, std::uint16_t channels,
                                         std::uint32_t sample_rate, double start,
                                         const std::filesystem::path& media_folder, bool ai,
                                         std::optional<project::TimeRange> range = std::nullopt);

}  // namespace ortle::audio
