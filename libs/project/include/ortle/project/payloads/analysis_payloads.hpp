#pragma once
// The answers of the take analysis and of the user's sampled instruments as the front end reads
// them: a note found in an analysed take and one sampled instrument. Written only, every key
// always (an absent value and a float that is not finite as null).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

// One note of `analyze_take`'s "notes".
struct AnalyzedNote {
    double start_seconds = 0;
    double end_seconds = 0;
    std::optional<float> key;    // fractional MIDI note number; none without a pitch
    std::optional<std::string> name;  // the nearest note with its octave
    std::optional<float> cents;  // the key's distance from that note, whole cents
    float peak_db = 0;
    std::uint64_t layer = 0;
    friend bool operator==(const AnalyzedNote&, const AnalyzedNote&) = default;
};

// One sampled instrument of `list_instruments`, or `build_instrument`'s answer.
struct InstrumentInfo {
    std::string id;
    std::string name;
    std::uint64_t notes = 0;
    std::vector<std::uint8_t> strings;  // each once, ascending
    std::uint64_t layers = 1;
    std::optional<std::array<float, 2>> range;  // lowest and highest key; none without notes
    friend bool operator==(const InstrumentInfo&, const InstrumentInfo&) = default;
};

inline auto describe_json(json::Tag<AnalyzedNote>) {
    using N = AnalyzedNote;
    return json::record<N>("AnalyzedNote", json::field("startSeconds", &N::start_seconds),
                           json::field("endSeconds", &N::end_seconds), json::field("key", &N::key),
                           json::field("name", &N::name), json::field("cents", &N::cents),
                           json::field("peakDb", &N::peak_db), json::field("layer", &N::layer));
}

inline auto describe_json(json::Tag<InstrumentInfo>) {
    using I = InstrumentInfo;
    return json::record<I>("InstrumentInfo", json::field("id", &I::id), json::field("name", &I::name),
                           json::field("notes", &I::notes), json::field("strings", &I::strings),
                           json::field("layers", &I::layers), json::field("range", &I::range));
}

}  // namespace ortle::project
