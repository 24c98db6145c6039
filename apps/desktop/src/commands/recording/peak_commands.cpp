// Waveform outlines for the front end: of a take of the open project, and of an audio file in
// the document's media folder. The Docs lock is held only to find the take and the media
// folder; the file is read and reduced after it is released.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "commands/recording/recording_commands.hpp"
#include "dispatch/handler.hpp"
#include "ortle/audio/record/take_peaks.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

namespace {

// resolution carries the value field that take_peak_buckets returns; sample_peaks puts the field
// of the same name into seconds, so the two replies are not interchangeable.
struct TakePeaksReply {
    std::string take;
    double resolution = 0.0;
    std::vector<float> min, max;
};

inline auto describe_json(json::Tag<TakePeaksReply>) {
    using T = TakePeaksReply;
    return json::record<T>("TakePeaks", json::field("take", &T::take), json::field("resolution", &T::resolution),
                           json::field("min", &T::min), json::field("max", &T::max));
}

struct SamplePeaksReply {
    std::string file;
    double seconds = 0.0;
    std::uint16_t channels = 1;
    std::vector<float> min, max;
};

inline auto describe_json(json::Tag<SamplePeaksReply>) {
    using S = SamplePeaksReply;
    return json::record<S>("SamplePeaks", json::field("file", &S::file), json::field("seconds", &S::seconds),
                           json::field("channels", &S::channels), json::field("min", &S::min),
                           json::field("max", &S::max));
}

// Holds its own copies of the file name and folder, so nothing points into the document once the
// callback in take_peaks has returned.
struct TakeFile {
    std::string file;
    std::filesystem::path media_folder;
};

// Searches the tracks in arrangement order and stops at the first take whose id matches. The id is
// also passed on to take_peak_buckets and echoed in the reply.
base::Result<TakePeaksReply> take_peaks(Docs& docs, const std::string& take, double buckets_per_second) {
    // The return type is spelled out because the two returns, a TakeFile and a failure, would not
    // deduce to one type.
    auto found = with_open_document(docs, [&](OpenDocument& document) -> base::Result<TakeFile> {
        for (const auto& track : document.project.arrangement.audio_tracks)
            for (const auto& t : track.takes)
                if (t.id == take) return TakeFile{t.file, docs.engine().media_folder(document)};
        return base::fail("No take " + take + ".");
    });
    // One check covers both failures, no usable document and an unknown take id, and passes on the
    // error text of whichever happened.
    if (!found) return base::fail(std::move(found).error());
    ORTLE_TAKE(peaks, audio::take_peak_buckets(found->media_folder, take, found->file, buckets_per_second));
    return TakePeaksReply{take, peaks.value, std::move(peaks.min), std::move(peaks.max)};
}

base::Result<SamplePeaksReply> sample_peaks(Docs& docs, const std::string& file, std::optional<std::uint64_t> buckets) {
    // This callback has no failure of its own, so an error in folder comes from with_open_document
    // itself.
    auto folder = with_open_document(
        docs, [&](OpenDocument& document) -> std::filesystem::path { return docs.engine().media_folder(document); });
    if (!folder) return base::fail(std::move(folder).error());
    // Only a missing count becomes 512; an explicit 0 is passed on as 0.
    ORTLE_TAKE(peaks, audio::file_peak_buckets(*folder, file, buckets.value_or(512)));
    return SamplePeaksReply{file, peaks.value, peaks.channels, std::move(peaks.min), std::move(peaks.max)};
}

}  // namespace

void register_peak_commands(CommandSet& commands) {
    declare(
        commands, {"sample_peaks", Async, Family::AudioControl, Plain},
        make_handler([](Docs& docs, std::string file,
                        std::optional<std::uint64_t> buckets) { return sample_peaks(docs, file, buckets); },
                     state<Docs>("docs"), arg<std::string>("file"), opt<std::uint64_t>("buckets")));
    // bucketsPerSecond is declared with arg and has no fallback in take_peaks, unlike the optional
    // buckets of sample_peaks.
    declare(commands, {"take_peaks", Async, Family::AudioControl, Plain},
            make_handler([](Docs& docs, std::string take,
                            double buckets_per_second) { return take_peaks(docs, take, buckets_per_second); },
                         state<Docs>("docs"), arg<std::string>("take"), arg<double>("bucketsPerSecond")));
}

}  // namespace ortle::desktop
