#include "ortle/audio/wav/rendered_take.hpp"

#include <system_error>
#include <vector>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/project/clips/recorded_takes.hpp"

namespace ortle::audio {

namespace {

namespace fs = std::filesystem;

bool channels_equal(std::span<const float> samples) {
    if (samples.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < samples.size(); i += 2)
        if (!(samples[i] == samples[i + 1])) return false;  // NaN is never equal
    return true;
}

project::AudioTrack* find_track(project::Arrangement& arrangement, const std::string& id) {
    for (auto& track : arrangement.audio_tracks)
        if (track.id == id) return &track;
    return nullptr;
}

bool name_in_use(const fs::path& path) {
    std::error_code ec;
    (void)fs::symlink_status(path, ec);
    return !ec;  // free only when the query fails
}

}  // namespace

base::Result<std::string> write_new_media_file(const fs::path& folder,
                                               const std::function<std::string(std::uint64_t)>& name_for,
                                               std::span<const std::uint8_t> bytes) {
    std::uint64_t k = 1;
    while (name_in_use(folder / name_for(k))) ++k;
    std::string name = name_for(k);
    auto writer = base::SafeFileWriter::open_unique(folder / name);
    if (!writer) return base::fail(base::fill("Could not write {}: {}", name, writer.error()));
    if (auto ok = writer->write(bytes); !ok) return base::fail(base::fill("Could not write {}: {}", name, ok.error()));
    for (;;) {
        auto placed = writer->commit_new(folder / name);
        if (!placed) return base::fail(base::fill("Could not write {}: {}", name, placed.error()));
        if (*placed) return name;
        // A file of that name appeared since the check: the next number.
        do name = name_for(++k);
        while (name_in_use(folder / name));
    }
}

base::Result<std::string> write_take_wav(project::Arrangement& arrangement, const std::string& track_id,
                                         std::span<const float> samples, std::uint16_t channels,
                                         std::uint32_t sample_rate, double start, const fs::path& media_folder,
                                         bool ai, std::optional<project::TimeRange> range) {
    std::vector<float> folded;
    std::span<const float> kept = samples;
    if (channels == 0) channels = 1;
    if (channels == 2 && channels_equal(samples)) {
        folded.reserve(samples.size() / 2);
        for (std::size_t i = 0; i < samples.size(); i += 2) folded.push_back(samples[i]);
        kept = folded;
        channels = 1;
    }
    if (kept.empty()) return base::fail("Nothing to bounce.");
    std::error_code ec;
    fs::create_directories(media_folder, ec);
    if (ec) return base::fail(base::fill("Could not create {}: {}", media_folder.string(), base::os_error_text(ec.value())));
    const project::AudioTrack* track = find_track(arrangement, track_id);
    if (!track) return base::fail("No audio track " + track_id + ".");

    const std::vector<std::uint8_t> bytes = wav_bytes(sample_rate, channels, kept);
    const std::string safe = project::file_safe_name(track->name);
    auto name = write_new_media_file(
        media_folder, [&](std::uint64_t k) { return k < 2 ? safe + ".wav" : base::fill("{} ({}).wav", safe, k); }, bytes);
    if (!name) return base::fail(std::move(name).error());
    const double frames = static_cast<double>(kept.size() / channels);
    const double length = sample_rate == 0 ? 0.0 : frames / static_cast<double>(sample_rate);
    auto take = project::add_take(arrangement, track_id, *name, start, length, sample_rate, channels,
                                  project::BouncedTake{}, range);
    if (!take) {
        // The take was not added: its file would be heard by no one.
        std::error_code ignored;
        fs::remove(media_folder / *name, ignored);
        return base::fail(std::move(take).error());
    }
    project::AudioTrack* again = find_track(arrangement, track_id);
    if (!again) return base::fail("No audio track " + track_id + ".");
    for (project::Take& t : again->takes)
        if (t.id == *take) t.ai = ai;
    return *take;
}

}  // namespace ortle::audio
