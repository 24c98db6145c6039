/*
 * Imports a WAV file picked by the user: its audio is read, written out again as a new file in the
 * media folder, and registered on a track as an imported take. The steps run in that order so that
 * the arrangement changes only once the copy exists. Success returns the new file's name, relative
 * to the media folder.
 */
#include "ortle/audio/wav/imported_take.hpp"

#include <system_error>
#include <vector>

#include "ortle/audio/wav/rendered_take.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/project/clips/recorded_takes.hpp"

namespace ortle::audio {

namespace fs = std::filesystem;

std::string import_stem(const fs::path& chosen) {
    // A path ending in a separator has no filename, so a fixed stem stands in.
    if (!chosen.has_filename()) return "import";
    return base::decode_utf8_lossy(chosen.filename().stem().native());
}

base::Result<std::string> import_audio_op(project::Arrangement& arrangement, const std::string& track,
                                          const fs::path& chosen, double start, const fs::path& media_folder) {
    ORTLE_TAKE(audio, read_take_audio(chosen.string()));
    if (audio.samples.empty()) return base::fail("That WAV file is empty.");
    std::error_code ec;
    // An existing folder is not an error here. Reading comes first, so an unreadable or empty WAV
    // creates no folder.
    fs::create_directories(media_folder, ec);
    if (ec) return base::fail(base::fill("Could not create {}: {}", media_folder.string(), base::os_error_text(ec.value())));

    // Takes are counted across all audio tracks: 3 on one and 1 on another give "005".
    std::size_t takes = 0;
    for (const project::AudioTrack& t : arrangement.audio_tracks) takes += t.takes.size();
    const std::string number = base::fill("{:03}", takes + 1);
    const std::string stem = import_stem(chosen);
    const std::vector<std::uint8_t> bytes = wav_bytes(audio.sample_rate, audio.channels, audio.samples);
    auto name = write_new_media_file(
        media_folder,
        [&](std::uint64_t k) {
            // For k below 2 the name is plain, "005 kick.wav"; k = 2 gives "005 kick (2).wav".
            return k < 2 ? base::fill("{} {}.wav", number, stem) : base::fill("{} {} ({}).wav", number, stem, k);
        },
        bytes);
    if (!name) return base::fail(std::move(name).error());

    const std::uint16_t channels = audio.channels == 2 ? 2 : 1;
    // Samples count every channel, so 96000 stereo samples at 48000 Hz are 48000 frames, or 1.0
    // second.
    const double length = static_cast<double>(audio.samples.size() / channels) / static_cast<double>(audio.sample_rate);
    const std::string original = base::decode_utf8_lossy(chosen.native());
    auto take = project::add_take(arrangement, track, *name, start, length, audio.sample_rate, channels,
                                  project::ImportedTake{original}, std::nullopt);
    if (!take) {
        // Passing ec keeps a failed removal from throwing, so the caller still gets the add_take
        // error.
        fs::remove(media_folder / *name, ec);  // the copy serves no take
        return base::fail(std::move(take).error());
    }
    return *name;
}

}  // namespace ortle::audio
