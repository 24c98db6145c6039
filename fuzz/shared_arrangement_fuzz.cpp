// Any bytes read as JSON and taken as a peer's shared arrangement: the local arrangement comes
// back or the reader's sentence, never a crash. Every take of a result names the empty file, a
// shared take name, or the file of a local take (found by content in the media folder, which
// holds one take), and the media folder stays the local one; the result's own shared form reads
// back as the same arrangement.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unistd.h>

#include "fuzz_check.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/project/sharing/shared_takes.hpp"

namespace {

using namespace ortle;

// A media folder of this run holding "own.wav", and an arrangement with that take and a missing one.
struct Local {
    std::filesystem::path media;
    project::Arrangement arrangement;
    Local() {
        media = std::filesystem::temp_directory_path() / ("shared_arrangement_fuzz." + std::to_string(::getpid()));
        std::filesystem::create_directories(media);
        std::ofstream(media / "own.wav", std::ios::binary) << "RIFF own take";
        project::AudioTrack track;
        track.id = "a-1";
        project::Take own;
        own.id = "take-1";
        own.file = "own.wav";
        project::Take gone = own;
        gone.id = "take-2";
        gone.file = "gone.wav";
        track.takes = {own, gone};
        arrangement.audio_tracks = {track};
        arrangement.media_folder = "Song Audio";
    }
    ~Local() {
        std::error_code ec;
        std::filesystem::remove_all(media, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Local local;
    static project::TakeDigests digests;
    auto value = json::parse_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    auto result = project::local_arrangement_from_shared(*value, local.arrangement, local.media, digests);
    if (!result) {
        fuzz::check(!result.error().empty());
        return 0;
    }
    fuzz::check(result->media_folder == local.arrangement.media_folder);
    for (const project::AudioTrack& track : result->audio_tracks)
        for (const project::Take& take : track.takes)
            fuzz::check(take.file.empty() || take.file == "own.wav" || project::shared_take_digest(take.file).has_value());
    const json::Value shared = project::content_address_takes(*result, local.media, digests);
    auto again = project::local_arrangement_from_shared(shared, *result, local.media, digests);
    fuzz::check(again.has_value() && *again == *result);
    return 0;
}
