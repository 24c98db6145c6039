#pragma once
// The user's sampled instruments: recordings of single notes cut into one WAV file per note,
// laid out as key and velocity zones and kept with their profile in "instruments/<id>/" under
// the application data folder. The commands analyze_take, build_instrument and
// list_instruments are synchronous: the reply waits for all analysis and writing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "dispatch/answer.hpp"
#include "app/app.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/payloads/analysis_payloads.hpp"
#include "ortle/sampler/profile/profile.hpp"

namespace ortle::desktop {

// One recording of a build_instrument request: {"path", "string"} or [path, string].
struct TakeSpec {
    std::string path;
    std::optional<std::uint8_t> string;  // the string the notes were played on
};

inline auto describe_json(json::Tag<TakeSpec>) {
    return json::record<TakeSpec>("TakeSpec", json::field("path", &TakeSpec::path),
                                  json::field("string", &TakeSpec::string));
}

// How an instrument is reported.
using project::InstrumentInfo;

// A note cut out of a take and written as its own sample.
struct CutNote {
    std::string sample;  // the file name in the instrument's folder
    float pitch = 60;
    std::uint64_t start = 0, end = 0;
    float peak = 0;
    std::optional<std::uint8_t> string;
};

// The sentence when no take holds a note with a pitch.
inline constexpr std::string_view kNoClearNotes = "No clear notes were found in the recording(s).";

// The id made of a display name: ASCII letters lower-cased, digits kept, every other character
// a "-", runs and ends of "-" dropped; "instrument" when nothing is left.
std::string instrument_id(std::string_view name);

// The number of layers asked for: absent 2, 0 → 1, above 4 → 4.
std::size_t layer_count(std::optional<std::uint64_t> layers);

// "s{string or x}-k{pitch, nearest whole, ties to even}-t{take}n{note}.wav".
std::string sample_file_name(std::optional<std::uint8_t> string, float pitch, std::size_t take, std::size_t note);

// The instruments folder under the application data folder, made with its parents; "{path}:
// {error}" when it cannot be made, the data folder's sentence when there is none.
base::Result<std::filesystem::path> instruments_folder(const App& app);

// An input/output error's display text.
std::string instruments_error_text(const std::error_code& error);

// The take's mono samples and rate: "{path}: {system error}" or "{path}: {decoder's message}".
base::Result<audio::MonoSamples> load_instrument_take(const std::string& path);

// The zones of the cut notes (in take order, then note order) in `layers` velocity layers:
// grouped by string (none first) and layer, keyed by representatives more than 0.5 apart whose
// ranges meet half-way, with round robin from 1.
sampler::SampledInstrument build_zones(const std::string& name, const std::vector<CutNote>& notes, std::size_t layers);

InstrumentInfo instrument_info(const std::string& id, const sampler::SampledInstrument& instrument);

// The display name a profile's first line gives ("// {name} (Tunvale DI profile)", or the older
// "… (Ortle DI profile)"); none for any other line.
std::optional<std::string> profile_display_name(std::string_view profile_text);

// What analyze_take finds in a take: {"sampleRate", "seconds", "notes": [{"startSeconds",
// "endSeconds", "key", "name", "cents", "peakDb", "layer"}…]}.
struct TakeAnalysis {
    std::uint32_t sample_rate = 0;
    double seconds = 0;
    std::vector<project::AnalyzedNote> notes;
};

inline auto describe_json(json::Tag<TakeAnalysis>) {
    using T = TakeAnalysis;
    return json::record<T>("TakeAnalysis", json::field("sampleRate", &T::sample_rate),
                           json::field("seconds", &T::seconds), json::field("notes", &T::notes));
}

// analyze_take: the notes of the take at `path`.
base::Result<TakeAnalysis> analyze_take(const std::string& path, std::optional<std::uint64_t> layers);

// build_instrument into `folder` (the instruments folder): every pitched note of every take cut
// into its own sample, the zones laid out and the profile written, each file through the safe
// writer. A name whose id is held by an instrument of another display name takes the first free
// "{id}-2", "{id}-3", …; the same name builds again in place.
base::Result<InstrumentInfo> build_instrument(const std::filesystem::path& folder, const std::string& name,
                                              const std::vector<TakeSpec>& takes,
                                              std::optional<std::uint64_t> layers);

// list_instruments over `folder`: every entry whose profile reads, by name in byte order; broken
// entries are skipped.
base::Result<std::vector<InstrumentInfo>> list_instruments(const std::filesystem::path& folder);

}  // namespace ortle::desktop
