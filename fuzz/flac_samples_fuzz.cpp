// A tape instrument's notes are files in a folder anyone may fill: any bytes decoded as a FLAC
// note give samples or a sentence, never a crash, never more than the frame cap, and finite
// values; the same bytes as the note "60.flac" of a tape folder give the same samples (for streams
// of up to 65536 frames) or the sentence with the file's name before it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "fuzz_check.hpp"
#include "ortle/sampler/tape/flac_samples.hpp"
#include "ortle/sampler/tape/tape_set.hpp"
#include "zip_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    using fuzz::check;
    const auto decoded = sampler::load_flac_samples(std::span<const std::uint8_t>(data, size));
    if (decoded) {
        check(decoded->samples.size() <= sampler::kMaxFlacFrames);
        for (const float x : decoded->samples) check(std::isfinite(x));
    } else {
        check(!decoded.error().empty());
    }

    // The tape set's reading decodes again: only for streams short enough that it costs little
    // (a few bytes can describe minutes of silence).
    if (decoded && decoded->samples.size() > 65536) return 0;
    const std::filesystem::path folder = fuzz::archive_folder("flac_samples");
    const std::filesystem::path note = folder / "60.flac";
    std::ofstream(note, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto set = sampler::read_tape_set(folder);
    if (!decoded) {
        check(!set && set.error() == note.string() + ": " + decoded.error());
    } else if (decoded->samples.empty()) {
        check(!set);
    } else {
        check(set && (*set)->samples.size() == 1 && (*set)->samples[0].samples == decoded->samples &&
              (*set)->samples[0].note == 60);
    }
    return 0;
}
